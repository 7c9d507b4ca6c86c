// The main window's keyboard shortcuts, pressed as a keyboard does (xdotool through
// XTEST, to the focused window): reload, close to the tray, quit and zoom, the zoom
// level kept between runs, and keys the page uses itself left to the page.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';
import { appData, useDesktop } from './support/fixture.mjs';
import { programMissing, waitForExit } from './support/program.mjs';
import { exited } from './support/procs.mjs';

const HINT_SUMMARY = 'Qorva Messenger sigue abierto';
const ZOOM_FILE = 'page-zoom';

describe('keyboard shortcuts', { skip: programMissing() ?? false, timeout: 240000 }, () => {
  const ctx = useDesktop({ cleanEach: true });
  const primaryPage = () => `https://${ctx.hosts.primary}/`;

  const shownAndFocused = (program) =>
    program.waitForWindow('main', (i) => i.visible && i.mapped && i.focused, { what: 'shown and focused' });

  // The program on its server page, its window in front and taking the keys.
  async function startFocused(profile = ctx.profile()) {
    const program = await ctx.start({ env: profile });
    await program.waitForPageLoaded('main', primaryPage());
    await shownAndFocused(program);
    return { program, profile };
  }

  // Presses the keys and waits until the program has dealt with `expected`, one of
  // them: "key <keys> taken" once a shortcut has run.
  async function press(program, keys, expected) {
    const since = program.mark();
    await ctx.desktop.x('xdotool', 'key', ...keys);
    await program.waitForWindowEvent('main', expected, { since });
    return since;
  }

  const keyEvents = (program, since) =>
    program
      .events()
      .slice(since)
      .filter((e) => e.member === 'WindowEvent' && e.value.startsWith('key '))
      .map((e) => e.value);

  // What the page lays out in: the window's width in CSS pixels at this zoom.
  const pageWidth = (program) => program.evalIn('main', 'return window.innerWidth;');

  test('Ctrl+R and F5 reload the page as "Recargar" does, the window staying in front', async () => {
    const { program } = await startFocused();
    for (const [keys, name] of [[['ctrl+r'], 'ctrl+r'], [['F5'], 'F5']]) {
      await program.evalIn('main', 'window.__qvBeforeReload = true; return true;');
      const since = await press(program, keys, `key ${name} taken`);
      await program.waitForPageLoaded('main', primaryPage(), { since });
      const loads = program.events().slice(since).filter((e) => e.member === 'PageLoaded');
      assert.deepEqual(loads.map((e) => e.value), [primaryPage()], name);
      assert.equal(await program.evalIn('main', 'return window.__qvBeforeReload === true;'), false, name);
      await shownAndFocused(program);
    }
  });

  test('Ctrl+W closes to the tray as the close button does, with the hint only the first time', async () => {
    const { program, profile } = await startFocused();
    const hints = () => ctx.desktop.notifications().filter((n) => n.summary === HINT_SUMMARY);
    const before = hints().length;
    for (const round of [1, 2]) {
      const since = await press(program, ['ctrl+w'], 'key ctrl+w taken');
      await program.waitForWindowEvent('main', 'close-requested', { since });
      await program.waitForHidden('main');
      if (round === 1) {
        await ctx.desktop.waitForNotification((n) => n.summary === HINT_SUMMARY);
        const state = JSON.parse(fs.readFileSync(path.join(appData(profile), '.window-state.json'), 'utf8'));
        assert.equal(state.main.visible, true);
        // Back through a second launch, as a user would bring it back.
        assert.equal(await waitForExit(await ctx.launch({ env: profile })), 0);
        await shownAndFocused(program);
      }
    }
    await program.evalIn('main', 'return true;');
    await ctx.desktop.settleNotifications();
    assert.equal(hints().length, before + 1);
    assert.equal(exited(program.child), false, 'the program ended on Ctrl+W');
  });

  test('Ctrl+Q quits as the tray\'s quit does: geometry stored, exit code 0', async () => {
    const { program, profile } = await startFocused();
    const first = await program.windowInfo('main');
    await ctx.desktop.x('xdotool', 'windowmove', await program.xWindow(), '180', '90');
    const moved = await program.waitForWindow('main', (i) => i.x !== first.x || i.y !== first.y, { what: 'moved' });
    await shownAndFocused(program);
    await ctx.desktop.x('xdotool', 'key', 'ctrl+q');
    assert.equal(await waitForExit(program.child), 0);
    const record = JSON.parse(fs.readFileSync(path.join(appData(profile), '.window-state.json'), 'utf8')).main;
    assert.deepEqual([record.x, record.y, record.width, record.height], [moved.x, moved.y, 440, 760]);
  });

  test('Ctrl+plus, Ctrl+minus and Ctrl+0 zoom the page in steps, remembered between runs', async () => {
    const { program, profile } = await startFocused();
    const file = path.join(appData(profile), ZOOM_FILE);
    const { width } = await program.windowInfo('main');
    assert.equal(await pageWidth(program), width);

    // Each way a keyboard has of asking, the keypad's included.
    const steps = [
      [['ctrl+plus'], 'ctrl+shift++', 1.1],
      [['ctrl+equal'], 'ctrl+=', 1.25],
      [['ctrl+KP_Add'], 'ctrl++', 1.5],
      [['ctrl+minus'], 'ctrl+-', 1.25],
      [['ctrl+KP_Subtract'], 'ctrl+-', 1.1],
      [['ctrl+0'], 'ctrl+0', 1],
      ...[0.9, 0.8, 0.75, 0.67, 0.5, 0.5].map((level) => [['ctrl+minus'], 'ctrl+-', level]),
      [['ctrl+0'], 'ctrl+0', 1],
      [['ctrl+plus'], 'ctrl+shift++', 1.1],
      [['ctrl+plus'], 'ctrl+shift++', 1.25],
    ];
    for (const [keys, name, level] of steps) {
      await press(program, keys, `key ${name} taken`);
      const info = await program.windowInfo('main');
      assert.equal(info.zoom, level, `${keys} to ${level}`);
      assert.equal(fs.readFileSync(file, 'utf8'), `${level}\n`, `${keys} to ${level}`);
      assert.ok(Math.abs((await pageWidth(program)) * level - width) <= 1, `${keys}: the page is not zoomed`);
    }
    assert.equal(await program.stop(), 0);

    // The next run starts at the stored level, the page laid out for it; a file
    // that holds no level starts at 1.
    const cases = [
      { content: null, zoom: 1.25 },
      { content: '2.5', zoom: 2.5 },
      { content: 'grande\n', zoom: 1 },
      { content: '9', zoom: 1 },
      { content: '', zoom: 1 },
    ];
    for (const c of cases) {
      if (c.content !== null) fs.writeFileSync(file, c.content);
      const again = await ctx.start({ env: profile });
      await again.waitForPageLoaded('main', primaryPage());
      const info = await again.windowInfo('main');
      assert.equal(info.zoom, c.zoom, JSON.stringify(c.content));
      assert.ok(Math.abs((await pageWidth(again)) * c.zoom - info.width) <= 1, JSON.stringify(c.content));
      assert.equal(await again.stop(), 0);
    }
  });

  test('a key the page handles itself (preventDefault) is left to the page', async () => {
    const { program, profile } = await startFocused();
    // The page's own shortcuts: Ctrl+R and Ctrl+= are its, Ctrl+minus is not.
    await program.evalIn(
      'main',
      `window.__qvBeforeReload = true;
       window.__qvOwnKeys = [];
       document.addEventListener('keydown', (e) => {
         if (e.ctrlKey && (e.key === 'r' || e.key === '=')) {
           e.preventDefault();
           window.__qvOwnKeys.push(e.key);
         }
       });
       return true;`,
    );
    // Keys arrive in order: once Ctrl+minus has been taken, the two before it have
    // been through the page and back.
    const since = await press(program, ['ctrl+r', 'ctrl+equal', 'ctrl+minus'], 'key ctrl+- taken');
    assert.deepEqual(keyEvents(program, since), ['key ctrl+- taken']);
    assert.deepEqual(await program.evalIn('main', 'return window.__qvOwnKeys;'), ['r', '=']);
    assert.equal((await program.windowInfo('main')).zoom, 0.9);
    assert.equal(fs.readFileSync(path.join(appData(profile), ZOOM_FILE), 'utf8'), '0.9\n');
    assert.equal(await program.evalIn('main', 'return window.__qvBeforeReload === true;'), true);
    assert.deepEqual(program.events().slice(since).filter((e) => e.member === 'PageLoaded'), []);

    // Keys that are no shortcut go on as before, taken by no one.
    const other = await press(program, ['ctrl+k'], 'key ctrl+k passed');
    assert.deepEqual(keyEvents(program, other), ['key ctrl+k passed']);
  });
});
