// Soak of the program under steady use, on a private headless desktop with the demo
// web application served on loopback: for a bounded time (QORVA_BENCH_SOAK_SECONDS,
// 180 by default) the main page changes the unread count, sends notifications and
// raises distinct toast cards, merges a second message into each, and has half of
// them close themselves and the rest pushed out by the cards after them (an online
// card now and then, which closes on its own timer). The program starts hidden in
// the tray, as at login, so notifications are sent rather than held back.
//
// PSS of the program's whole process tree is read at the start (after a warm-up),
// the middle and the end, each with no card left and read a second apart until it
// settles; the goal is an end within 10 % of the middle. Each process's memory over
// the cards between start and end gives what a card leaves behind. Private memory
// (pages no other process maps) is shown beside PSS: PSS moves whenever other
// processes on the machine map the same libraries, or end.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { setTimeout as delay } from 'node:timers/promises';
import { startServers } from '../demo/servers.mjs';
import { startDesktop } from '../tests/e2e/support/desktop.mjs';
import { programConfig, startProgram } from '../tests/e2e/support/program.mjs';
import { processTree, stillRunning, treePss } from './procfs.mjs';
import { fixed, freshProfile, mb, table } from './figures.mjs';

const { bin: BIN, primary: PRIMARY, secondary: SECONDARY } = programConfig();
const SECONDS = Number(process.env.QORVA_BENCH_SOAK_SECONDS ?? 180);
// Cards raised before the first read: the engine's caches fill up meanwhile.
const WARMUP_CARDS = Number(process.env.QORVA_BENCH_SOAK_WARMUP_CARDS ?? 100);
const GOAL_SHARE = 0.1;
const TOAST_PAGE = 'qorva://localhost/toast.html';
const STOP_MS = 10000;
const SETTLE_SHARE = 0.01;
const SETTLE_READS = 15;

const js = (value) => JSON.stringify(value);
const isCard = (label) => typeof label === 'string' && label.startsWith('toast-');

// A command from the main page, as the web application sends it.
const invoke = (program, cmd, args) =>
  program.evalIn('main', `return await window.__QV_SHELL__.commands.invoke(${js(cmd)}, ${js(args)});`);

// A card closes itself as its close button does, and is gone once unmapped.
async function closeCard(program, label) {
  const since = program.mark();
  await program.evalIn(label, `window.__QV_SHELL__.commands.invoke('qv_toast_close', {}); return true;`);
  await program.waitForWindowEvent(label, 'unmapped', { since });
}

// One round of use: the unread count, a notification, a new card whose page loads,
// a second message merged into it; then it closes itself, or is left for a later
// card to push out.
async function cycle(program, n, counts) {
  await invoke(program, 'qv_unread', { count: n % 20 });
  counts.unread += 1;
  await invoke(program, 'qv_notify', { title: `Contacto ${n}`, body: `Mensaje número ${n}` });
  counts.notifications += 1;
  const since = program.mark();
  const request = { kind: 'message', id: `contacto-${n}`, name: `Contacto ${n}`, text: 'Hola', color: '#22c55e' };
  await invoke(program, 'qv_alert', { alert: request });
  const loaded = await program.waitForEvent(
    (e) => e.member === 'PageLoaded' && isCard(e.label) && e.value === TOAST_PAGE,
    { since, what: `the page of the card for contacto-${n}` },
  );
  counts.cards += 1;
  if (counts.webProcesses === undefined) {
    // With a card up: the cards share the main window's web process.
    counts.webProcesses = processTree(program.pid).filter((p) => /WebKitWebProces/.test(p.comm)).length;
  }
  await invoke(program, 'qv_alert', { alert: { ...request, text: '¿Sigues ahí?' } });
  counts.merges += 1;
  if (n % 5 === 0) {
    await invoke(program, 'qv_alert', { alert: { kind: 'online', id: `en-linea-${n}`, name: `Contacto ${n}` } });
    counts.cards += 1;
  }
  if (n % 2 === 1) await closeCard(program, loaded.label);
}

