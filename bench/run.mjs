// Benchmarks of the desktop program against MiniBrowser on a private headless desktop,
// both loading the demo web application from its loopback servers through the same
// proxy, printed side by side in one run:
//   1. start-up as a user waits for it: from exec to the request for the web
//      application's page, and to that page's first contentful paint (the program
//      goes through its connection page, MiniBrowser opens the page's address);
//   2. memory: total PSS of each contender's process tree on that page once settled,
//      and its resident memory with each physical page counted once;
//   3. command round trip: qv_app_info through the bridge against a bare echo
//      through the same script message handler, in turns.
// The order of the contenders changes every pair; the machine's load is printed with
// every figure. QORVA_BENCH_RUNS sets the pairs, QORVA_BENCH_BUSY=N adds N busy
// loops for the whole run. It reports; it asserts nothing.
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { performance } from 'node:perf_hooks';
import { setTimeout as delay } from 'node:timers/promises';
import { promisify } from 'node:util';
import { startServers } from '../demo/servers.mjs';
import { startDesktop, waitForNameGone } from '../tests/e2e/support/desktop.mjs';
import { CONNECTION_PAGE, HOOKS, attach, launch as launchProgram, programConfig } from '../tests/e2e/support/program.mjs';
import { exited, spawnTracked, unlessExits, withTimeout } from '../tests/e2e/support/procs.mjs';
import { describeLoad, loadMeter, startBusyLoad } from './machine-load.mjs';
import { watchStart } from './marks.mjs';
import { footprintKb, processTree, stillRunning, treePss, treeTicks } from './procfs.mjs';
import { PATHS, clockStep, install, rounds } from './roundtrip.mjs';
import { fixed, mb, median, percentile, table } from './figures.mjs';
import { sizeWindowsOf } from './window-rule.mjs';

const execFileP = promisify(execFile);

const { bin: BIN, primary: PRIMARY, secondary: SECONDARY } = programConfig();
const MINIBROWSER =
  process.env.QORVA_BENCH_MINIBROWSER ?? '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
const RUNS = Number(process.env.QORVA_BENCH_RUNS ?? 15);
const BUSY = Number(process.env.QORVA_BENCH_BUSY ?? 0);

// MiniBrowser's toolbar will not let its window be narrower than about 447 pixels, so
// both windows get this client size from the window manager (the program's own, on a
// fresh profile, is 440 x 760).
const WINDOW = { width: 480, height: 760 };
const WM_CLASSES = { ours: 'Qorva-messenger', mini: 'MiniBrowser' };

const LOAD_MS = 30000;
const STOP_MS = 10000;
// PSS counts as settled once two reads a second apart differ by at most this share.
const SETTLE_SHARE = 0.01;
const SETTLE_READS = 15;
// Round trip: warm-up calls per path; rounds of sequential groups, each group
// spanning about `groupClockSteps` steps of the page's clock; then rounds of calls
// all in flight.
const RT = { warmUp: 1000, rounds: 40, groupClockSteps: 100, inFlight: 5000, flightRounds: 5 };
const GOALS = { page: 1.0, pss: 0.95, p50: 1.25 };

const OURS = 'qorva-messenger';
const MINI = 'MiniBrowser';

// Resolves true once `promise` settles, or false after `ms`.
function within(promise, ms) {
  let timer;
  const late = new Promise((resolve) => {
    timer = setTimeout(resolve, ms, false);
  });
  return Promise.race([promise.then(() => true), late]).finally(() => clearTimeout(timer));
}

