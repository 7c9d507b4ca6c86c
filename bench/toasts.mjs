// Benchmark of the toast cards, on a private headless desktop with the demo web
// application served on loopback, printed in one run:
//   1. latency: from the page's call of QorvaDesktop.alert (qv_alert) to the card's
//      page drawn, for every card of every round;
//   2. memory: total PSS of all the program's processes with no card, then with
//      eight cards shown, each read once settled, side by side in the same run.
// Every round is a fresh program on a fresh profile. It reports; it asserts nothing.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { setTimeout as delay } from 'node:timers/promises';
import { startServers } from '../demo/servers.mjs';
import { startDesktop, waitForNameGone } from '../tests/e2e/support/desktop.mjs';
import { HOOKS, programConfig, startProgram } from '../tests/e2e/support/program.mjs';
import { footprintKb, processTree, stillRunning, treePss } from './procfs.mjs';
import { fixed, freshProfile, mb, median, percentile, table } from './figures.mjs';

const { bin: BIN, primary: PRIMARY, secondary: SECONDARY } = programConfig();
const ROUNDS = Number(process.env.QORVA_BENCH_TOAST_ROUNDS ?? 5);
const CARDS = 8;
const GOAL_MB = 40;
const TOAST_PAGE = 'qorva://localhost/toast.html';
const STOP_MS = 10000;
// As for the main page: settled once two reads a second apart differ by at most
// this share, with the same processes.
const SETTLE_SHARE = 0.01;
const SETTLE_READS = 15;


// Reads the tree's PSS a second apart until it stops changing (bounded).
async function settledPss(pid, seen) {
  let prev = null;
  for (let read = 1; read <= SETTLE_READS; read++) {
    const now = treePss(pid);
    for (const p of now.procs) seen.set(`${p.pid}:${p.start}`, p);
    if (!now.procs.length) throw new Error('the program exited while its memory was read');
    const sameTree = prev && prev.procs.map((p) => p.pid).join() === now.procs.map((p) => p.pid).join();
    if (sameTree && Math.abs(now.kb - prev.kb) <= SETTLE_SHARE * prev.kb) {
      return { ...now, settled: true, footprint: footprintKb(now.procs.map((p) => p.pid)) };
    }
    prev = now;
    if (read < SETTLE_READS) await delay(1000);
  }
  return { ...prev, settled: false, footprint: footprintKb(prev.procs.map((p) => p.pid)) };
}

// PSS per kind of process: the UI process, then the engine's by program name.
function byKind(pss) {
  const out = new Map();
  pss.procs.forEach((p, i) => {
    const kind = i === 0 ? 'UI process' : p.name;
    const k = out.get(kind) ?? { kb: 0, n: 0 };
    out.set(kind, { kb: k.kb + p.kb, n: k.n + 1 });
  });
  return out;
}

// One card: the main page stamps the call, the card's page its first contentful
// paint, both on the clock of the one web process they share (absolute times).
async function showCard(program, n) {
  const label = `toast-${n}`;
  const request = { kind: 'message', id: `contacto-${n}`, name: `Contacto ${n}`, text: '¿Tienes un momento?', color: '#22c55e' };
  const since = program.mark();
  const [called, replied] = await program.evalIn(
    'main',
    `const t0 = performance.timeOrigin + performance.now();
     await QorvaDesktop.alert(${JSON.stringify(request)});
     return [t0, performance.timeOrigin + performance.now()];`,
  );
  await program.waitForPageLoaded(label, TOAST_PAGE, { since });
  const painted = await program.evalIn(
    label,
    `const first = (list) => list.getEntriesByName('first-contentful-paint')[0];
     const entry = first(performance) ?? await new Promise((resolve) => {
       new PerformanceObserver((list, observer) => {
         const e = first(list);
         if (e) {
           observer.disconnect();
           resolve(e);
         }
       }).observe({ type: 'paint', buffered: true });
     });
     return performance.timeOrigin + entry.startTime;`,
  );
  return { reply: replied - called, drawn: painted - called };
}

