// A desktop where no tray host shows the icon: no watcher on the bus, or a watcher
// that no panel registered with. The main window then never goes where nobody can
// get it back: a close minimises it to the taskbar without the hint, "--minimized"
// starts it minimised, a host that comes brings the tray back into use and one that
// goes brings a window hidden there back to the taskbar, minimised.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';
import { TRAY_WATCHER, waitForNameGone } from './support/desktop.mjs';
import { appData, useDesktop } from './support/fixture.mjs';
import { programMissing } from './support/program.mjs';
import { stopGroup } from './support/procs.mjs';
import { TrayHost, entryOf, startMinimalWatcher, startTrayWatcher } from './support/tray-host.mjs';

const HINT = {
  summary: 'Qorva Messenger sigue abierto',
  body: 'Sigue en la bandeja del sistema. Haz clic en su icono para volver.',
};

describe('without a tray host', { skip: programMissing() ?? false, timeout: 240000 }, () => {
  // No watcher unless a test starts one.
  const ctx = useDesktop({ cleanEach: true, desktop: { tray: false } });
  const primaryPage = () => `https://${ctx.hosts.primary}/`;
  const hints = () => ctx.desktop.notifications().filter((n) => n.summary === HINT.summary);
  const hintMarker = (profile) => path.join(appData(profile), 'tray-hint-shown');
  // The next hint dunst shows, not one an earlier start had shown.
  const nextHint = () => {
    const seen = new Set(hints().map((n) => n.id));
    return ctx.desktop.waitForNotification((n) => n.summary === HINT.summary && !seen.has(n.id));
  };

  // Debian's headless watcher, stopped once its name is gone from the bus.
  async function debianWatcher() {
    const watcher = await startTrayWatcher(ctx.desktop);
    return {
      async stop() {
        await stopGroup(watcher, 3000);
        await waitForNameGone(ctx.desktop.bus, TRAY_WATCHER, 10000);
      },
    };
  }

  // The two desktops without a host: a plain window manager, and a panel whose
  // tray is not there while the watcher is (Debian's headless one, as a session starts it).
  const SITUATIONS = [
    { name: 'no watcher', start: async () => null },
    { name: 'a watcher without a host', start: debianWatcher },
  ];

  async function closeByWindowManager(program) {
    const since = program.mark();
    await ctx.desktop.x('wmctrl', '-i', '-c', await program.xWindow());
    await program.waitForWindowEvent('main', 'close-requested', { since });
  }

  // Minimised in the taskbar: managed by the window manager, in its hidden state,
  // not left out of the taskbar, and not in front.
  async function waitForMinimised(program, what) {
    const info = await program.waitForWindow('main', (i) => i.visible && i.minimized && !i.focused, {
      what: `minimised (${what})`,
    });
    const state = await ctx.desktop.x('xprop', '-id', await program.xWindow(), '_NET_WM_STATE');
    assert.match(state, /_NET_WM_STATE_HIDDEN/, what);
    assert.doesNotMatch(state, /_NET_WM_STATE_SKIP_TASKBAR/, what);
    return info;
  }

  // Whatever a close or a host report sent dunst has been taken in by now.
  async function settled(program) {
    await program.evalIn('main', 'return true;');
    await ctx.desktop.settleNotifications();
  }

  const shownAndFocused = (program) =>
    program.waitForWindow('main', (i) => i.visible && i.mapped && !i.minimized && i.focused, {
      what: 'shown and focused',
    });

  test('a close minimises the window to the taskbar, with no hint and no marker', async (t) => {
    for (const situation of SITUATIONS) {
      const peers = await situation.start();
      t.after(() => peers?.stop());
      const profile = ctx.profile();
      const before = hints().length;
      const program = await ctx.start({ env: profile });
      assert.equal(program.trayHost(), 'absent', situation.name);
      await program.waitForShown('main');
      for (let close = 1; close <= 2; close++) {
        await closeByWindowManager(program);
        await waitForMinimised(program, `${situation.name}, close ${close}`);
        // Back from the taskbar's entry, as the user gets it.
        await ctx.desktop.x('wmctrl', '-i', '-a', await program.xWindow());
        await shownAndFocused(program);
      }
      await settled(program);
      assert.equal(hints().length, before, situation.name);
      assert.equal(fs.existsSync(hintMarker(profile)), false, situation.name);
      assert.equal(await program.stop(), 0);
      await peers?.stop();
    }
  });

  test('"--minimized" starts the window minimised in the taskbar, its page loaded', async (t) => {
    for (const situation of SITUATIONS) {
      const peers = await situation.start();
      t.after(() => peers?.stop());
      const program = await ctx.start({ args: ['--minimized'], env: ctx.profile() });
      await waitForMinimised(program, situation.name);
      await program.waitForPageLoaded('main', primaryPage());
      await ctx.desktop.x('wmctrl', '-i', '-a', await program.xWindow());
      await shownAndFocused(program);
      assert.equal(await program.stop(), 0);
      await peers?.stop();
    }
  });

  test('a host that registers brings the tray back into use; the watcher going takes it away', async (t) => {
    const watcher = await debianWatcher();
    t.after(() => watcher.stop());
    const profile = ctx.profile();
    const program = await ctx.start({ env: profile });
    assert.equal(program.trayHost(), 'absent');
    await program.waitForShown('main');
    await closeByWindowManager(program);
    await waitForMinimised(program, 'before the host');

    let since = program.mark();
    const host = await ctx.desktop.startTrayHost();
    t.after(() => host.stop());
    await program.waitForTrayHost('shown', { since });
    // Nothing moves when the host comes: the window stays where the user left it.
    assert.equal((await program.windowInfo('main')).minimized, true);

    const panel = await TrayHost.connect(ctx.desktop);
    t.after(() => panel.close());
    const item = await panel.item(ctx.desktop, entryOf(program));
    await item.activate();
    await shownAndFocused(program);
    const hint = nextHint();
    await closeByWindowManager(program);
    await program.waitForHidden('main');
    await ctx.desktop.waitForClientWindows((all) => !all.some((w) => w.pid === program.pid));
    assert.equal((await hint).body, HINT.body);
    assert.equal(fs.readFileSync(hintMarker(profile), 'utf8'), '1');

    // The panel's watcher ends: the window hidden in its tray comes back to the taskbar.
    since = program.mark();
    await watcher.stop();
    await program.waitForTrayHost('absent', { since });
    await waitForMinimised(program, 'after the watcher went');
    assert.equal(await program.stop(), 0);
  });

  // A watcher that says when a host goes, as KDE's does: the host goes, the watcher stays.
  test('a host that goes brings the hidden window back minimised, and one that comes again restores the tray', async (t) => {
    const watcher = await startMinimalWatcher(ctx.desktop);
    t.after(() => watcher.stop());
    let host = await ctx.desktop.startTrayHost();
    t.after(() => host.stop());
    const profile4 = ctx.profile();
    const program = await ctx.start({ args: ['--minimized'], env: profile4 });
    assert.equal(program.trayHost(), 'shown');
    await program.waitForPageLoaded('main', primaryPage());
    const info = await program.windowInfo('main');
    assert.deepEqual([info.visible, info.mapped], [false, false], 'a minimised start with a host stays in the tray');

    let since = program.mark();
    host.stop();
    await program.waitForTrayHost('absent', { since });
    await waitForMinimised(program, 'after the host went');
    await closeByWindowManager(program);
    await waitForMinimised(program, 'closed without a host');

    since = program.mark();
    host = await ctx.desktop.startTrayHost();
    await program.waitForTrayHost('shown', { since });
    await ctx.desktop.x('wmctrl', '-i', '-a', await program.xWindow());
    await shownAndFocused(program);
    const hint = nextHint();
    await closeByWindowManager(program);
    await program.waitForHidden('main');
    assert.equal((await hint).body, HINT.body);
    assert.equal(await program.stop(), 0);
  });
});
