// Real drags on the test desktop: the drop tests' own drag source (drag-source.c,
// built with the program's tests) offers a file and a link, and xdotool moves the
// real pointer, so the drop goes over XDND as a file manager's or a browser's would.
import fs from 'node:fs';
import path from 'node:path';
import readline from 'node:readline';
import { programConfig } from './program.mjs';
import { spawnTracked, stopGroup, unlessExits, whenFound, withTimeout } from './procs.mjs';

const WAIT_MS = 20000;

// The drag source's path: given by CTest, else where the build puts it.
export function dragSourcePath() {
  if (process.env.QORVA_DRAG_SOURCE) return process.env.QORVA_DRAG_SOURCE;
  const { bin } = programConfig();
  return bin ? path.join(path.dirname(bin), 'tests', 'qv-drag-source') : '';
}

export function dragSourceMissing() {
  const bin = dragSourcePath();
  if (!bin) return 'no drag source: neither QORVA_DRAG_SOURCE nor QORVA_BIN is set';
  if (!fs.existsSync(bin)) return `the drag source ${bin} does not exist (build the tests)`;
  return null;
}

// Starts the drag source offering `fileUri` and `linkUrl`; resolves once both of its
// sources are on the screen.
export async function startDragSource(desktop, { fileUri, linkUrl }) {
  const child = spawnTracked('drag source', dragSourcePath(), [fileUri, linkUrl], {
    env: desktop.peerEnv,
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const lines = [];
  const waiters = new Set();
  readline.createInterface({ input: child.stdout }).on('line', (line) => {
    lines.push(line.trim().split(/\s+/));
    for (const w of waiters) w();
  });

  // The first line at or after `since` that `predicate` accepts.
  const waitForLine = (predicate, what, since = 0) => {
    const found = whenFound(waiters, () => lines.slice(since).find(predicate));
    return unlessExits(child, withTimeout(found.promise, WAIT_MS, `waiting for the drag source: ${what}`), what)
      .catch((e) => {
        throw new Error(`${e.message}; it said: ${JSON.stringify(lines.slice(since))}`);
      })
      .finally(found.stop);
  };

  const sources = {};
  for (const name of ['file', 'link']) {
    const [, , x, y, width, height] = await waitForLine((l) => l[0] === 'ready' && l[1] === name, `${name} ready`);
    sources[name] = { x: Number(x), y: Number(y), width: Number(width), height: Number(height) };
  }

  return {
    sources,
    // Drags `name` ("file" or "link") from its source onto the screen point `to` and
    // drops it there: a press, a move past the drag threshold, the move onto the
    // target and, once the target has answered it, one more: the engine places a
    // drag's first move at its view's corner and finds the element under the pointer
    // from the next one on. `reached()` resolves once the target's page has seen the
    // drag on its element; then the release. Resolves with what the target said it
    // would do and how the drag ended ("ok" or "failed").
    async drop(name, to, { reached }) {
      const from = sources[name];
      const since = lines.length;
      const x = Math.round(from.x + from.width / 2);
      const y = Math.round(from.y + from.height / 2);
      const move = (px, py) => desktop.x('xdotool', 'mousemove', '--sync', String(Math.round(px)), String(Math.round(py)));
      await move(x, y);
      await desktop.x('xdotool', 'mousedown', '1');
      await move(x, y + 30);
      await waitForLine((l) => l[0] === 'begin' && l[1] === name, `the drag of ${name} to begin`, since);
      await move(to.x, to.y - 1);
      // The source sends no further move before this answer.
      const [, action] = await waitForLine(
        (l) => l[0] === 'action' && l[1] !== 'none',
        `the target to answer the drag of ${name}`,
        since,
      );
      await move(to.x, to.y);
      await reached();
      await desktop.x('xdotool', 'mouseup', '1');
      const [, , outcome] = await waitForLine((l) => l[0] === 'end' && l[1] === name, `the drag of ${name} to end`, since);
      return { action, outcome };
    },
    stop: () => stopGroup(child),
  };
}
