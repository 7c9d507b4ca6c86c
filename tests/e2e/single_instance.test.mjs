// Minimised start and the hand-over of later launches to the running instance.
import assert from 'node:assert/strict';
import net from 'node:net';
import path from 'node:path';
import { describe, test } from 'node:test';
import { useDesktop } from './support/fixture.mjs';
import { APP_ID, attach, programMissing, waitForExit } from './support/program.mjs';
import { exited, unlessExits, withTimeout } from './support/procs.mjs';

// Writes `text` to the running instance's hand-off socket on a connection of its
// own, as any process of the user could; resolves once the instance has closed it.
function sendRaw(program, socketPath, text, what) {
  const closed = new Promise((resolve) => {
    const socket = net.createConnection(socketPath, () => socket.write(text));
    // Read, or the end of the stream would never be seen.
    socket.resume();
    // The instance may close before it has read everything: that is an answer too.
    socket.on('error', () => {});
    socket.on('close', resolve);
  });
  return unlessExits(program.child, withTimeout(closed, 20000, `the instance to close ${what}`), `${what} was answered`);
}

describe('start-up and single instance', { skip: programMissing() ?? false, timeout: 240000 }, () => {
  const ctx = useDesktop({ cleanEach: true });
  const primaryPage = () => `https://${ctx.hosts.primary}/`;

  async function noWindowMapped(program) {
    // A round trip through the program's UI thread: anything it was about to
    // show has been asked for by now.
    await program.evalIn('main', 'return true;');
    const info = await program.windowInfo('main');
    assert.equal(info.exists, true);
    assert.equal(info.visible, false, 'visible');
    assert.equal(info.mapped, false, 'mapped');
    assert.ok(!program.events().some((e) => e.member === 'WindowEvent' && e.value === 'mapped'), 'a mapped event');
    const managed = (await ctx.desktop.clientWindows()).filter((w) => w.pid === program.pid);
    assert.deepEqual(managed, [], 'windows managed by the window manager');
    // Only the tray icon is there.
    await ctx.desktop.waitForTrayItem(
      (item) => item.startsWith(program.owner) || item.startsWith(`org.kde.StatusNotifierItem-${program.pid}-`),
    );
  }

  test('the command line decides a minimised start', async (t) => {
    const cases = [
      { args: ['--minimized'], minimized: true },
      { args: ['--otra-cosa', '--minimized'], minimized: true },
      { args: ['--minimized=1'], minimized: false },
      { args: ['--Minimized'], minimized: false },
      { args: ['-minimized'], minimized: false },
    ];
    for (const c of cases) {
      await t.test(c.args.join(' '), async () => {
        try {
          const program = await ctx.start({ args: c.args, env: ctx.profile() });
          // Minimised or not, the web application loads in the main window.
          await program.waitForPageLoaded('main', primaryPage());
          if (c.minimized) await noWindowMapped(program);
          else await program.waitForShown('main');
          assert.equal(await program.stop(), 0);
        } finally {
          await ctx.cleanup();
        }
      });
    }
  });

  test('a second launch shows the hidden window and exits with 0', async () => {
    const profile = ctx.profile();
    const program = await ctx.start({ args: ['--minimized'], env: profile });
    await program.waitForPageLoaded('main', primaryPage());
    await noWindowMapped(program);

    const second = await ctx.launch({ args: ['--minimized'], env: profile });
    assert.equal(await waitForExit(second), 0);
    const info = await program.waitForWindow('main', (i) => i.visible && i.mapped && i.focused, {
      what: 'shown and focused',
    });
    assert.equal(info.minimized, false);

    // A minimised window comes back restored.
    const xid = await program.xWindow();
    await ctx.desktop.x('xdotool', 'windowminimize', xid);
    await program.waitForWindow('main', (i) => i.minimized, { what: 'minimised' });
    const third = await ctx.launch({ env: profile });
    assert.equal(await waitForExit(third), 0);
    await program.waitForWindow('main', (i) => !i.minimized && i.visible && i.mapped && i.focused, {
      what: 'restored and focused',
    });

    assert.equal(exited(program.child), false, 'the first instance still runs');
    assert.equal(await program.stop(), 0);
  });

  test('malformed hand-off messages are dropped and the instance goes on', async () => {
    const profile = ctx.profile();
    const program = await ctx.start({ args: ['--minimized'], env: profile });
    await program.waitForPageLoaded('main', primaryPage());
    await noWindowMapped(program);
    const socket = path.join(ctx.desktop.dirs.runtime, APP_ID, 'socket');

    // None of these is a hand-off: the window stays in the tray.
    const refused = [
      ['a line that is not JSON', 'args=--minimized\n'],
      ['a list', '["--minimized"]\n'],
      ['a folder that is a number', '{"args":[],"cwd":1}\n'],
      ['a line over the 1 MiB bound', `{"args":["${'a'.repeat(1 << 20)}"],"cwd":"/"}\n`],
      ['arguments that are not a list', '{"args":"--minimized","cwd":"/"}\n'],
      ['an argument that is a number', '{"args":[1],"cwd":"/"}\n'],
    ];
    for (const [what, text] of refused) await sendRaw(program, socket, text, what);
    await noWindowMapped(program);
    assert.equal(exited(program.child), false, 'the instance still runs');

    const second = await ctx.launch({ env: profile });
    assert.equal(await waitForExit(second), 0);
    await program.waitForWindow('main', (i) => i.visible && i.mapped && i.focused && !i.minimized, {
      what: 'shown and focused',
    });
    assert.equal(await program.stop(), 0);
  });

  test('twenty launches at once leave exactly one instance', async () => {
    const profile = ctx.profile();
    const children = await Promise.all(Array.from({ length: 20 }, () => ctx.launch({ env: profile })));
    const program = await attach(ctx.desktop, children);
    const others = children.filter((c) => c !== program.child);
    const codes = await Promise.all(others.map((c) => waitForExit(c, 30000)));
    assert.deepEqual(codes, others.map(() => 0));
    assert.equal(exited(program.child), false, 'the instance that owns the lock still runs');
    await program.waitForShown('main');
    const managed = await ctx.desktop.waitForClientWindows((all) => all.some((w) => w.pid === program.pid));
    assert.equal(managed.filter((w) => w.title === 'Qorva Messenger').length, 1);
    assert.equal(await program.stop(), 0);
  });
});
