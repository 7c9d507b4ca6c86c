// Child processes of the end-to-end tests: each in its own process group, with the
// tail of its error output kept for failure messages, and killed with the test
// process whatever way that ends.
import { spawn } from 'node:child_process';

const live = new Set();
const TAIL_BYTES = 8192;

function killGroup(child, signal) {
  try {
    process.kill(-child.pid, signal);
    return true;
  } catch {
    try {
      child.kill(signal);
    } catch {
      // Already gone.
    }
    return false;
  }
}

process.on('exit', () => {
  for (const child of live) killGroup(child, 'SIGKILL');
});
for (const [signal, code] of [['SIGINT', 130], ['SIGTERM', 143], ['SIGHUP', 129]]) {
  process.on(signal, () => {
    // Someone else (the demo command) ends things in order; leave it to them.
    if (process.listenerCount(signal) > 1) return;
    process.exit(code);
  });
}

// Rejects with `message` unless `promise` settles within `ms`.
export function withTimeout(promise, ms, message) {
  let timer;
  const timeout = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${message} (timed out after ${ms} ms)`)), ms);
  });
  return Promise.race([promise, timeout]).finally(() => clearTimeout(timer));
}

// A promise of find()'s first truthy value, checked now and each time the waiters
// are called (a log calls them all on every new entry); `stop` forgets the waiter.
export function whenFound(waiters, find) {
  let waiter;
  const promise = new Promise((resolve) => {
    waiter = () => {
      const value = find();
      if (value) resolve(value);
    };
    waiters.add(waiter);
    waiter();
  });
  return { promise, stop: () => waiters.delete(waiter) };
}

export function exited(child) {
  return child.exitCode !== null || child.signalCode !== null;
}

// Resolves with {code, signal} once the child has exited.
export function exitOf(child) {
  if (exited(child)) return Promise.resolve({ code: child.exitCode, signal: child.signalCode });
  return new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })));
}

export function spawnTracked(name, command, args, options = {}) {
  const stdio = options.stdio ?? ['ignore', 'ignore', 'pipe'];
  const child = spawn(command, args, { ...options, stdio, detached: true });
  child.label = name;
  let tail = '';
  child.stderr?.on('data', (chunk) => {
    tail = (tail + chunk.toString('utf8')).slice(-TAIL_BYTES);
  });
  // 'close' comes once the process has exited and every holder of its output
  // pipes has closed them: for the program, once its web engine processes are gone.
  child.closed = new Promise((resolve) => child.once('close', resolve));
  child.tail = () => tail.trim();
  child.describe = () => `${name} (pid ${child.pid})${tail ? `:\n${tail.trim()}` : ''}`;
  live.add(child);
  child.once('exit', () => live.delete(child));
  child.once('error', () => live.delete(child));
  return child;
}

function within(promise, ms) {
  let timer;
  const late = new Promise((resolve) => {
    timer = setTimeout(() => resolve(false), ms);
  });
  return Promise.race([promise.then(() => true), late]).finally(() => clearTimeout(timer));
}

// Waits up to `ms` for the child and the rest of its group to finish by themselves
// (see `closed`), then kills whatever of the group is left.
export async function reapGroup(child, ms = 5000) {
  if (child.closed) await within(child.closed, ms);
  killGroup(child, 'SIGKILL');
}

// SIGTERM to the group's leader only, as a session's end would send it, so that it
// winds down its own helpers; the whole group is killed if it is not gone in `ms`.
export async function endLeader(child, ms = 5000) {
  if (!child || child.pid === undefined) return null;
  if (!exited(child)) {
    child.kill('SIGTERM');
    if (!(await within(exitOf(child), ms))) killGroup(child, 'SIGKILL');
  }
  const result = await exitOf(child);
  await reapGroup(child, ms);
  return result;
}

// SIGTERM to the whole group, SIGKILL if it is not gone after `ms`.
export async function stopGroup(child, ms = 5000) {
  if (!child || child.pid === undefined) return null;
  if (!exited(child)) {
    killGroup(child, 'SIGTERM');
    if (!(await within(exitOf(child), ms))) killGroup(child, 'SIGKILL');
  }
  const result = await exitOf(child);
  await reapGroup(child, ms);
  return result;
}

// Rejects if the child exits before `promise` settles: a dead peer fails at once.
export function unlessExits(child, promise, what) {
  let onExit;
  const died = new Promise((_, reject) => {
    onExit = (code, signal) =>
      reject(new Error(`${child.label} exited (code ${code}, signal ${signal}) before ${what}\n${child.tail()}`));
    if (exited(child)) onExit(child.exitCode, child.signalCode);
    else child.once('exit', onExit);
  });
  return Promise.race([promise, died]).finally(() => child.off('exit', onExit));
}
