// Benchmarks of the desktop program on a private headless desktop, printed side by
// side in one run:
//   1. start-up: exec to the connection page's first network request, against
//      MiniBrowser loading the same page;
//   2. memory: total PSS of each contender's process tree once that page settled;
//   3. command round trip: qv_app_info through the bridge against a bare echo
//      through the same script message handler.
// Contenders alternate (ours, MiniBrowser, ours, ...). It reports; it asserts nothing.
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { performance } from 'node:perf_hooks';
import { setTimeout as delay } from 'node:timers/promises';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { promisify } from 'node:util';
import { startDesktop, waitForNameGone } from '../tests/e2e/support/desktop.mjs';
import { HOOKS, attach } from '../tests/e2e/support/program.mjs';
import { exited, spawnTracked, unlessExits, withTimeout } from '../tests/e2e/support/procs.mjs';
import { startProbeProxy } from './probe-proxy.mjs';
import { footprintKb, processTree, stillRunning, treePss } from './procfs.mjs';
import { clockStep, inFlight, sequential, warmUp } from './roundtrip.mjs';
import { fixed, mb, median, percentile, table } from './figures.mjs';

const execFileP = promisify(execFile);
const HERE = path.dirname(fileURLToPath(import.meta.url));
const ROOT = path.dirname(HERE);

const BIN = process.env.QORVA_BIN ?? '';
const MINIBROWSER =
  process.env.QORVA_BENCH_MINIBROWSER ?? '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
const PAGE = process.env.QORVA_BENCH_PAGE ?? path.join(path.dirname(BIN), 'src/generated/web/index.html');
const LOGO = process.env.QORVA_BENCH_LOGO ?? path.join(ROOT, 'web/logo.png');
const RUNS = Number(process.env.QORVA_BENCH_RUNS ?? 15);

const LOAD_MS = 30000;
const STOP_MS = 10000;
// PSS counts as settled once two reads a second apart differ by at most this share.
const SETTLE_SHARE = 0.01;
const SETTLE_READS = 15;
// Sequential calls: rounds x groups per round, each group spanning about
// `groupClockSteps` steps of the page's clock; then rounds of calls all in flight.
const RT = { warmUp: 1000, rounds: 40, groupsPerRound: 3, groupClockSteps: 100, inFlight: 10000, flightRounds: 7 };
const GOALS = { startup: 0.9, pss: 1.0, p50: 1.25 };

const OURS = 'qorva-messenger';
const MINI = 'MiniBrowser';

// ---- figures ----


// Resolves true once `promise` settles, or false after `ms`.
function within(promise, ms) {
  let timer;
  const late = new Promise((resolve) => {
    timer = setTimeout(resolve, ms, false);
  });
  return Promise.race([promise.then(() => true), late]).finally(() => clearTimeout(timer));
}

// ---- launches ----

function primaryHost(html) {
  const m = /const SERVERS = \["https:\/\/([^"]+)"/.exec(html);
  if (!m) throw new Error(`no server list in ${PAGE}`);
  return m[1];
}

// Fresh profile, cache, config and runtime folders: nothing carries over between runs
// (and the single-instance lock of one run never meets another's).
function freshEnv(desktop, dir) {
  const env = { ...desktop.env };
  for (const [key, sub] of [
    ['HOME', 'home'],
    ['XDG_DATA_HOME', 'data'],
    ['XDG_CONFIG_HOME', 'config'],
    ['XDG_CACHE_HOME', 'cache'],
    ['XDG_RUNTIME_DIR', 'runtime'],
  ]) {
    env[key] = path.join(dir, sub);
    fs.mkdirSync(env[key], { recursive: true, mode: 0o700 });
  }
  return env;
}

class Launch {
  constructor(kind, child, t0, proxy) {
    this.kind = kind;
    this.child = child;
    this.t0 = t0;
    this.proxy = proxy;
    this.seen = new Map(); // every process of the tree met, by pid and start time
    // The WebKit children inherit the error pipe, so it closes once all of them are gone.
    this.closed = new Promise((resolve) => child.once('close', resolve));
  }

