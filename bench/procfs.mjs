// Process trees and their proportional memory, read from /proc.
import fs from 'node:fs';

// {pid, ppid, state, start, comm, ticks} of a process, or null once it is gone;
// `ticks`: the CPU time it has used (user and system), in clock ticks.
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
  return { pid: Number(pid), comm, state: f[0], ppid: Number(f[1]), start: f[19], ticks: Number(f[11]) + Number(f[12]) };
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

function rollup(pid) {
  try {
    return fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
  } catch {
    return null;
  }
}

const field = (text, name) => {
  const m = new RegExp(`^${name}:\\s+(\\d+)\\s+kB`, 'm').exec(text);
  return m ? Number(m[1]) : null;
};

// Pss of one process in kB, or null if it went away meanwhile.
export function pssKb(pid) {
  const text = rollup(pid);
  return text === null ? null : field(text, 'Pss');
}

// Memory no other process maps (private clean and dirty pages) in kB, or null if the
// process went away meanwhile. Unlike Pss it does not move when other processes on
// the machine map the same libraries or end.
export function privateKb(pid) {
  const text = rollup(pid);
  if (text === null) return null;
  const clean = field(text, 'Private_Clean');
  const dirty = field(text, 'Private_Dirty');
  return clean === null || dirty === null ? null : clean + dirty;
}

// Total Pss of a process tree, with the share of each process (`kb`) and its
// private memory (`private`).
export function treePss(rootPid) {
  const procs = [];
  let kb = 0;
  for (const p of processTree(rootPid)) {
    const own = pssKb(p.pid);
    if (own === null) continue;
    kb += own;
    procs.push({ ...p, name: programName(p.pid) ?? p.comm, kb: own, private: privateKb(p.pid) ?? 0 });
  }
  return { kb, procs };
}

// Resident memory of a set of processes with every physical page counted once, in kB.
// Pss splits a shared page among all its users machine-wide, so it moves whenever
// unrelated processes map the same libraries; this figure does not. Needs the page
// frame numbers in /proc/PID/pagemap, which only root can read (null otherwise).
export function footprintKb(pids) {
  const frames = new Set();
  for (const pid of pids) {
    if (!pageFrames(pid, frames)) return null;
  }
  return (frames.size * PAGE) / 1024;
}

const PAGE = 4096;
// Pagemap entries read at once: a mapping of many gigabytes is read in pieces.
const CHUNK_PAGES = 16384;
const chunk = Buffer.alloc(CHUNK_PAGES * 8);

// Adds the frames of the present pages of `pid` to `frames`; false when the frame
// numbers are hidden. A process that goes away meanwhile adds what was read.
function pageFrames(pid, frames) {
  let smaps;
  let fd;
  try {
    smaps = fs.readFileSync(`/proc/${pid}/smaps`, 'utf8');
    fd = fs.openSync(`/proc/${pid}/pagemap`, 'r');
  } catch {
    return true;
  }
  try {
    let range = null;
    for (const line of smaps.split('\n')) {
      const head = /^([0-9a-f]+)-([0-9a-f]+) /.exec(line);
      if (head) {
        // Page numbers, exact as BigInt: [vsyscall] lies above 2^53.
        range = [BigInt(`0x${head[1]}`) / 4096n, BigInt(`0x${head[2]}`) / 4096n];
        continue;
      }
      const rss = /^Rss:\s+(\d+) kB/.exec(line);
      if (!rss || !range) continue;
      const [first, end] = range;
      range = null;
      if (rss[1] === '0') continue;
      // One 64-bit entry per page: bit 63 present, bits 0-54 the frame number.
      for (let at = first; at < end; ) {
        const pages = Number(end - at < BigInt(CHUNK_PAGES) ? end - at : BigInt(CHUNK_PAGES));
        const got = fs.readSync(fd, chunk, 0, pages * 8, at * 8n) >> 3;
        if (got === 0) break;
        for (let i = 0; i < got; i++) {
          const hi = chunk.readUInt32LE(8 * i + 4);
          if (!(hi & 0x80000000)) continue;
          const frame = (hi & 0x7fffff) * 4294967296 + chunk.readUInt32LE(8 * i);
          if (frame === 0) return false; // frame numbers hidden from us
          frames.add(frame);
        }
        at += BigInt(got);
      }
    }
  } catch {
    // The process went away meanwhile; what was read counts.
  } finally {
    fs.closeSync(fd);
  }
  return true;
}

// CPU time used by the processes `procs` (from treePss) so far, in clock ticks.
export function treeTicks(procs) {
  let ticks = 0;
  for (const p of procs) {
    const now = readStat(p.pid);
    if (now !== null && now.start === p.start) ticks += now.ticks;
  }
  return ticks;
}

// True while the very process `p` (same pid, same start time) still runs.
export function stillRunning(p) {
  const now = readStat(p.pid);
  return now !== null && now.start === p.start && now.state !== 'Z' && now.state !== 'X';
}
