// Process trees and their proportional memory, read from /proc.
import fs from 'node:fs';

// {pid, ppid, state, start, comm} of a process, or null once it is gone.
export function readStat(pid) {
  let text;
  try {
    text = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
  } catch {
    return null;
  }
  // The command name may hold spaces and parentheses: fields follow the last ')'.
  const close = text.lastIndexOf(')');
  const comm = text.slice(text.indexOf('(') + 1, close);
  const f = text.slice(close + 2).split(' ');
  return { pid: Number(pid), comm, state: f[0], ppid: Number(f[1]), start: f[19] };
}

function allProcesses() {
  const out = [];
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    const st = readStat(name);
    if (st) out.push(st);
  }
  return out;
}

// The root and every live descendant of it (zombies hold no memory and are left out).
export function processTree(rootPid) {
  const byParent = new Map();
  let root = null;
  for (const p of allProcesses()) {
    if (p.pid === rootPid) root = p;
    if (!byParent.has(p.ppid)) byParent.set(p.ppid, []);
    byParent.get(p.ppid).push(p);
  }
  if (!root || root.state === 'Z') return [];
  const tree = [];
  const queue = [root];
  while (queue.length) {
    const p = queue.shift();
    if (p.state === 'Z' || p.state === 'X') continue;
    tree.push(p);
    queue.push(...(byParent.get(p.pid) ?? []));
  }
  return tree;
}

// The program file's name (the kernel's comm is cut at 15 characters).
export function programName(pid) {
  try {
    const argv0 = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0')[0];
    return argv0.split('/').pop() || null;
  } catch {
    return null;
  }
}

// Pss and private (unshared) memory of one process in kB, or null if it went away
// meanwhile. Pss splits each shared page among all its users, so it moves when
// unrelated processes map the same libraries; private memory does not.
export function memoryKb(pid) {
  let text;
  try {
    text = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
  } catch {
    return null;
  }
  const field = (name) => Number(new RegExp(`^${name}:\\s+(\\d+)\\s+kB`, 'm').exec(text)?.[1] ?? NaN);
  const pss = field('Pss');
  if (!Number.isFinite(pss)) return null;
  return { pss, uss: field('Private_Clean') + field('Private_Dirty') };
}

// Total Pss (and private memory) of a process tree, with the share of each process.
export function treePss(rootPid) {
  const procs = [];
  let kb = 0;
  let ussKb = 0;
  for (const p of processTree(rootPid)) {
    const own = memoryKb(p.pid);
    if (own === null) continue;
    kb += own.pss;
    ussKb += own.uss;
    procs.push({ ...p, name: programName(p.pid) ?? p.comm, kb: own.pss, ussKb: own.uss });
  }
  return { kb, ussKb, procs };
}

// True while the very process `p` (same pid, same start time) still runs.
export function stillRunning(p) {
  const now = readStat(p.pid);
  return now !== null && now.start === p.start && now.state !== 'Z' && now.state !== 'X';
}
