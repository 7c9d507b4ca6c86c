// Closing the main window hides it to the tray, with a one-time hint through the
// notification server.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';
import { appData, useDesktop } from './support/fixture.mjs';
import { programMissing, waitForExit } from './support/program.mjs';
import { exited } from './support/procs.mjs';

const HINT = {
  summary: 'Qorva Messenger sigue abierto',
  // A panel puts the tray anywhere: the hint names no place on the screen.
  body: 'Sigue en la bandeja del sistema. Haz clic en su icono para volver.',
};
const RECORD_MEMBERS = ['width', 'height', 'x', 'y', 'prev_x', 'prev_y', 'maximized', 'visible', 'decorated', 'fullscreen'];

describe('close to tray', { skip: programMissing() ?? false, timeout: 120000 }, () => {
  const ctx = useDesktop();

  // A close as the title bar's button asks for it: through the window manager.
  async function closeByWindowManager(program) {
    const xid = await program.xWindow();
    const since = program.mark();
    await ctx.desktop.x('wmctrl', '-i', '-c', xid);
    await program.waitForWindowEvent('main', 'close-requested', { since });
    return program.waitForHidden('main');
  }

  const hints = () => ctx.desktop.notifications().filter((n) => n.summary === HINT.summary);

  test('hides the window, keeps running and shows the hint only the first time', async () => {
    const profile = ctx.profile();
    const program = await ctx.start({ env: profile });
    await program.waitForShown('main');

    await closeByWindowManager(program);
    const hint = await ctx.desktop.waitForNotification((n) => n.summary === HINT.summary);
    assert.equal(hint.body, HINT.body);
    assert.equal(hint.app, 'Qorva Messenger');
    assert.equal(hint.desktopEntry, 'com.mirtalo.messenger');
    assert.equal(fs.readFileSync(path.join(appData(profile), 'tray-hint-shown'), 'utf8'), '1');
    assert.equal(exited(program.child), false, 'the program ended on close');
    // Gone from the window manager's list too (it may take the unmap a moment later).
    await ctx.desktop.waitForClientWindows((all) => !all.some((w) => w.pid === program.pid));

    // The geometry is stored at the close: a full record for "main".
    const state = JSON.parse(fs.readFileSync(path.join(appData(profile), '.window-state.json'), 'utf8'));
    assert.deepEqual(Object.keys(state.main), RECORD_MEMBERS);
    assert.equal(state.main.visible, true);
    assert.deepEqual([state.main.width, state.main.height], [440, 760]);

    // Back through a second launch, then closed again: no second hint.
    const again = await ctx.launch({ env: profile });
    assert.equal(await waitForExit(again), 0);
    await program.waitForShown('main');
    await closeByWindowManager(program);
    // The hint would have been sent by the close handler, which has run by the
    // time the program answers on its UI thread; then dunst takes in all it was sent.
    await program.evalIn('main', 'return true;');
    await ctx.desktop.settleNotifications();
    assert.equal(hints().length, 1, JSON.stringify(hints()));
    assert.equal(exited(program.child), false);
    assert.equal(await program.stop(), 0);
  });

  test('a later start for the same user shows no hint on close', async () => {
    const profile = ctx.profile();
    fs.mkdirSync(appData(profile), { recursive: true });
    fs.writeFileSync(path.join(appData(profile), 'tray-hint-shown'), '1');
    const before = hints().length;
    const program = await ctx.start({ env: profile });
    await program.waitForShown('main');
    await closeByWindowManager(program);
    await program.evalIn('main', 'return true;');
    await ctx.desktop.settleNotifications();
    assert.equal(hints().length, before);
    assert.equal(await program.stop(), 0);
  });
});