  note(procs) {
    for (const p of procs) this.seen.set(`${p.pid}:${p.start}`, p);
  }

  // Ms from exec to the page's first request for the primary host.
  async loaded() {
    const at = await unlessExits(
      this.child,
      withTimeout(this.proxy.seen, LOAD_MS, `waiting for ${this.kind} to request its page's first resource`),
      'its page made its first request',
    );
    return at - this.t0;
  }

  // Reads the tree's PSS a second apart until it stops changing (bounded).
  async settledPss() {
    let prev = null;
    for (let read = 1; read <= SETTLE_READS; read++) {
      const now = treePss(this.child.pid);
      this.note(now.procs);
      if (!now.procs.length) throw new Error(`${this.kind} exited while its memory was read\n${this.child.tail()}`);
      const sameTree = prev && prev.procs.map((p) => p.pid).join() === now.procs.map((p) => p.pid).join();
      if (sameTree && Math.abs(now.kb - prev.kb) <= SETTLE_SHARE * prev.kb) return { ...now, settled: true, reads: read };
      prev = now;
      if (read < SETTLE_READS) await delay(1000);
    }
    return { ...prev, settled: false, reads: SETTLE_READS };
  }

  // Ends the run as a session end would (SIGTERM to the UI process, whose WebKit
  // children follow it); the group is killed only if that does not work. Returns
  // the processes still running afterwards (none expected).
  async stop() {
    this.note(processTree(this.child.pid));
    if (!exited(this.child)) {
      try {
        process.kill(this.child.pid, 'SIGTERM');
      } catch {
        // Already gone.
      }
    }
    if (!(await within(this.closed, STOP_MS))) {
      try {
        process.kill(-this.child.pid, 'SIGKILL');
      } catch {
        // The group is empty.
      }
      await within(this.closed, STOP_MS);
    }
    await this.proxy.close();
    const left = [...this.seen.values()].filter(stillRunning);
    for (const p of left) {
      try {
        process.kill(p.pid, 'SIGKILL');
      } catch {
        // Went away meanwhile.
      }
    }
    return left;
  }
}

async function launch(ctx, kind, name) {
  const probe = await startProbeProxy(ctx.host);
  const env = freshEnv(ctx.desktop, path.join(ctx.tmp, 'runs', name));
  let command;
  let args;
  if (kind === OURS) {
    // Shown, not --minimized: MiniBrowser shows its window too.
    command = BIN;
    args = [];
    env.QORVA_TEST_PROXY = probe.url;
  } else {
    command = MINIBROWSER;
    args = [`--proxy=${probe.url}`, ctx.pageUrl];
  }
  const t0 = performance.now();
  const child = spawnTracked(kind, command, args, { env, stdio: ['ignore', 'ignore', 'pipe'] });
  const run = new Launch(kind, child, t0, probe);
  ctx.launches.push(run);
  return run;
}

// The client size of the managed window of `pid`.
async function windowSize(desktop, pid) {
  const mine = (await desktop.clientWindows()).filter((w) => w.pid === pid);
  if (mine.length !== 1) return null;
  const { stdout } = await execFileP('xdotool', ['getwindowgeometry', mine[0].id], {
    env: desktop.env,
    timeout: 10000,
  });
  const m = /Geometry:\s*(\d+)x(\d+)/.exec(stdout);
  return m ? `${m[1]}x${m[2]}` : null;
}

// One start-up and memory sample: exec to the load mark, then PSS once settled.
async function startupRun(ctx, kind, name) {
  const run = await launch(ctx, kind, name);
  try {
    const ms = await run.loaded();
    const pss = await run.settledPss();
    const footprint = footprintKb(pss.procs.map((p) => p.pid));
    const size = await windowSize(ctx.desktop, run.child.pid);
    return { ms, pss, footprint, size };
  } finally {
    const left = await run.stop();
    ctx.leftovers.push(...left.map((p) => `${p.name ?? p.comm} (${p.pid}) of ${name}`));
  }
}