async function round(ctx, r) {
  const profile = freshProfile(path.join(ctx.tmp, `round-${r}`));
  await waitForNameGone(ctx.desktop.bus, HOOKS.name, STOP_MS);
  let program;
  try {
    program = await startProgram(ctx.desktop, ctx.servers, { env: profile });
  } catch (e) {
    throw new Error(`${e.message}\n(the benchmark drives the program through its control channel: a build with -DQORVA_TEST_HOOKS=ON)`);
  }
  const seen = new Map();
  try {
    await program.waitForPageLoaded('main', `https://${PRIMARY}/`);
    await program.evalIn(
      'main',
      `if (document.readyState !== 'complete') await new Promise((r) => addEventListener('load', r, { once: true }));
       return typeof QorvaDesktop.alert;`,
    );
    const none = await settledPss(program.pid, seen);
    const cards = [];
    for (let n = 0; n < CARDS; n++) cards.push(await showCard(program, n));
    const eight = await settledPss(program.pid, seen);
    const labels = (await program.windows()).filter((l) => l.startsWith('toast-'));
    if (labels.length !== CARDS) throw new Error(`expected ${CARDS} cards, the program has ${labels.join(', ')}`);
    return { none, eight, cards };
  } finally {
    for (const p of processTree(program.pid)) seen.set(`${p.pid}:${p.start}`, p);
    await program.stop(STOP_MS).catch(() => program.kill());
    const left = [...seen.values()].filter(stillRunning);
    for (const p of left) {
      try {
        process.kill(p.pid, 'SIGKILL');
      } catch {
        // Went away meanwhile.
      }
    }
    ctx.leftovers.push(...left.map((p) => `${p.name ?? p.comm} (${p.pid}) of round ${r + 1}`));
  }
}