// ---- launches ----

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
  constructor(kind, child, t0, watch) {
    this.kind = kind;
    this.child = child;
    this.t0 = t0;
    this.watch = watch;
    this.seen = new Map(); // every process of the tree met, by pid and start time
    // The WebKit children inherit the error pipe, so it closes once all of them are gone.
    this.closed = new Promise((resolve) => child.once('close', resolve));
  }

  note(procs) {
    for (const p of procs) this.seen.set(`${p.pid}:${p.start}`, p);
  }

  // The marks, in ms from exec, once the web application's page has painted.
  async painted() {
    const m = await unlessExits(
      this.child,
      withTimeout(this.watch.painted, LOAD_MS, `waiting for ${this.kind} to paint the web application's page`),
      'its page painted',
    );
    const since = (at) => (at === null ? NaN : at - this.t0);
    return { probe: since(m.probe), page: since(m.page), paint: since(m.paint), viewport: m.viewport };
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
    this.watch.stop();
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

// The program reaches the servers through the demo's proxy, trusting the demo's
// certificate for the two server hosts (its test build's QORVA_TEST_PROXY and
// QORVA_TEST_CERT), and starts at its connection page as for a user. MiniBrowser gets
// the same proxy and opens the primary server's page; it takes no certificate to
// trust, so it ignores TLS errors instead. Both make the same TLS handshake with
// the same server; only what the engine does with the verdict differs.
async function launch(ctx, kind, name) {
  const watch = watchStart(ctx.servers, PRIMARY);
  const env = freshEnv(ctx.desktop, path.join(ctx.tmp, 'runs', name));
  let command;
  let args;
  if (kind === OURS) {
    // Shown, not --minimized: MiniBrowser shows its window too.
    command = BIN;
    args = [];
    env.QORVA_TEST_PROXY = ctx.servers.proxyUrl;
    env.QORVA_TEST_CERT = ctx.servers.certPath;
  } else {
    command = MINIBROWSER;
    args = [`--proxy=${ctx.servers.proxyUrl}`, '--ignore-tls-errors', `https://${PRIMARY}/`];
  }
  const t0 = performance.now();
  const child = spawnTracked(kind, command, args, { env, stdio: ['ignore', 'ignore', 'pipe'] });
  const run = new Launch(kind, child, t0, watch);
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

// One start-up and memory sample: exec to the page's paint, then PSS once settled.
async function startupRun(ctx, kind, name) {
  const meter = loadMeter();
  const run = await launch(ctx, kind, name);
  try {
    const marks = await run.painted();
    const pss = await run.settledPss();
    const footprint = footprintKb(pss.procs.map((p) => p.pid));
    const size = await windowSize(ctx.desktop, run.child.pid);
    const load = meter.end(treeTicks([...run.seen.values()]));
    return { ...marks, pss, footprint, size, load };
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

// The round trip on the page the main window shows now, once that page is complete.
async function measureRoundTrip(program) {
  const long = 300000;
  await install(program);
  const out = { clockStep: await clockStep(program) };
  const meter = loadMeter();
  const before = treeTicks(processTree(program.pid));
  const warm = await rounds(program, { rounds: 1, kind: 'seq', n: RT.warmUp }, long);
  // performance.now() is coarsened (1 ms in WebKit), far coarser than one call:
  // time groups of sequential calls that span many clock steps instead, the same
  // size for every path, sized by the warmed-up echo.
  const echoMs = warm.echo[0] / RT.warmUp;
  out.groupSize =
    out.clockStep <= 0.02 ? 1 : Math.max(1, Math.ceil((RT.groupClockSteps * out.clockStep) / Math.max(echoMs, 1e-3)));
  out.seq = await rounds(program, { rounds: RT.rounds, kind: 'seq', n: out.groupSize }, long);
  out.flight = await rounds(program, { rounds: RT.flightRounds, kind: 'flight', n: RT.inFlight }, long);
  out.load = meter.end(treeTicks(processTree(program.pid)) - before);
  return out;
}

// One program, measured first on its connection page (both servers down, so that
// it stays there: it would leave for a server it reaches, and a document left drops
// what was running in it), then on the web application's page once they are up.
async function roundTrip(ctx) {
  // The last start-up run's program must have let go of the control channel's name.
  await waitForNameGone(ctx.desktop.bus, HOOKS.name, STOP_MS);
  for (const host of [PRIMARY, SECONDARY]) ctx.servers.setUp(host, false);
  const watch = watchStart(ctx.servers, PRIMARY);
  const dirs = freshEnv(ctx.desktop, path.join(ctx.tmp, 'runs', 'roundtrip'));
  const t0 = performance.now();
  // The test support's launch: it listens to the control channel's signals first.
  const child = await launchProgram(ctx.desktop, ctx.servers, { env: dirs });
  const run = new Launch(OURS, child, t0, watch);
  ctx.launches.push(run);
  const out = {};
  try {
    const program = await attach(ctx.desktop, child);
    await program.waitForPageLoaded('main', CONNECTION_PAGE, { ms: LOAD_MS });
    await program.evalIn(
      'main',
      `const offline = document.getElementById("offline");
       if (offline.hidden) {
         await new Promise((resolve) => new MutationObserver((_, o) => {
           if (!offline.hidden) { o.disconnect(); resolve(); }
         }).observe(offline, { attributes: true }));
       }
       return true;`,
      LOAD_MS,
    );
    out.connection = await measureRoundTrip(program);

    for (const host of [PRIMARY, SECONDARY]) ctx.servers.setUp(host, true);
    const since = program.mark();
    await program.evalIn('main', 'document.getElementById("retry").click(); return true;');
    await run.painted();
    await program.waitForPageLoaded('main', `https://${PRIMARY}/`, { since, ms: LOAD_MS });
    await program.evalIn(
      'main',
      'if (document.readyState !== "complete") await new Promise((r) => addEventListener("load", r, { once: true })); return true;',
    );
    out.app = await measureRoundTrip(program);
    return out;
  } finally {
    for (const host of [PRIMARY, SECONDARY]) ctx.servers.setUp(host, true);
    const left = await run.stop();
    ctx.leftovers.push(...left.map((p) => `${p.name ?? p.comm} (${p.pid}) of the round-trip run`));
  }
}

// ---- report ----

const verdict = (ratio, goal) => (Number.isFinite(ratio) ? (ratio <= goal ? 'yes' : 'NO') : 'n/a');
const pct = (x) => (Number.isFinite(x) ? `${Math.round(100 * x)} %` : 'n/a');

async function webkitVersion(desktop) {
  try {
    const { stdout } = await execFileP(MINIBROWSER, ['--version'], { env: desktop.env, timeout: 10000 });
    return stdout.trim();
  } catch {
    return 'WebKitGTK (version unknown)';
  }
}

function describeRun(s) {
  const probe = Number.isFinite(s.probe) ? `probe ${fixed(s.probe, 0)}, ` : '';
  return (
    `${probe}page ${fixed(s.page, 0)}, paint ${fixed(s.paint, 0)} ms; PSS ${fixed(mb(s.pss.kb))} MB, ` +
    `each page once ${fixed(mb(s.footprint ?? NaN))} MB; ${describeLoad(s.load)}`
  );
}

async function main() {
  for (const [what, file] of [
    ['the program (QORVA_BIN)', BIN],
    ['MiniBrowser', MINIBROWSER],
  ]) {
    if (!file || !fs.existsSync(file)) {
      console.error(`bench: ${what} not found: ${file || '(unset)'}`);
      process.exit(1);
    }
  }
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-bench-'));
  const ctx = { tmp, launches: [], leftovers: [] };
  let desktop;
  let busy;
  const began = performance.now();
  try {
    ctx.servers = await startServers({
      primaryHost: PRIMARY,
      secondaryHost: SECONDARY,
      dir: path.join(tmp, 'servers'),
      paintBeacon: true,
    });
    desktop = await startDesktop({ tmp: path.join(tmp, 'desktop') });
    ctx.desktop = desktop;
    await sizeWindowsOf(desktop, Object.values(WM_CLASSES), WINDOW.width, WINDOW.height);
    const version = await webkitVersion(desktop);
    if (BUSY > 0) busy = startBusyLoad(BUSY);
    console.log(
      `bench: ${version}, ${os.cpus().length} CPUs, load average ${os.loadavg()[0].toFixed(2)}` +
        `${busy ? `, ${BUSY} busy loops running (QORVA_BENCH_BUSY)` : ''}`,
    );
    const whole = loadMeter();

    // One discarded launch each, so that neither pays for a cold page cache.
    console.log('bench: warm-up launches');
    await startupRun(ctx, OURS, 'warm-ours');
    await startupRun(ctx, MINI, 'warm-mini');

    const samples = { [OURS]: [], [MINI]: [] };
    for (let i = 0; i < RUNS; i++) {
      for (const kind of i % 2 ? [MINI, OURS] : [OURS, MINI]) {
        const s = await startupRun(ctx, kind, `${kind}-${i}`);
        samples[kind].push(s);
        console.log(`bench: pair ${i + 1}/${RUNS} ${kind.padEnd(15)} ${describeRun(s)}`);
      }
    }

    console.log('bench: command round trip');
    const rt = await roundTrip(ctx);
    report(samples, rt, { whole: whole.end(), seconds: (performance.now() - began) / 1000, leftovers: ctx.leftovers });
  } finally {
    for (const run of ctx.launches) if (!exited(run.child)) await run.stop();
    await busy?.stop();
    if (desktop) await desktop.stop();
    await ctx.servers?.close();
    fs.rmSync(tmp, { recursive: true, force: true });
  }
}

function report(samples, rt, { whole, seconds, leftovers }) {
  const range = (xs, d = 1) => `${fixed(Math.min(...xs), d)} / ${fixed(Math.max(...xs), d)}`;
  const fig = (kind) => {
    const xs = samples[kind];
    const of = (f) => xs.map(f);
    return {
      probe: of((s) => s.probe),
      page: of((s) => s.page),
      paint: of((s) => s.paint),
      pss: of((s) => mb(s.pss.kb)),
      footprint: of((s) => (s.footprint === null ? NaN : mb(s.footprint))),
      busy: of((s) => s.load.busy),
      own: of((s) => s.load.own),
      unsettled: xs.filter((s) => !s.pss.settled).length,
      byKind: pssByKind(xs),
      sizes: [...new Set(of((s) => s.size ?? 'n/a'))].join(', '),
      viewports: [...new Set(of((s) => s.viewport ?? 'n/a'))].join(', '),
    };
  };
  const a = fig(OURS);
  const b = fig(MINI);
  const ratio = (key) => median(a[key]) / median(b[key]);
  // Runs of one pair are seconds apart, so they mostly meet the same load and the
  // same outside sharers of the libraries.
  const pairRatio = (key) => median(a[key].map((x, i) => x / b[key][i]));
  const row = (label, key, d, goal) => {
    const r = ratio(key);
    return [
      label,
      fixed(median(a[key]), d),
      b[key].every(Number.isNaN) ? '-' : fixed(median(b[key]), d),
      fixed(r, 3),
      fixed(pairRatio(key), 3),
      goal === undefined ? '' : `<= ${goal.toFixed(2)}`,
      goal === undefined ? '' : verdict(r, goal),
    ];
  };
  const spread = (key, d) => [
    '  min / max',
    range(a[key], d),
    b[key].every(Number.isNaN) ? '-' : range(b[key], d),
    '',
    '',
    '',
    '',
  ];

  console.log('');
  console.log(`Start-up and memory: ${RUNS} pairs of runs after one discarded warm-up launch each; ${OURS} first in`);
  console.log(`pairs 1, 3, 5, ..., ${MINI} first in 2, 4, .... Both load the demo web application from its loopback servers`);
  console.log(`through the same proxy, both windows shown at a client size of ${WINDOW.width} x ${WINDOW.height} (the window manager`);
  console.log('sizes them). Every run has fresh HOME and XDG data/cache/config/runtime folders (cold profile and caches).');
  console.log(`${OURS} starts at its connection page, which probes ${PRIMARY} and leaves for its page;`);
  console.log(`${MINI} opens https://${PRIMARY}/ (ignoring TLS errors: it takes no certificate to trust).`);
  console.log('Marks, in ms from exec, as the servers see them: the probe; the request for the web application\'s page');
  console.log('(its GET /, the start-up goal); its first contentful paint, reported by the page itself. PSS: sum over');
  console.log(`the launched process and its descendants once the page painted, read a second apart until two reads differ`);
  console.log(`by at most ${SETTLE_SHARE * 100} %. Pss splits shared library pages among every process on the machine that maps them, so it`);
  console.log('also moves with unrelated WebKit processes; "each page once" (every physical page of the tree once, from');
  console.log('/proc/PID/pagemap, read at the same moment) does not. "busy": share of all CPUs busy during the runs');
  console.log('(/proc/stat), "own" the contender\'s share of it.');
  console.log('');
  const kindRows = [...new Set([...a.byKind.keys(), ...b.byKind.keys()])].map((k) => [
    `    ${k} (MB)`,
    a.byKind.has(k) ? fixed(mb(a.byKind.get(k))) : '-',
    b.byKind.has(k) ? fixed(mb(b.byKind.get(k))) : '-',
    '',
    '',
    '',
    '',
  ]);
  console.log(
    table([
      ['', OURS, MINI, 'ratio', 'pairs', 'goal', 'met'],
      ["connection page's probe, median (ms)", fixed(median(a.probe), 0), '-', '', '', '', ''],
      spread('probe', 0),
      row("request for the web application's page (ms)", 'page', 0, GOALS.page),
      spread('page', 0),
      row('its first contentful paint, median (ms)', 'paint', 0),
      spread('paint', 0),
      row('total PSS once settled, median (MB)', 'pss', 1, GOALS.pss),
      spread('pss', 1),
      row('each page once, median (MB)', 'footprint', 1),
      spread('footprint', 1),
      ['  PSS by process, medians:', '', '', '', '', '', ''],
      ...kindRows,
      ['machine busy during the runs, median', pct(median(a.busy)), pct(median(b.busy)), '', '', '', ''],
      ['  min / max', `${pct(Math.min(...a.busy))} / ${pct(Math.max(...a.busy))}`, `${pct(Math.min(...b.busy))} / ${pct(Math.max(...b.busy))}`, '', '', '', ''],
      ['  of it the contender, median', pct(median(a.own)), pct(median(b.own)), '', '', '', ''],
      ['window client size', a.sizes, b.sizes, '', '', '', ''],
      ['page viewport', a.viewports, b.viewports, '', '', '', ''],
    ]),
  );
  console.log('("ratio": of the medians; "pairs": median of the ratios within each pair of runs.)');
  if (a.unsettled || b.unsettled) {
    console.log(`(PSS had not settled after ${SETTLE_READS} reads in ${a.unsettled} + ${b.unsettled} runs; their last read counts)`);
  }

  const c = rt.connection;
  console.log('');
  console.log(`Command round trip in the main window: ${RT.rounds} rounds of one group of sequential calls per path, then`);
  console.log(`${RT.flightRounds} rounds of ${RT.inFlight} calls in flight per path, the paths in turn (bridge, echo, direct, refused;`);
  console.log(`reversed every other round), after ${RT.warmUp} warm-up calls each; on the connection page (servers down, so that`);
  console.log('it stays), then on the web application\'s page. bridge: window.__QV_SHELL__.commands.invoke("qv_app_info")');
  console.log('from the page world; direct: the same call posted straight to the handler from the shell world (no page');
  console.log('relay); refused: a command the access rules refuse, posted the same way (decoding and checks, no handler);');
  console.log('echo: "echo:" + the text of the direct call, answered unchanged by the same handler.');
  console.log(`performance.now() moves in steps of ${fixed(c.clockStep, 3)} ms there, too coarse for one call: a sample is the mean of`);
  console.log(`a group (about ${RT.groupClockSteps} clock steps, ${c.groupSize} calls on the connection page). The goal's ratio is the median over`);
  console.log('rounds of bridge / echo within a round, whose groups met the same load.');
  for (const [title, r] of [
    ['connection page (qorva://localhost/index.html)', rt.connection],
    [`web application's page (https://${PRIMARY}/)`, rt.app],
  ]) {
    const perCall = (p) => r.seq[p].map((ms) => ms / r.groupSize);
    const figs = PATHS.map((p) => ({
      p50: median(perCall(p)),
      p99: percentile(perCall(p), 0.99),
      rate: median(r.flight[p].map((ms) => RT.inFlight / (ms / 1000))),
    }));
    const [bridge, , , echo] = figs;
    const roundRatios = r.seq.bridge.map((ms, i) => ms / r.seq.echo[i]);
    const rP50 = median(roundRatios);
    console.log('');
    console.log(`On the ${title}, groups of ${r.groupSize}; machine ${describeLoad(r.load)}:`);
    console.log(
      table([
        ['', ...PATHS, 'bridge/echo', 'goal', 'met'],
        ['p50 latency per call (ms)', ...figs.map((f) => fixed(f.p50, 4)), fixed(bridge.p50 / echo.p50, 3), '', ''],
        ["  median of the rounds' ratios", '', '', '', '', fixed(rP50, 3), `<= ${GOALS.p50.toFixed(2)}`, verdict(rP50, GOALS.p50)],
        ["  min / max of the rounds' ratios", '', '', '', '', range(roundRatios, 3), '', ''],
        ['p99 latency per call (ms)', ...figs.map((f) => fixed(f.p99, 4)), fixed(bridge.p99 / echo.p99, 3), '', ''],
        [`calls/s, ${RT.inFlight} in flight, median`, ...figs.map((f) => fixed(f.rate, 0)), fixed(bridge.rate / echo.rate, 3), '', ''],
      ]),
    );
  }
  console.log('');
  console.log(`Processes left running after the runs: ${leftovers.length ? leftovers.join(', ') : 'none'}`);
  console.log(
    `Whole run: ${fixed(seconds, 0)} s; machine ${describeLoad(whole)}` +
      `${BUSY > 0 ? ` with ${BUSY} busy loops` : ''}; load average at the end ${os.loadavg().map((x) => x.toFixed(2)).join(' ')}.`,
  );
}

main().then(
  () => process.exit(0),
  (e) => {
    console.error(`bench: ${e.stack ?? e}`);
    process.exit(1);
  },
);
