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

  const stored = (profile) =>
    JSON.parse(fs.readFileSync(path.join(appData(profile), '.window-state.json'), 'utf8')).main;

  test('a moved and resized window comes back where it was', async () => {
    const profile = ctx.profile();
    let program = await ctx.start({ env: profile });
    const first = await program.waitForShown('main');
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
});