// Median PSS per kind of process over the runs ("WebKitWebProcess x2" when a
// contender runs two of a kind).
function pssByKind(samples) {
  const kinds = new Map();
  for (const s of samples) {
    const here = new Map();
    s.pss.procs.forEach((p, i) => {
      const kind = i === 0 ? 'UI process' : p.name;
      const k = here.get(kind) ?? { kb: 0, n: 0 };
      here.set(kind, { kb: k.kb + p.kb, n: k.n + 1 });
    });
    for (const [kind, v] of here) {
      if (!kinds.has(kind)) kinds.set(kind, { kb: [], n: v.n });
      kinds.get(kind).kb.push(v.kb);
    }
  }
  return new Map([...kinds].map(([kind, v]) => [v.n > 1 ? `${kind} x${v.n}` : kind, median(v.kb)]));
}

// ---- round trip ----

// The bridge, the same call posted straight to the handler, a refused call posted
// the same way, and the bare echo.
const RT_PATHS = ['bridge', 'direct', 'refused', 'echo'];

async function roundTrip(ctx) {
  // The last start-up run's program must have let go of the control channel's name.
  await waitForNameGone(ctx.desktop.bus, HOOKS.name, STOP_MS);
  const run = await launch(ctx, OURS, 'roundtrip');
  const out = Object.fromEntries(RT_PATHS.map((p) => [p, { groups: [], flight: [] }]));
  try {
    const program = await attach(ctx.desktop, run.child);
    await run.loaded();
    await program.evalIn(
      'main',
      `if (document.readyState !== "complete") await new Promise((r) => addEventListener("load", r, { once: true }));
       return true;`,
    );
    const long = 120000;
    out.clockStep = await clockStep(program);
    for (const p of RT_PATHS) await warmUp(program, p, RT.warmUp, long);
    // performance.now() is coarsened (1 ms in WebKit), far coarser than one call:
    // time groups of sequential calls that span many clock steps instead, the same
    // size for every contender, sized by the warmed-up echo.
    const echoMs = (await warmUp(program, 'echo', RT.warmUp, long)) / RT.warmUp;
    out.groupSize =
      out.clockStep <= 0.02
        ? 1
        : Math.max(1, Math.ceil((RT.groupClockSteps * out.clockStep) / Math.max(echoMs, 1e-3)));
    for (let r = 0; r < RT.rounds; r++) {
      for (const p of RT_PATHS) {
        out[p].groups.push(...(await sequential(program, p, RT.groupsPerRound, out.groupSize, long)));
      }
    }
    for (let r = 0; r < RT.flightRounds; r++) {
      for (const p of RT_PATHS) out[p].flight.push(await inFlight(program, p, RT.inFlight, long));
    }
    return out;
  } finally {
    const left = await run.stop();
    ctx.leftovers.push(...left.map((p) => `${p.name ?? p.comm} (${p.pid}) of the round-trip run`));
  }
}

// ---- report ----

const verdict = (ratio, goal) => (Number.isFinite(ratio) ? (ratio <= goal ? 'yes' : 'NO') : 'n/a');

async function webkitVersion(desktop) {
  try {
    const { stdout } = await execFileP(MINIBROWSER, ['--version'], { env: desktop.env, timeout: 10000 });
    return stdout.trim();
  } catch {
    return 'WebKitGTK (version unknown)';
  }
}

