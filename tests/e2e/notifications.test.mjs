// Notifications of the web application through the desktop's notification server:
// shown unless the user is looking at the main window, shortened, their body shown
// as text, and the window marked urgent while it is visible but not active.
import assert from 'node:assert/strict';
import path from 'node:path';
import { after, describe, test } from 'node:test';
import { startDesktop } from './support/desktop.mjs';
import { coverMainWindow, useDesktop } from './support/fixture.mjs';
import { programMissing, startProgram } from './support/program.mjs';
import { TrayHost, entryOf } from './support/tray-host.mjs';

const HINT_SUMMARY = 'Qorva Messenger sigue abierto';

describe('notifications', { skip: programMissing() ?? false, timeout: 180000 }, () => {
  const ctx = useDesktop();
  let started;
  // One program for the file; each test leaves its main window shown and focused.
  const ready = () =>
    (started ??= (async () => {
      const program = await ctx.start({ env: ctx.profile() });
      await program.waitForPageLoaded('main', `https://${ctx.hosts.primary}/`);
      const host = await TrayHost.connect(ctx.desktop);
      const item = await host.item(ctx.desktop, entryOf(program));
      await shownAndFocused(program);
      return { program, host, item };
    })());

  const shownAndFocused = (program) =>
    program.waitForWindow('main', (i) => i.visible && i.mapped && i.focused, { what: 'shown and focused' });

  const notify = (program, title, body) =>
    program.evalIn(
      'main',
      `return await window.__QV_SHELL__.commands.invoke("qv_notify", ${JSON.stringify({ title, body })});`,
    );

  const withSummary = (summary) => ctx.desktop.notifications().filter((n) => n.summary === summary);

  after(async () => {
    if (started) (await started.catch(() => null))?.host.close();
  });

  test('with the window in the tray: shown as sent, the body as text, no urgency', async () => {
    const { program, item } = await ready();
    const xid = await program.xWindow();
    await ctx.desktop.x('wmctrl', '-i', '-c', xid);
    await program.waitForHidden('main');
    await ctx.desktop.waitForNotification((n) => n.summary === HINT_SUMMARY);

    const cases = [
      {
        title: 'Ana & <i>Luis</i>',
        body: 'Tú & yo: <b>negrita</b> > nada',
        shown: { title: 'Ana & <i>Luis</i>', body: 'Tú &amp; yo: &lt;b&gt;negrita&lt;/b&gt; &gt; nada' },
      },
      // Limits count code points, whatever their UTF-8 or UTF-16 length.
      {
        title: `Á${'😀'.repeat(79)}`,
        body: `ñab${'👩‍💻'.repeat(79)}`,
        shown: { title: `Á${'😀'.repeat(79)}`, body: `ñab${'👩‍💻'.repeat(79)}` },
      },
      {
        title: `Á${'😀'.repeat(80)}`,
        body: 'ñ'.repeat(241),
        shown: { title: `Á${'😀'.repeat(78)}…`, body: `${'ñ'.repeat(239)}…` },
      },
    ];
    for (const c of cases) {
      assert.equal(await notify(program, c.title, c.body), null);
      const n = await ctx.desktop.waitForNotification((x) => x.summary === c.shown.title);
      assert.deepEqual(
        { title: n.summary, body: n.body, app: n.app, entry: n.desktopEntry },
        { ...c.shown, app: 'Qorva Messenger', entry: 'com.mirtalo.messenger' },
      );
    }
    assert.equal((await program.windowInfo('main')).urgent, false);

    await item.activate();
    await shownAndFocused(program);
  });

  test('with the window shown and active: none', async () => {
    const { program } = await ready();
    await shownAndFocused(program);
    const title = 'Mientras miras';
    assert.equal(await notify(program, title, 'No debe verse'), null);
    // The reply has come back through the program's bus connection, after anything
    // it sent on the way; dunst then takes in everything sent before it settles.
    await ctx.desktop.settleNotifications();
    assert.deepEqual(withSummary(title), []);
    assert.equal((await program.windowInfo('main')).urgent, false);
  });

  test('with the window visible but not active: shown, and the window asks for attention', async (t) => {
    const { program, item } = await ready();
    const cases = [
      {
        name: 'behind another window',
        async arrange() {
          // A new window takes the focus from ours.
          return coverMainWindow(ctx, program, t);
        },
      },
      {
        name: 'minimised',
        async arrange() {
          await ctx.desktop.x('xdotool', 'windowminimize', await program.xWindow());
          await program.waitForWindow('main', (i) => i.minimized && !i.focused, { what: 'minimised' });
          return async () => {};
        },
      },
    ];
    for (const c of cases) {
      await shownAndFocused(program);
      const undo = await c.arrange();
      const info = await program.windowInfo('main');
      assert.deepEqual([info.visible, info.focused, info.urgent], [true, false, false], c.name);

      const title = `Aviso: ${c.name}`;
      assert.equal(await notify(program, title, 'Mensaje nuevo'), null);
      const n = await ctx.desktop.waitForNotification((x) => x.summary === title);
      assert.equal(n.body, 'Mensaje nuevo');
      assert.equal((await program.windowInfo('main')).urgent, true, c.name);

      // Back in front, the window no longer asks.
      await item.activate();
      const back = await shownAndFocused(program);
      assert.equal(back.urgent, false, c.name);
      await undo();
    }
  });

  test('a server without body markup gets the body as it came', async (t) => {
    const desktop = await startDesktop({ tmp: path.join(ctx.tmp, 'plain-server'), markup: false });
    let program = null;
    t.after(async () => {
      await program?.kill();
      await desktop.stop();
    });
    program = await startProgram(desktop, ctx.servers, { args: ['--minimized'], env: ctx.profile() });
    await program.waitForPageLoaded('main', `https://${ctx.hosts.primary}/`);
    const body = 'Tú & yo: <b>negrita</b> > nada';
    assert.equal(await notify(program, 'Sin marcas', body), null);
    const n = await desktop.waitForNotification((x) => x.summary === 'Sin marcas');
    assert.equal(n.body, body);
  });
});
