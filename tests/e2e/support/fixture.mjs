// One test desktop and one set of loopback servers per test file, with every
// process they and the tests start ended in the file's `after` hook.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, afterEach, before } from 'node:test';
import { startServers } from '../../../demo/servers.mjs';
import { startDesktop, waitForNameGone } from './desktop.mjs';
import { APP_ID, HOOKS, launch, programConfig, startProgram } from './program.mjs';
import { endLeader, spawnTracked, stopGroup, unlessExits } from './procs.mjs';

// With `cleanEach`, every test starts with no program running, whatever the one
// before it left behind. `desktop`: options of startDesktop (its `tray`).
export function useDesktop({ cleanEach = false, desktop = {} } = {}) {
  const ctx = { tmp: null, desktop: null, servers: null, hosts: programConfig() };
  const programs = new Set();
  const children = new Set();
  let profiles = 0;

  before(async () => {
    ctx.tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-e2e-'));
    ctx.servers = await startServers({
      primaryHost: ctx.hosts.primary,
      secondaryHost: ctx.hosts.secondary,
      dir: path.join(ctx.tmp, 'servers'),
    });
    ctx.desktop = await startDesktop({ ...desktop, tmp: ctx.tmp });
  });

  // Ends every program and launch that is still running, so the next test starts clean.
  ctx.cleanup = async () => {
    for (const p of programs) await p.kill();
    for (const c of children) await endLeader(c, 3000);
    programs.clear();
    children.clear();
    if (ctx.desktop) await waitForNameGone(ctx.desktop.bus, HOOKS.name, 10000);
  };

  if (cleanEach) afterEach(() => ctx.cleanup());

  after(async () => {
    await ctx.cleanup().catch(() => {});
    await ctx.desktop?.stop();
    await ctx.servers?.close();
    if (ctx.tmp) fs.rmSync(ctx.tmp, { recursive: true, force: true });
  });

  // Fresh data, config and cache folders: a first run for a new user.
  ctx.profile = () => {
    profiles += 1;
    const base = path.join(ctx.tmp, `profile-${profiles}`);
    const env = {
      XDG_DATA_HOME: path.join(base, 'data'),
      XDG_CONFIG_HOME: path.join(base, 'config'),
      XDG_CACHE_HOME: path.join(base, 'cache'),
    };
    for (const d of Object.values(env)) fs.mkdirSync(d, { recursive: true });
    return env;
  };

  // Both hosts up again, as every test expects to find them.
  ctx.resetServers = () => {
    ctx.servers.setUp(ctx.hosts.primary, true);
    ctx.servers.setUp(ctx.hosts.secondary, true);
  };

  ctx.start = async (options = {}) => {
    const program = await startProgram(ctx.desktop, ctx.servers, options);
    programs.add(program);
    return program;
  };

  ctx.launch = async (options = {}) => {
    const child = await launch(ctx.desktop, ctx.servers, options);
    children.add(child);
    return child;
  };

  return ctx;
}

// The main window's data folder of a profile.
export function appData(profile) {
  return path.join(profile.XDG_DATA_HOME, APP_ID);
}

// Opens another program's window over the main window, which loses the focus to it;
// resolves with the function that closes it again (also closed when test `t` ends).
export async function coverMainWindow(ctx, program, t) {
  const other = spawnTracked('xmessage', 'xmessage', ['Otra ventana'], { env: ctx.desktop.peerEnv });
  t.after(() => stopGroup(other, 3000));
  await unlessExits(
    other,
    program.waitForWindow('main', (i) => !i.focused, { what: 'unfocused' }),
    'the main window lost the focus',
  );
  return () => stopGroup(other, 3000);
}
