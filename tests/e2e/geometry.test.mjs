// The main window's size and position survive a restart.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';
import { appData, useDesktop } from './support/fixture.mjs';
import { programMissing } from './support/program.mjs';

describe('window geometry', { skip: programMissing() ?? false, timeout: 120000 }, () => {
  const ctx = useDesktop({ cleanEach: true });

  async function closeToTray(program) {
    const xid = await program.xWindow();
    await ctx.desktop.x('wmctrl', '-i', '-c', xid);
    await program.waitForHidden('main');
  }

  // Shown, and placed by the window manager: until its first configure the window
  // reports the origin as its position.
  async function shownAndPlaced(program) {
    await program.waitForWindowEvent('main', 'moved');
    return program.waitForShown('main');
  }

  const stateFile = (profile) => path.join(appData(profile), '.window-state.json');
  const stored = (profile) => JSON.parse(fs.readFileSync(stateFile(profile), 'utf8')).main;

  const maximize = (xid, on) =>
    ctx.desktop.x('wmctrl', '-i', '-r', xid, '-b', `${on ? 'add' : 'remove'},maximized_vert,maximized_horz`);

  test('a moved and resized window comes back where it was', async () => {
    const profile = ctx.profile();
    let program = await ctx.start({ env: profile });
    const first = await shownAndPlaced(program);
    const xid = await program.xWindow();

    await ctx.desktop.x('xdotool', 'windowsize', xid, '500', '600');
    await program.waitForWindow('main', (i) => i.width === 500 && i.height === 600, { what: '500 × 600' });
    await ctx.desktop.x('xdotool', 'windowmove', xid, '150', '90');
    const moved = await program.waitForWindow('main', (i) => i.x !== first.x || i.y !== first.y, { what: 'moved' });
    assert.notDeepEqual([moved.x, moved.y], [first.x, first.y]);

    await closeToTray(program);
    const record = stored(profile);
    assert.deepEqual(
      [record.x, record.y, record.width, record.height, record.maximized],
      [moved.x, moved.y, 500, 600, false],
    );
    assert.deepEqual([record.prev_x, record.prev_y], [first.x, first.y]);
    assert.equal(await program.stop(), 0);

    program = await ctx.start({ env: profile });
    const back = await program.waitForShown('main');
    assert.deepEqual([back.x, back.y, back.width, back.height], [moved.x, moved.y, 500, 600]);
    assert.equal(await program.stop(), 0);
  });

  test('a window closed while maximised comes back maximised', async () => {
    const profile = ctx.profile();
    let program = await ctx.start({ env: profile });
    await program.waitForShown('main');
    const xid = await program.xWindow();
    await ctx.desktop.x('wmctrl', '-i', '-r', xid, '-b', 'add,maximized_vert,maximized_horz');
    await program.waitForWindow('main', (i) => i.maximized, { what: 'maximised' });

    await closeToTray(program);
    const record = stored(profile);
    assert.equal(record.maximized, true);
    assert.equal(await program.stop(), 0);

    program = await ctx.start({ env: profile });
    const back = await program
      .waitForWindow('main', (i) => i.visible && i.mapped && i.maximized, { what: 'shown and maximised' })
      .catch((e) => {
        throw new Error(`${e.message}; stored ${JSON.stringify(record)}`);
      });
    assert.equal(back.minimized, false);
    assert.equal(await program.stop(), 0);
  });

  test('a maximised window goes back to its place and size however many times it was restarted', async () => {
    const profile = ctx.profile();
    let program = await ctx.start({ env: profile });
    await program.waitForShown('main');
    let xid = await program.xWindow();
    await ctx.desktop.x('xdotool', 'windowsize', xid, '500', '600');
    await program.waitForWindow('main', (i) => i.width === 500 && i.height === 600, { what: '500 × 600' });
    await ctx.desktop.x('xdotool', 'windowmove', xid, '150', '90');
    const placed = await program.waitForWindow('main', (i) => i.x === 150 && i.y === 90, { what: 'at (150, 90)' });
    await maximize(xid, true);
    await program.waitForWindow('main', (i) => i.maximized, { what: 'maximised' });
    assert.equal(await program.stop(), 0);

    for (let restart = 1; restart <= 3; restart++) {
      program = await ctx.start({ env: profile });
      await program.waitForWindow('main', (i) => i.visible && i.mapped && i.maximized, { what: 'shown and maximised' });
      assert.equal(await program.stop(), 0);
      const record = stored(profile);
      assert.deepEqual(
        [record.maximized, record.prev_x, record.prev_y, record.width, record.height],
        [true, placed.x, placed.y, 500, 600],
        `restart ${restart}: ${JSON.stringify(record)}`,
      );
    }

    program = await ctx.start({ env: profile });
    await program.waitForWindow('main', (i) => i.visible && i.mapped && i.maximized, { what: 'shown and maximised' });
    xid = await program.xWindow();
    await maximize(xid, false);
    await program.waitForWindow(
      'main',
      (i) => !i.maximized && i.x === placed.x && i.y === placed.y && i.width === 500 && i.height === 600,
      { what: `unmaximised at (${placed.x}, ${placed.y}), 500 × 600` },
    );
    assert.equal(await program.stop(), 0);
  });

  test('a bad record of another window leaves the main window its own', async () => {
    const profile = ctx.profile();
    fs.mkdirSync(appData(profile), { recursive: true });
    const main = { width: 500, height: 600, x: 150, y: 90, prev_x: 0, prev_y: 0, maximized: false };
    fs.writeFileSync(
      stateFile(profile),
      JSON.stringify({ 'toast-0': { width: -340, height: '112', x: 0, y: 0 }, main }, null, 2),
    );
    const program = await ctx.start({ env: profile });
    const shown = await program.waitForShown('main');
    assert.deepEqual([shown.x, shown.y, shown.width, shown.height], [150, 90, 500, 600]);
    assert.equal(await program.stop(), 0);
    const records = JSON.parse(fs.readFileSync(stateFile(profile), 'utf8'));
    assert.deepEqual(Object.keys(records), ['main']);
  });
});