// Closes every card still up, so that each read sees the program with none.
async function closeAll(program) {
  for (const label of (await program.windows()).filter(isCard)) {
    try {
      await closeCard(program, label);
    } catch (e) {
      // An online card may close on its own timer meanwhile.
      if (!/NoWindow|unmapped/.test(e.message)) throw e;
    }
  }
  const left = (await program.windows()).filter(isCard);
  if (left.length) throw new Error(`cards still up after closing them all: ${left.join(', ')}`);
}

// The tree's PSS, read a second apart until it stops changing (bounded).
async function settledPss(program, seen) {
  await closeAll(program);
  let prev = null;
  for (let read = 1; read <= SETTLE_READS; read++) {
    const now = treePss(program.pid);
    if (!now.procs.length) throw new Error('the program exited while its memory was read');
    for (const p of now.procs) seen.set(`${p.pid}:${p.start}`, p);
    const sameTree = prev && prev.procs.map((p) => p.pid).join() === now.procs.map((p) => p.pid).join();
    if (sameTree && Math.abs(now.kb - prev.kb) <= SETTLE_SHARE * prev.kb) return { ...now, settled: true };
    prev = now;
    if (read < SETTLE_READS) await delay(1000);
  }
  return { ...prev, settled: false };
}

// Per kind of process (the UI process, then the engine's by program name): PSS,
// private memory and how many.
function kinds(pss) {
  const out = new Map();
  pss.procs.forEach((p, i) => {
    const kind = i === 0 ? 'UI process' : p.name;
    const k = out.get(kind) ?? { kb: 0, private: 0, n: 0 };
    out.set(kind, { kb: k.kb + p.kb, private: k.private + p.private, n: k.n + 1 });
  });
  return out;
}

const totalPrivate = (pss) => pss.procs.reduce((sum, p) => sum + p.private, 0);
const growth = (from, to) => (to - from) / from;
const percent = (share) => `${share >= 0 ? '+' : ''}${fixed(share * 100)} %`;

function report(points, counts) {
  const [start, middle, end] = points;
  const names = [...new Set(points.flatMap((p) => [...kinds(p.pss).keys()]))];
  const cell = (p, name, what) => {
    const k = kinds(p.pss).get(name);
    return k ? `${fixed(mb(k[what]))}${k.n > 1 ? ` x${k.n}` : ''}` : '-';
  };
  console.log('');
  console.log(`Soak: ${fixed(SECONDS, 0)} s of use after a warm-up of ${WARMUP_CARDS} cards; in all ${counts.cards} distinct cards,`);
  console.log(`${counts.merges} merges, ${counts.notifications} notifications, ${counts.unread} unread counts. Each read with no card up,`);
  console.log(`a second apart until two reads differ by at most ${SETTLE_SHARE * 100} %. Web processes with a card up: ${counts.webProcesses}.`);
  console.log('');
  console.log(
    table([
      ['', 'start', 'middle', 'end'],
      ['after (s)', ...points.map((p) => fixed(p.at, 0))],
      ['cards so far', ...points.map((p) => String(p.cards))],
      ['total PSS (MB)', ...points.map((p) => fixed(mb(p.pss.kb)))],
      ...names.map((name) => [`  ${name} (MB)`, ...points.map((p) => cell(p, name, 'kb'))]),
      ['total private (MB)', ...points.map((p) => fixed(mb(totalPrivate(p.pss))))],
      ...names.map((name) => [`  ${name} (MB)`, ...points.map((p) => cell(p, name, 'private'))]),
    ]),
  );
  const unsettled = points.filter((p) => !p.pss.settled).length;
  if (unsettled) console.log(`  (PSS had not settled after ${SETTLE_READS} reads at ${unsettled} of the reads; their last read counts)`);
  const share = growth(middle.pss.kb, end.pss.kb);
  const met = share <= GOAL_SHARE;
  console.log('');
  console.log(
    `Goal: the end within ${GOAL_SHARE * 100} % of the middle. PSS ${fixed(mb(middle.pss.kb))} -> ${fixed(mb(end.pss.kb))} MB ` +
      `(${percent(share)}): ${met ? 'pass' : 'FAIL'}. Private ${fixed(mb(totalPrivate(middle.pss)))} -> ` +
      `${fixed(mb(totalPrivate(end.pss)))} MB (${percent(growth(totalPrivate(middle.pss), totalPrivate(end.pss)))}).`,
  );
  const cards = end.cards - start.cards;
  const perCard = (name, what) => {
    const [a, b] = [kinds(start.pss).get(name), kinds(end.pss).get(name)];
    return a && b ? fixed((b[what] - a[what]) / cards) : 'n/a';
  };
  console.log(`Left behind per distinct card, start to end over ${cards} cards (KB PSS / KB private):`);
  for (const name of names) console.log(`  ${name}: ${perCard(name, 'kb')} / ${perCard(name, 'private')}`);
  return met;
}

