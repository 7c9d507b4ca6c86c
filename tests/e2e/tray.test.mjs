// The tray icon and its menu, driven as a panel drives them: through the watcher,
// the item's properties and methods and the exported menu.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { startDesktop, waitForNameGone, whenFileSays } from './support/desktop.mjs';
import { appData, useDesktop } from './support/fixture.mjs';
import { argbNetworkOrder, readPng } from './support/png.mjs';
import { programConfig, programMissing, startProgram, waitForExit } from './support/program.mjs';
import { stopGroup } from './support/procs.mjs';
import { TrayHost, entryOf, startMinimalWatcher, startTrayWatcher } from './support/tray-host.mjs';

const ICONS = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', '..', 'icons');
const AUTOSTART_ENTRY = 'com.mirtalo.messenger.desktop';
// On this desktop the entry runs at the session's login, and there is no Windows.
const AUTOSTART_LABEL = 'Iniciar al abrir la sesión';
const MENU = [
  { label: 'Abrir Qorva Messenger' },
  { type: 'separator' },
  { label: AUTOSTART_LABEL, 'toggle-type': 'checkmark' },
  { label: 'Recargar' },
  { type: 'separator' },
  { label: 'Salir de Qorva Messenger' },
];

describe('tray icon and menu', { skip: programMissing() ?? false, timeout: 240000 }, () => {
  const ctx = useDesktop({ cleanEach: true });
  const primaryPage = () => `https://${ctx.hosts.primary}/`;

  // A program on a fresh profile (or the one given), its page loaded, and a panel's
  // view of its item.
  async function startWithTray(options = {}, profile = ctx.profile()) {
    const program = await ctx.start({ env: profile, ...options });
    const host = await TrayHost.connect(ctx.desktop);
    try {
      await program.waitForPageLoaded('main', primaryPage());
      const item = await host.item(ctx.desktop, entryOf(program));
      return { profile, program, host, item };
    } catch (e) {
      host.close();
      throw e;
    }
  }

  async function closeToTray(program) {
    const xid = await program.xWindow();
    await ctx.desktop.x('wmctrl', '-i', '-c', xid);
    await program.waitForHidden('main');
  }

  const shownAndFocused = (program) =>
    program.waitForWindow('main', (i) => i.visible && i.mapped && i.focused, { what: 'shown and focused' });

  const autostartFile = (profile) => path.join(profile.XDG_CONFIG_HOME, 'autostart', AUTOSTART_ENTRY);

  // Resolves once the start-at-login entry is there (or gone, for `present` false).
  const waitForAutostart = (profile, present) =>
    whenFileSays(path.dirname(autostartFile(profile)), () => fs.existsSync(autostartFile(profile)) === present, 20000,
      `waiting for the autostart entry to be ${present ? 'written' : 'removed'}`);

  const toggleState = async (item) => (await item.menuEntry(AUTOSTART_LABEL)).properties['toggle-state'];

  test('registers with the watcher, named and drawn as the product', async (t) => {
    const { item, host, program } = await startWithTray();
    t.after(() => host.close());
    assert.match(item.service, new RegExp(`^org\\.kde\\.StatusNotifierItem-${program.pid}-\\d+$`));
    assert.equal(item.path, '/StatusNotifierItem');

    const props = await item.properties();
    assert.deepEqual(
      {
        Id: props.Id,
        Category: props.Category,
        Title: props.Title,
        Status: props.Status,
        ItemIsMenu: props.ItemIsMenu,
        Menu: props.Menu,
        ToolTipText: props.ToolTip[2],
      },
      {
        Id: 'qorva-tray',
        Category: 'Communications',
        Title: 'Qorva Messenger',
        Status: 'Active',
        ItemIsMenu: false,
        Menu: '/MenuBar',
        ToolTipText: 'Qorva Messenger',
      },
    );

    const normal = readPng(path.join(ICONS, 'tray.png'));
    // The reader itself: transparent surroundings, an opaque bubble in the middle.
    assert.equal(normal.rgba[3], 0);
    assert.equal(normal.rgba[(16 * 32 + 16) * 4 + 3], 255);
    const pixmap = await item.pixmap();
    assert.deepEqual([pixmap.width, pixmap.height], [32, 32]);
    assert.ok(pixmap.argb.equals(argbNetworkOrder(normal)), 'IconPixmap differs from icons/tray.png');
  });

  test('the menu holds exactly the six entries, in order', async (t) => {
    const { item, host } = await startWithTray();
    t.after(() => host.close());
    const layout = await item.layout();
    const seen = layout.map(({ properties: p }) => {
      const out = {};
      for (const key of ['label', 'type', 'toggle-type']) if (key in p) out[key] = p[key];
      return out;
    });
    assert.deepEqual(seen, MENU);
    // A first run turns start at login on, and the check mark shows it.
    assert.equal(layout[2].properties['toggle-state'], 1);
    assert.deepEqual(
      layout.map((e) => e.children),
      MENU.map(() => []),
    );
    for (const e of layout) {
      assert.notEqual(e.properties.enabled, false, JSON.stringify(e));
      assert.equal(e.properties.shortcut, undefined, JSON.stringify(e));
    }
  });

  test('a primary click and "Abrir" bring back the window hidden in the tray', async (t) => {
    const { item, host, program } = await startWithTray();
    t.after(() => host.close());
    await shownAndFocused(program);

    await closeToTray(program);
    // The other buttons get no action of ours. Their handlers run on the UI thread
    // before it answers the next call, so a window they showed would be visible by now.
    for (const method of ['ContextMenu', 'SecondaryActivate']) {
      await item.press(method);
      const info = await program.windowInfo('main');
      assert.deepEqual([info.visible, info.mapped], [false, false], method);
    }
    await item.activate();
    await shownAndFocused(program);

    await closeToTray(program);
    await item.click((await item.menuEntry('Abrir Qorva Messenger')).id);
    const info = await shownAndFocused(program);
    assert.equal(info.url, primaryPage());
  });

  test('a minimised start maps no window until the tray is clicked', async (t) => {
    const { item, host, program } = await startWithTray({ args: ['--minimized'] });
    t.after(() => host.close());
    // A round trip through the UI thread: whatever it was about to show is asked for.
    await program.evalIn('main', 'return true;');
    const info = await program.windowInfo('main');
    assert.deepEqual([info.visible, info.mapped], [false, false]);
    assert.deepEqual((await ctx.desktop.clientWindows()).filter((w) => w.pid === program.pid), []);
    assert.equal(await item.tooltip(), 'Qorva Messenger');

    await item.activate();
    await shownAndFocused(program);
  });

  test('"Recargar" reloads the page shown, then shows the window', async (t) => {
    const { item, host, program } = await startWithTray();
    t.after(() => host.close());
    await program.waitForShown('main');
    await program.evalIn('main', 'window.__qvBeforeReload = true; return true;');
    await closeToTray(program);

    const since = program.mark();
    await item.click((await item.menuEntry('Recargar')).id);
    await program.waitForPageLoaded('main', primaryPage(), { since });
    await shownAndFocused(program);
    assert.equal(await program.evalIn('main', 'return window.__qvBeforeReload === true;'), false);
    const loads = program.events().slice(since).filter((e) => e.member === 'PageLoaded');
    assert.deepEqual(loads.map((e) => e.value), [primaryPage()], 'the page went elsewhere first');
  });

  test('"Iniciar al abrir la sesión" toggles by the registration, and the mark follows it', async (t) => {
    const { item, host, program, profile } = await startWithTray();
    t.after(() => host.close());
    const id = (await item.menuEntry(AUTOSTART_LABEL)).id;
    assert.equal(await toggleState(item), 1);
    const entry = fs.readFileSync(autostartFile(profile), 'utf8');
    const exe = fs.realpathSync(programConfig().bin);
    assert.ok(entry.split('\n').includes(`Exec="${exe}" --minimized`), entry);

    for (const [state, present] of [[0, false], [1, true]]) {
      const since = item.mark();
      await item.click(id);
      assert.equal(await item.waitForEntryProperty(id, 'toggle-state', { since }), state);
      assert.equal(fs.existsSync(autostartFile(profile)), present);
      assert.equal(await toggleState(item), state);
    }

    // Switched off by the page while the mark still shows it on: the item turns it
    // on again, since it goes by the registration, and the mark stays checked.
    const reply = await program.evalIn(
      'main',
      'return await window.__QV_SHELL__.commands.invoke("qv_set_autostart", {enabled: false});',
    );
    assert.equal(reply, false);
    assert.equal(fs.existsSync(autostartFile(profile)), false);
    assert.equal(await toggleState(item), 1);
    await item.click(id);
    await waitForAutostart(profile, true);
    assert.equal(await toggleState(item), 1);
  });

  test('after a kill mid-write: an empty marker is no marker, and the stale temporary files go', async (t) => {
    const profile = ctx.profile();
    const data = appData(profile);
    fs.mkdirSync(data, { recursive: true });
    fs.writeFileSync(path.join(data, 'autostart-default'), '');
    // Written by a process that has ended, in this naming and in the earlier one.
    const gone = spawnSync('true').pid;
    const stale = [`.window-state.json.tmp-${gone}-0-1f`, `..window-state.json.tmp-${gone}-3-a0`];
    for (const name of stale) fs.writeFileSync(path.join(data, name), '{"main":');

    const { host } = await startWithTray({}, profile);
    t.after(() => host.close());
    await waitForAutostart(profile, true);
    assert.equal(fs.readFileSync(path.join(data, 'autostart-default'), 'utf8'), '1');
    assert.deepEqual(fs.readdirSync(data).filter((n) => n.includes('.tmp-')), []);
  });

  test('"Salir" stores the geometry and ends with 0, taking the item along', async (t) => {
    const { item, host, program, profile } = await startWithTray();
    t.after(() => host.close());
    const first = await program.waitForShown('main');
    const state = path.join(appData(profile), '.window-state.json');
    assert.equal(fs.existsSync(state), false, 'geometry stored before quitting');
    const xid = await program.xWindow();
    await ctx.desktop.x('xdotool', 'windowmove', xid, '200', '100');
    const moved = await program.waitForWindow('main', (i) => i.x !== first.x || i.y !== first.y, { what: 'moved' });

    await item.click((await item.menuEntry('Salir de Qorva Messenger')).id);
    assert.equal(await waitForExit(program.child), 0);
    const record = JSON.parse(fs.readFileSync(state, 'utf8')).main;
    assert.deepEqual([record.x, record.y, record.width, record.height], [moved.x, moved.y, 440, 760]);
    await waitForNameGone(host.bus, item.service, 10000);
  });

  // A desktop whose watcher comes only after the program: panels start late and restart.
  describe('with a watcher that comes later', () => {
    let desktop;
    const WATCHER = 'org.kde.StatusNotifierWatcher';
    before(async () => {
      desktop = await startDesktop({ tmp: path.join(ctx.tmp, 'late-watcher'), tray: false });
    });
    after(async () => {
      await desktop?.stop();
    });

    async function startHere(t) {
      const program = await startProgram(desktop, ctx.servers, { env: ctx.profile() });
      t.after(() => program.kill());
      await program.waitForPageLoaded('main', primaryPage());
      const host = await TrayHost.connect(desktop);
      t.after(() => host.close());
      return { program, host };
    }

    test('registers when a watcher appears, and again when it comes back', async (t) => {
      const { program, host } = await startHere(t);
      for (let round = 1; round <= 2; round++) {
        const since = host.mark();
        const watcher = await startMinimalWatcher(desktop);
        t.after(() => watcher.stop());
        const entry = await host.waitForRegistered(entryOf(program), { since });
        assert.match(entry, new RegExp(`^org\\.kde\\.StatusNotifierItem-${program.pid}-\\d+$`), `round ${round}`);
        assert.deepEqual(await desktop.trayItems(), [entry]);
        watcher.stop();
        await waitForNameGone(desktop.bus, WATCHER, 10000);
      }
    });

    // This watcher takes its name a moment before it serves its object, and an item
    // that calls in that moment is refused; the item has to try again.
    test('registers with a watcher that is refusing calls when its name appears', async (t) => {
      const { program, host } = await startHere(t);
      for (let round = 1; round <= 5; round++) {
        const since = host.mark();
        const watcher = await startTrayWatcher(desktop);
        t.after(() => stopGroup(watcher, 3000));
        await host.waitForRegistered(entryOf(program), { since, ms: 5000 });
        await stopGroup(watcher, 3000);
        await waitForNameGone(desktop.bus, WATCHER, 10000);
      }
    });
  });
});
