// Known work areas on the test desktop: panels with real struts, which the window
// manager takes out of the screen and publishes in _NET_WORKAREA. A small Xlib
// program (screen-layout.c) maps the panels; it is compiled on first use.
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { spawnTracked, stopGroup, unlessExits, whenFound, withTimeout } from './procs.mjs';

const execFileP = promisify(execFile);
const SOURCE = path.join(path.dirname(fileURLToPath(import.meta.url)), 'screen-layout.c');
const READY_MS = 20000;

// Compiles the helper into `dir` (libX11's headers come with GTK's).
export async function buildScreenLayout(dir) {
  fs.mkdirSync(dir, { recursive: true });
  const bin = path.join(dir, 'screen-layout');
  try {
    await execFileP('cc', ['-O1', '-Wall', '-o', bin, SOURCE, '-lX11']);
  } catch (e) {
    throw new Error(`compiling ${SOURCE}: ${e.stderr || e.message}`);
  }
  return bin;
}

// The work area of the first desktop as the window manager publishes it.
export async function readWorkArea(desktop) {
  const out = await desktop.x('xprop', '-root', '-notype', '_NET_WORKAREA');
  const v = (out.match(/\d+/g) ?? []).slice(0, 4).map(Number);
  if (v.length < 4) throw new Error(`no _NET_WORKAREA on the root window: ${out.trim()}`);
  const [x, y, width, height] = v;
  return { x, y, width, height };
}

const same = (a, b) => a !== null && a.x === b.x && a.y === b.y && a.width === b.width && a.height === b.height;

// Maps one dock window per edge ("bottom:40") and resolves once all are mapped and
// _NET_WORKAREA is `workArea` (how panels add up is the window manager's business,
// so the caller says what to expect). Returns { screen, waitForWorkArea(area), stop() }: the helper
// keeps reporting the work area while it runs.
export async function startPanel(desktop, bin, edges, workArea) {
  const child = spawnTracked('screen-layout panel', bin, ['panel', ...edges], {
    env: desktop.peerEnv,
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const seen = [];
  const waiters = new Set();
  let screen = null;
  let mapped = false;
  let area = null;
  readline.createInterface({ input: child.stdout }).on('line', (line) => {
    seen.push(line);
    const [word, ...rest] = line.trim().split(/\s+/);
    const n = rest.map(Number);
    if (word === 'screen') screen = { width: n[0], height: n[1] };
    else if (word === 'panel') mapped = true;
    else if (word === 'workarea') area = { x: n[0], y: n[1], width: n[2], height: n[3] };
    for (const w of waiters) w();
  });
  const until = (check, what) => {
    const met = whenFound(waiters, check);
    return withTimeout(unlessExits(child, met.promise, what), READY_MS, `waiting until ${what} (seen: ${seen.join('; ')})`)
      .finally(met.stop);
  };
  const waitForWorkArea = (want) => until(() => same(area, want), `the work area is ${JSON.stringify(want)}`);
  try {
    await until(() => mapped, `the panels ${edges.join(' ')} are mapped`);
    await waitForWorkArea(workArea);
    return { screen, waitForWorkArea, stop: () => stopGroup(child, 3000) };
  } catch (e) {
    await stopGroup(child, 1000);
    throw e;
  }
}