async function main() {
  if (!BIN || !fs.existsSync(BIN)) {
    console.error(`bench: the program (QORVA_BIN) not found: ${BIN || '(unset)'}`);
    process.exit(1);
  }
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-bench-soak-'));
  const seen = new Map();
  let servers;
  let desktop;
  let program;
  try {
    servers = await startServers({ primaryHost: PRIMARY, secondaryHost: SECONDARY, dir: path.join(tmp, 'servers') });
    desktop = await startDesktop({ tmp: path.join(tmp, 'desktop') });
    console.log(`bench: soak for ${SECONDS} s, ${os.cpus().length} CPUs, load average ${os.loadavg()[0].toFixed(2)}`);
    try {
      program = await startProgram(desktop, servers, { args: ['--minimized'], env: freshProfile(path.join(tmp, 'profile')) });
    } catch (e) {
      throw new Error(`${e.message}\n(the benchmark drives the program through its control channel: a build with -DQORVA_TEST_HOOKS=ON)`);
    }
    await program.waitForPageLoaded('main', `https://${PRIMARY}/`);
    await program.evalIn(
      'main',
      `if (document.readyState !== 'complete') await new Promise((r) => addEventListener('load', r, { once: true }));
       return true;`,
    );
    const counts = { cards: 0, merges: 0, notifications: 0, unread: 0 };
    let n = 0;
    while (n < WARMUP_CARDS) await cycle(program, n++, counts);
    const began = Date.now();
    const elapsed = () => (Date.now() - began) / 1000;
    const read = async () => {
      const pss = await settledPss(program, seen);
      const point = { at: elapsed(), cards: counts.cards, pss };
      console.log(`bench: soak after ${fixed(point.at, 0)} s, ${point.cards} cards: ${fixed(mb(pss.kb))} MB`);
      return point;
    };
    const points = [await read()];
    // The reads take time of their own: the middle comes half-way through the cycles' time.
    let used = 0;
    for (const until of [SECONDS / 2, SECONDS]) {
      const from = Date.now();
      while (used + (Date.now() - from) / 1000 < until) await cycle(program, n++, counts);
      used += (Date.now() - from) / 1000;
      points.push(await read());
    }
    report(points, counts);
  } finally {
    if (program) {
      for (const p of processTree(program.pid)) seen.set(`${p.pid}:${p.start}`, p);
      await program.stop(STOP_MS).catch(() => program.kill());
    }
    const left = [...seen.values()].filter(stillRunning);
    for (const p of left) {
      try {
        process.kill(p.pid, 'SIGKILL');
      } catch {
        // Went away meanwhile.
      }
    }
    if (left.length) console.log(`Processes left running: ${left.map((p) => `${p.name ?? p.comm} (${p.pid})`).join(', ')}`);
    await desktop?.stop();
    await servers?.close();
    fs.rmSync(tmp, { recursive: true, force: true });
  }
}

main().then(
  () => process.exit(0),
  (e) => {
    console.error(`bench: ${e.stack ?? e}`);
    process.exit(1);
  },
);
