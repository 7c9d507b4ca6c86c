// The demo command: runs the program against the demo servers with folders of its
// own, on the display it is given or on a desktop of its own, and ends everything
// on Ctrl-C.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, test } from 'node:test';
import { pidOfName, startDesktop, waitForNameGone, waitForNameOwner } from './support/desktop.mjs';
import { HOOKS, programConfig, programMissing, waitForExit } from './support/program.mjs';
import { spawnTracked, stopGroup, unlessExits, withTimeout } from './support/procs.mjs';

const RUN = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', '..', 'demo', 'run.mjs');

function startDemo(dir, env) {
  const { bin, primary, secondary } = programConfig();
  const demo = spawnTracked('demo', process.execPath, [RUN, '--bin', bin, '--dir', dir], {
    env: { ...env, QORVA_PRIMARY_HOST: primary, QORVA_SECONDARY_HOST: secondary },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let out = '';
  demo.stdout.on('data', (chunk) => {
    out += chunk.toString('utf8');
  });
  // Resolves with the match once the demo has printed a line matching `re`.
  demo.printed = (re, ms = 60000) =>
    withTimeout(
      unlessExits(
        demo,
        new Promise((resolve) => {
          const look = () => {
            const m = re.exec(out);
            if (m) {
              demo.stdout.off('data', look);
              resolve(m);
            }
          };
          demo.stdout.on('data', look);
          look();
        }),
        `it printed ${re}`,
      ),
      ms,
      `waiting for the demo to print ${re}; it printed:\n${out}`,
    );
  return demo;
}

function gone(pid) {
  try {
    process.kill(pid, 0);
    return false;
  } catch (e) {
    return e.code === 'ESRCH';
  }
}

// Processes whose command line names `dir`: the desktop's peers all do.
function processesNaming(dir) {
  const found = [];
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const cmd = fs.readFileSync(`/proc/${entry}/cmdline`, 'utf8').replace(/\0/g, ' ');
      if (cmd.includes(dir)) found.push(`${entry}: ${cmd}`);
    } catch {
      // Ended meanwhile.
    }
  }
  return found;
}

describe('demo command', { skip: programMissing() ?? false, timeout: 180000 }, () => {
  test('on a given display it runs the program with its own folders until Ctrl-C', async (t) => {
    const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-e2e-demo-'));
    const desktop = await startDesktop({ tmp: path.join(tmp, 'session') });
    const dir = path.join(tmp, 'demo');
    const demo = startDemo(dir, { ...desktop.env });
    t.after(async () => {
      await stopGroup(demo, 5000);
      await desktop.stop();
      fs.rmSync(tmp, { recursive: true, force: true });
    });

    const pid = Number((await demo.printed(/proceso (\d+)\) en la pantalla/))[1]);
    const owner = await waitForNameOwner(desktop.bus, HOOKS.name, 30000, 'the demo program to be ready');
    assert.equal(await pidOfName(desktop.bus, owner), pid);
    // Its state goes to the demo's folders, not to the session's.
    assert.ok(fs.existsSync(path.join(dir, 'data', 'com.mirtalo.messenger')));
    assert.ok(fs.existsSync(path.join(dir, 'config', 'autostart', 'com.mirtalo.messenger.desktop')));
    assert.deepEqual(fs.readdirSync(desktop.env.XDG_DATA_HOME), []);
    assert.deepEqual(fs.readdirSync(desktop.env.XDG_CONFIG_HOME), []);

    demo.kill('SIGINT');
    assert.equal(await waitForExit(demo, 30000), 0);
    await waitForNameGone(desktop.bus, HOOKS.name, 10000);
    assert.ok(gone(pid), `program ${pid} still runs`);
  });

  test('without a display it brings its own desktop and takes a screenshot', async (t) => {
    const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-e2e-demo-'));
    const dir = path.join(tmp, 'demo');
    const home = path.join(tmp, 'home');
    fs.mkdirSync(home);
    const demo = startDemo(dir, { PATH: process.env.PATH, LANG: 'C.UTF-8', HOME: home });
    t.after(async () => {
      await stopGroup(demo, 5000);
      fs.rmSync(tmp, { recursive: true, force: true });
    });

    const [, pid] = await demo.printed(/proceso (\d+)\): página cargada https:\/\//);
    const [, shot] = await demo.printed(/Captura de pantalla: (.+)\n/);
    const png = fs.readFileSync(path.resolve(shot.trim()));
    assert.equal(png.toString('latin1', 1, 4), 'PNG');
    assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [1280, 1024]);
    assert.ok(processesNaming(dir).length > 0, 'its desktop runs under the demo folder');

    demo.kill('SIGINT');
    assert.equal(await waitForExit(demo, 30000), 0);
    assert.ok(gone(Number(pid)), `program ${pid} still runs`);
    assert.deepEqual(processesNaming(dir), []);
  });
});