async function main() {
  for (const [what, file] of [
    ['the program (QORVA_BIN)', BIN],
    ['MiniBrowser', MINIBROWSER],
    ['the connection page', PAGE],
    ['the logo', LOGO],
  ]) {
    if (!file || !fs.existsSync(file)) {
      console.error(`bench: ${what} not found: ${file || '(unset)'}`);
      process.exit(1);
    }
  }
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-bench-'));
  const ctx = { tmp, launches: [], leftovers: [] };
  let desktop;
  try {
    // MiniBrowser gets the very page the program serves, from a file:// URL.
    const html = fs.readFileSync(PAGE, 'utf8');
    ctx.host = primaryHost(html);
    const pageDir = path.join(tmp, 'page');
    fs.mkdirSync(pageDir);
    fs.writeFileSync(path.join(pageDir, 'index.html'), html);
    fs.copyFileSync(LOGO, path.join(pageDir, 'logo.png'));
    ctx.pageUrl = pathToFileURL(path.join(pageDir, 'index.html')).href;

    desktop = await startDesktop({ tmp: path.join(tmp, 'desktop') });
    ctx.desktop = desktop;
    const version = await webkitVersion(desktop);
    console.log(`bench: ${version}, ${os.cpus().length} CPUs, load average ${os.loadavg()[0].toFixed(2)}`);

    // One discarded launch each, so that neither pays for a cold page cache.
    console.log('bench: warm-up launches');
    await startupRun(ctx, OURS, 'warm-ours');
    await startupRun(ctx, MINI, 'warm-mini');

    const samples = { [OURS]: [], [MINI]: [] };
    for (let i = 0; i < RUNS; i++) {
      for (const kind of [OURS, MINI]) {
        const s = await startupRun(ctx, kind, `${kind}-${i}`);
        samples[kind].push(s);
        console.log(`bench: start-up ${i + 1}/${RUNS} ${kind.padEnd(15)} ${fixed(s.ms)} ms, ${fixed(mb(s.pss.kb))} MB`);
      }
    }

    console.log('bench: command round trip');
    const rt = await roundTrip(ctx);
    report(ctx, samples, rt);
  } finally {
    for (const run of ctx.launches) if (!exited(run.child)) await run.stop();
    if (desktop) await desktop.stop();
    fs.rmSync(tmp, { recursive: true, force: true });
  }
}