function report(rounds, ctx) {
  const all = rounds.flatMap((r) => r.cards);
  const drawn = all.map((c) => c.drawn);
  const reply = all.map((c) => c.reply);
  const firstDrawn = rounds.map((r) => r.cards[0].drawn);
  const lastDrawn = rounds.map((r) => r.cards[CARDS - 1].drawn);
  console.log('');
  console.log(`Toast cards: ${ROUNDS} rounds, each a fresh program on a fresh profile showing the demo app's main page;`);
  console.log(`${CARDS} message cards per round, shown one after another (each one's page drawn before the next call).`);
  console.log('Latency: from the main page calling QorvaDesktop.alert (qv_alert) to the first contentful paint');
  console.log("of the card's page. The cards share the main page's web process, so both instants are stamped on");
  console.log('one clock (performance.timeOrigin + the entry time), free of the control channel\'s own delays. A');
  console.log('"mapped" window event says nothing about the page, and a page load ends before its first frame.');
  console.log('');
  console.log(
    table([
      ['', 'median', 'p90', 'min', 'max'],
      [`qv_alert reply, all ${all.length} cards (ms)`, fixed(median(reply)), fixed(percentile(reply, 0.9)), fixed(Math.min(...reply)), fixed(Math.max(...reply))],
      [`card drawn, all ${all.length} cards (ms)`, fixed(median(drawn)), fixed(percentile(drawn, 0.9)), fixed(Math.min(...drawn)), fixed(Math.max(...drawn))],
      ['  the first card of a round (ms)', fixed(median(firstDrawn)), '', fixed(Math.min(...firstDrawn)), fixed(Math.max(...firstDrawn))],
      [`  the card shown above ${CARDS - 1} others (ms)`, fixed(median(lastDrawn)), '', fixed(Math.min(...lastDrawn)), fixed(Math.max(...lastDrawn))],
    ]),
  );

  const none = rounds.map((r) => mb(r.none.kb));
  const eight = rounds.map((r) => mb(r.eight.kb));
  const added = rounds.map((r) => mb(r.eight.kb - r.none.kb));
  const fpAdded = rounds.map((r) => (r.none.footprint === null || r.eight.footprint === null ? NaN : mb(r.eight.footprint - r.none.footprint)));
  const kinds = new Map();
  for (const r of rounds) {
    for (const [which, pss] of [['none', r.none], ['eight', r.eight]]) {
      for (const [kind, v] of byKind(pss)) {
        if (!kinds.has(kind)) kinds.set(kind, { none: [], eight: [], n: { none: [], eight: [] } });
        kinds.get(kind)[which].push(mb(v.kb));
        kinds.get(kind).n[which].push(v.n);
      }
    }
  }
  const unsettled = rounds.filter((r) => !r.none.settled || !r.eight.settled).length;
  const met = median(added) <= GOAL_MB;
  console.log('');
  console.log(`Memory: total PSS of the program's process and all its descendants, read a second apart until two reads`);
  console.log(`differ by at most ${SETTLE_SHARE * 100} %; first with no card, then with the ${CARDS} cards shown, in the same program.`);
  console.log('Pss splits shared pages among every process on the machine that maps them, so a round can move with');
  console.log('unrelated WebKit processes coming or going; the resident figure (each physical page of the tree once) does not.');
  console.log('');
  console.log(
    table([
      ['', 'no card', `${CARDS} cards`, 'added'],
      ['total PSS, median (MB)', fixed(median(none)), fixed(median(eight)), fixed(median(added))],
      ['  min / max (MB)', `${fixed(Math.min(...none))} / ${fixed(Math.max(...none))}`, `${fixed(Math.min(...eight))} / ${fixed(Math.max(...eight))}`, `${fixed(Math.min(...added))} / ${fixed(Math.max(...added))}`],
      ['resident, each page counted once, added, median (MB)', '', '', fixed(median(fpAdded))],
      ['  PSS by process, medians:', '', '', ''],
      ...[...kinds].map(([kind, v]) => {
        const count = (ns) => (ns.length && median(ns) > 1 ? ` x${median(ns)}` : ns.length ? '' : ' (none)');
        return [
          `    ${kind} (MB)`,
          v.none.length ? `${fixed(median(v.none))}${count(v.n.none)}` : '-',
          v.eight.length ? `${fixed(median(v.eight))}${count(v.n.eight)}` : '-',
          v.none.length && v.eight.length ? fixed(median(v.eight) - median(v.none)) : '',
        ];
      }),
    ]),
  );
  if (unsettled) console.log(`  (PSS had not settled after ${SETTLE_READS} reads in ${unsettled} rounds; their last read counts)`);
  console.log('');
  console.log(`Goal: ${CARDS} cards add at most ${GOAL_MB} MB PSS in total (one default web process each would add about 460 MB).`);
  console.log(`Added, median of ${ROUNDS} rounds: ${fixed(median(added))} MB. Met: ${met ? 'yes' : 'NO'}.`);
  console.log('');
  console.log(`Processes left running after the rounds: ${ctx.leftovers.length ? ctx.leftovers.join(', ') : 'none'}`);
  console.log(`Load average at the end: ${os.loadavg().map((x) => x.toFixed(2)).join(' ')} (other work on the machine adds noise).`);
}

async function main() {
  if (!BIN || !fs.existsSync(BIN)) {
    console.error(`bench: the program (QORVA_BIN) not found: ${BIN || '(unset)'}`);
    process.exit(1);
  }
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-bench-toasts-'));
  const ctx = { tmp, leftovers: [] };
  try {
    ctx.servers = await startServers({ primaryHost: PRIMARY, secondaryHost: SECONDARY, dir: path.join(tmp, 'servers') });
    // 1280 × 1024 with no panel: eight slots of 120 pixels fit exactly.
    ctx.desktop = await startDesktop({ tmp: path.join(tmp, 'desktop') });
    console.log(`bench: toast cards, ${os.cpus().length} CPUs, load average ${os.loadavg()[0].toFixed(2)}`);
    const rounds = [];
    for (let r = 0; r < ROUNDS; r++) {
      const got = await round(ctx, r);
      rounds.push(got);
      console.log(
        `bench: toasts ${r + 1}/${ROUNDS}: ${fixed(mb(got.none.kb))} MB -> ${fixed(mb(got.eight.kb))} MB, ` +
          `cards drawn in ${got.cards.map((c) => fixed(c.drawn, 0)).join(' ')} ms`,
      );
    }
    report(rounds, ctx);
  } finally {
    await ctx.desktop?.stop();
    await ctx.servers?.close();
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
