// Quitting ends the process promptly, whatever work is in flight: toast cards being
// made for a burst of messages do not hold it up, the geometry is still stored,
// and the next launch is the single instance.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';
import { appData, useDesktop } from './support/fixture.mjs';
import { programMissing, waitForExit } from './support/program.mjs';
import { TrayHost, entryOf } from './support/tray-host.mjs';

// Quitting takes well under a second; a hung exit never ends.
const EXIT_MS = 10000;

describe('quitting with work in flight', { skip: programMissing() ?? false, timeout: 180000 }, () => {
  const ctx = useDesktop({ cleanEach: true });
  const primaryPage = () => `https://${ctx.hosts.primary}/`;

  // A program on a fresh profile with 200 toast requests sent by its page, the first
  // card shown: the others are queued or under way.
  async function startBusy() {
    const profile = ctx.profile();
    const program = await ctx.start({ env: profile });
    await program.waitForPageLoaded('main', primaryPage());
    await program.waitForShown('main');
    const since = program.mark();
    await program.evalIn(
      'main',
      `for (let i = 0; i < 200; i++) {
         window.__QV_SHELL__.commands
           .invoke('qv_alert', { alert: { kind: 'message', id: 'p' + i, name: 'Persona ' + i, text: 'Hola' } })
           .catch(() => {});
       }
       return true;`,
    );
    await program.waitForWindowEvent('toast-0', 'mapped', { since });
    return { profile, program };
  }

  async function expectNextLaunchIsTheInstance(profile) {
    const state = JSON.parse(fs.readFileSync(path.join(appData(profile), '.window-state.json'), 'utf8'));
    assert.ok(state.main, 'the geometry was not stored on the way out');
    const next = await ctx.start({ env: profile });
    await next.waitForPageLoaded('main', primaryPage());
    assert.equal(await next.stop(), 0);
  }

  for (const signal of ['SIGTERM', 'SIGHUP', 'SIGINT']) {
    test(`${signal} ends the program with 0 while toast cards are being made`, async () => {
      const { profile, program } = await startBusy();
      program.child.kill(signal);
      assert.equal(await waitForExit(program.child, EXIT_MS), 0);
      await expectNextLaunchIsTheInstance(profile);
    });
  }

  test('the tray\'s quit item ends the program with 0 while toast cards are being made', async (t) => {
    const host = await TrayHost.connect(ctx.desktop);
    t.after(() => host.close());
    const { profile, program } = await startBusy();
    const item = await host.item(ctx.desktop, entryOf(program));
    await item.click((await item.menuEntry('Salir de Qorva Messenger')).id);
    assert.equal(await waitForExit(program.child, EXIT_MS), 0);
    await expectNextLaunchIsTheInstance(profile);
  });
});