function report(ctx, samples, rt) {
  const fig = (kind) => {
    const xs = samples[kind];
    const ms = xs.map((s) => s.ms);
    const pss = xs.map((s) => mb(s.pss.kb));
    return {
      ms,
      med: median(ms),
      pss,
      pssMed: median(pss),
      footprint: xs.map((s) => (s.footprint === null ? NaN : mb(s.footprint))),
      unsettled: xs.filter((s) => !s.pss.settled).length,
      byKind: pssByKind(xs),
      sizes: [...new Set(xs.map((s) => s.size ?? 'n/a'))].join(', '),
    };
  };
  const a = fig(OURS);
  const b = fig(MINI);
  const rStart = a.med / b.med;
  const rPss = a.pssMed / b.pssMed;
  // Runs of one pair are seconds apart, so they mostly meet the same outside sharers.
  const pairRatio = median(a.pss.map((x, i) => x / b.pss[i]));
  const fpA = median(a.footprint);
  const fpB = median(b.footprint);
  const range = (xs, d = 1) => `${fixed(Math.min(...xs), d)} / ${fixed(Math.max(...xs), d)}`;

  console.log('');
  console.log(`Start-up and memory: ${RUNS} runs each, alternating ${OURS}, ${MINI}, ${OURS}, ... after one discarded`);
  console.log('warm-up launch each. Both windows shown (no --minimized). Every run has fresh HOME and XDG');
  console.log('data/cache/config/runtime folders (cold profile, caches and shader cache for both).');
  console.log(`Load mark, the same for both: the connection page's first request (its probe of ${ctx.host}),`);
  console.log('seen as the CONNECT at a loopback proxy that then refuses it. PSS: sum over the launched process');
  console.log(`and all its descendants, read a second apart until two reads differ by at most ${SETTLE_SHARE * 100} %.`);
  console.log('Pss splits shared library pages among every process on the machine that maps them, so it also moves');
  console.log('with unrelated WebKit processes; the resident figure (each physical page of the tree once, from');
  console.log('/proc/PID/pagemap, read at the same moment) does not.');
  console.log('');
  const kindRows = [...new Set([...a.byKind.keys(), ...b.byKind.keys()])].map((k) => [
    `    ${k} (MB)`,
    a.byKind.has(k) ? fixed(mb(a.byKind.get(k))) : '-',
    b.byKind.has(k) ? fixed(mb(b.byKind.get(k))) : '-',
    '',
    '',
    '',
  ]);
  console.log(
    table([
      ['', OURS, MINI, 'ratio', 'goal', 'met'],
      ['start-up to load mark, median (ms)', fixed(a.med), fixed(b.med), fixed(rStart, 3), `<= ${GOALS.startup.toFixed(2)}`, verdict(rStart, GOALS.startup)],
      ['  min / max (ms)', range(a.ms), range(b.ms), '', '', ''],
      ['total PSS once settled, median (MB)', fixed(a.pssMed), fixed(b.pssMed), fixed(rPss, 3), `<= ${GOALS.pss.toFixed(2)}`, verdict(rPss, GOALS.pss)],
      ['  min / max (MB)', range(a.pss), range(b.pss), '', '', ''],
      ['  median of the ratios of each pair of runs', '', '', fixed(pairRatio, 3), '', ''],
      ['resident, each page counted once, median (MB)', fixed(fpA), fixed(fpB), fixed(fpA / fpB, 3), '', ''],
      ['  PSS by process, medians:', '', '', '', '', ''],
      ...kindRows,
      ['  window client size', a.sizes, b.sizes, '', '', ''],
    ]),
  );
  if (a.unsettled || b.unsettled) {
    console.log(`  (PSS had not settled after ${SETTLE_READS} reads in ${a.unsettled} + ${b.unsettled} runs; their last read counts)`);
  }

  const fig2 = (p) => ({
    p50: median(rt[p].groups),
    p99: percentile(rt[p].groups, 0.99),
    rate: median(rt[p].flight.map((ms) => RT.inFlight / (ms / 1000))),
  });
  const [bridge, direct, refused, echo] = RT_PATHS.map(fig2);
  const rP50 = bridge.p50 / echo.p50;
  const grouped = rt.groupSize > 1;
  const unit = grouped ? ' per call, groups' : '';
  console.log('');
  console.log(`Command round trip in the main window, on its connection page: ${rt.bridge.groups.length} x ${rt.groupSize} sequential`);
  console.log(`calls and ${rt.bridge.flight.length} x ${RT.inFlight} calls in flight each, the contenders alternating, after ${RT.warmUp} warm-up calls each.`);
  console.log('bridge: window.__QV_SHELL__.commands.invoke("qv_app_info") from the page world; direct: the same call');
  console.log('posted straight to the handler from the shell world (no page relay); refused: a command the access');
  console.log('rules refuse, posted the same way (decoding and checks, no handler); echo: "echo:" + the text of the');
  console.log('direct call, answered unchanged by the same handler.');
  if (grouped) {
    console.log(`performance.now() moves in steps of ${fixed(rt.clockStep, 3)} ms there, too coarse for one call: each sample is the`);
    console.log(`mean of a group of ${rt.groupSize} sequential calls (about ${RT.groupClockSteps} clock steps), so p50/p99 are over group means.`);
  }
  console.log('');
  console.log(
    table([
      ['', 'bridge', 'direct', 'refused', 'echo', 'bridge/echo', 'goal', 'met'],
      [`p50 latency${unit} (ms)`, ...[bridge, direct, refused, echo].map((f) => fixed(f.p50, 4)), fixed(rP50, 3), `<= ${GOALS.p50.toFixed(2)}`, verdict(rP50, GOALS.p50)],
      [`p99 latency${unit} (ms)`, ...[bridge, direct, refused, echo].map((f) => fixed(f.p99, 4)), fixed(bridge.p99 / echo.p99, 3), '', ''],
      [`calls/s, ${RT.inFlight} in flight, median`, ...[bridge, direct, refused, echo].map((f) => fixed(f.rate, 0)), fixed(bridge.rate / echo.rate, 3), '', ''],
    ]),
  );
  console.log('');
  console.log(`Processes left running after the runs: ${ctx.leftovers.length ? ctx.leftovers.join(', ') : 'none'}`);
  console.log(`Load average at the end: ${os.loadavg().map((x) => x.toFixed(2)).join(' ')} (other work on the machine adds noise).`);
}

main().then(
  () => process.exit(0),
  (e) => {
    console.error(`bench: ${e.stack ?? e}`);
    process.exit(1);
  },
);
