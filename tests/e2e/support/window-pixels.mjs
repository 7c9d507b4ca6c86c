// A window's own pixels with their alpha, read again each time the window is drawn
// (window-pixels.c, compiled on first use): what a compositing desktop would blend
// onto the screen, whether or not anything composites the test desktop.
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { spawnTracked, stopGroup, unlessExits, whenFound, withTimeout } from './procs.mjs';

const execFileP = promisify(execFile);
const SOURCE = path.join(path.dirname(fileURLToPath(import.meta.url)), 'window-pixels.c');
const WAIT_MS = 20000;

export async function buildWindowPixels(dir) {
  fs.mkdirSync(dir, { recursive: true });
  const bin = path.join(dir, 'window-pixels');
  try {
    await execFileP('cc', ['-O1', '-Wall', '-o', bin, SOURCE, '-lXdamage', '-lXfixes', '-lX11']);
  } catch (e) {
    throw new Error(`compiling ${SOURCE}: ${e.stderr || e.message}`);
  }
  return bin;
}

// {width, height, pixel(x, y) -> [r, g, b, a]} from the helper's file; colours
// premultiplied by alpha.
function readFrame(file) {
  const buf = fs.readFileSync(file);
  const nl = buf.indexOf(10);
  const [width, height] = buf.toString('latin1', 0, nl).split(' ').map(Number);
  const data = buf.subarray(nl + 1);
  const pixel = (x, y) => {
    const i = (y * width + x) * 4;
    return [data[i], data[i + 1], data[i + 2], data[i + 3]];
  };
  return { width, height, pixel };
}

// Watches the X window `id`. `until(check, what)` resolves with the first frame
// for which check(frame) returns null, checking each new frame; otherwise check
// says what is wrong, and the last such text is in the error after `ms`.
export async function watchWindowPixels(desktop, bin, id, dir) {
  fs.mkdirSync(dir, { recursive: true });
  const file = path.join(dir, `${id}.pixels`);
  const child = spawnTracked('window-pixels', bin, [id, file], {
    env: desktop.peerEnv,
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const waiters = new Set();
  let frames = 0;
  readline.createInterface({ input: child.stdout }).on('line', (line) => {
    if (line.startsWith('frame ')) frames = Number(line.slice(6));
    for (const w of waiters) w();
  });
  let last = null;
  const until = async (check, what, ms = WAIT_MS) => {
    let seen = 0;
    let wrong = 'no frame yet';
    const met = whenFound(waiters, () => {
      if (frames === seen) return null;
      seen = frames;
      last = readFrame(file);
      wrong = check(last);
      return wrong === null ? last : null;
    });
    try {
      return await withTimeout(unlessExits(child, met.promise, what), ms, `waiting until ${what}`);
    } catch (e) {
      throw new Error(`${e.message}: ${wrong}`);
    } finally {
      met.stop();
    }
  };
  return { until, last: () => last, stop: () => stopGroup(child, 3000) };
}
