// Benchmark of a start with the profile of an earlier run against a first start,
// on a private headless desktop with the demo web application on loopback:
//   1. time: from exec to the control channel's PageLoaded of https://<primary>/;
//   2. requests: what reached the two servers by then, from their request log.
// Each run is a first start on a fresh profile, in use for two seconds and ended by
// the session's signal, then a second start on that same profile. It reports; it
// asserts nothing.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { performance } from 'node:perf_hooks';
import { setTimeout as delay } from 'node:timers/promises';
import { startServers } from '../demo/servers.mjs';
import { startDesktop, waitForNameGone } from '../tests/e2e/support/desktop.mjs';
import { HOOKS, attach, launch, programConfig } from '../tests/e2e/support/program.mjs';
import { endLeader } from '../tests/e2e/support/procs.mjs';
import { freshProfile, median, table } from './figures.mjs';

const { bin: BIN, primary: PRIMARY, secondary: SECONDARY } = programConfig();
const RUNS = Number(process.env.QORVA_BENCH_WARM_RUNS ?? 7);
const LOAD_MS = 30000;
const STOP_MS = 10000;
const IN_USE_MS = 2000;

const fixed = (x, d = 0) => (Number.isFinite(x) ? x.toFixed(d) : 'n/a');

// One start on `profile`: ms to the primary's page and the requests made by then.
async function start(ctx, profile) {
  await waitForNameGone(ctx.desktop.bus, HOOKS.name, STOP_MS);
  const since = ctx.servers.requests.log.length;
  const t0 = performance.now();
  const child = await launch(ctx.desktop, ctx.servers, { env: profile });
  let program;
  try {
    program = await attach(ctx.desktop, child);
    await program.waitForPageLoaded('main', `https://${PRIMARY}/`, { ms: LOAD_MS });
    const ms = performance.now() - t0;
    const requests = ctx.servers.requests.log.slice(since).map((r) => `${r.host} ${r.method} ${r.path}`);
    // In use a while before it ends: the engine writes its disk cache a second
    // after a response, and drops what it has not written when it ends.
    await delay(IN_USE_MS);
    return { ms, requests };
  } catch (e) {
    throw new Error(`${e.message}\n(the benchmark drives the program through its control channel: a build with -DQORVA_TEST_HOOKS=ON)`);
  } finally {
    if (program) await program.stop(STOP_MS).catch(() => endLeader(child, 3000));
    else await endLeader(child, 3000);
  }
}

function report(runs) {
  const cold = runs.map((r) => r.cold);
  const warm = runs.map((r) => r.warm);
  console.log('');
  console.log(`Warm start: ${RUNS} runs, each a first start on a fresh profile, left ${IN_USE_MS / 1000} s on its page and`);
  console.log('ended with SIGTERM, then a second start on the profile it left. Time: exec to the control channel\'s');
  console.log('PageLoaded of the web application\'s page; requests: what reached the servers by then (the');
  console.log('connection page\'s probe included). The demo serves scripts, styles and pictures to be kept an hour.');
  console.log('');
  console.log(
    table([
      ['run', 'first start (ms)', 'warm profile (ms)', 'first start (requests)', 'warm profile (requests)'],
      ...runs.map((r, i) => [String(i + 1), fixed(r.cold.ms), fixed(r.warm.ms), r.cold.requests.length, r.warm.requests.length]),
      ['median', fixed(median(cold.map((c) => c.ms))), fixed(median(warm.map((w) => w.ms))),
        median(cold.map((c) => c.requests.length)), median(warm.map((w) => w.requests.length))],
      ['min', fixed(Math.min(...cold.map((c) => c.ms))), fixed(Math.min(...warm.map((w) => w.ms))), '', ''],
      ['max', fixed(Math.max(...cold.map((c) => c.ms))), fixed(Math.max(...warm.map((w) => w.ms))), '', ''],
    ]),
  );
  const last = runs.at(-1);
  console.log('');
  console.log('Requests of the last run:');
  const rows = [['first start', 'warm profile'], ...Array.from(
    { length: Math.max(last.cold.requests.length, last.warm.requests.length) },
    (_, i) => [last.cold.requests[i] ?? '', last.warm.requests[i] ?? ''],
  )];
  const width = Math.max(...rows.map((r) => r[0].length));
  for (const [a, b] of rows) console.log(`${a.padEnd(width)}   ${b}`);
  console.log('');
  console.log(`Load average at the end: ${os.loadavg().map((x) => x.toFixed(2)).join(' ')} (other work on the machine adds noise).`);
}

async function main() {
  if (!BIN || !fs.existsSync(BIN)) {
    console.error(`bench: the program (QORVA_BIN) not found: ${BIN || '(unset)'}`);
    process.exit(1);
  }
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-bench-warm-'));
  const ctx = {};
  try {
    ctx.servers = await startServers({ primaryHost: PRIMARY, secondaryHost: SECONDARY, dir: path.join(tmp, 'servers') });
    ctx.desktop = await startDesktop({ tmp: path.join(tmp, 'desktop') });
    console.log(`bench: warm start, ${os.cpus().length} CPUs, load average ${os.loadavg()[0].toFixed(2)}`);
    // One discarded start, so that the first run does not pay for a cold page cache.
    await start(ctx, freshProfile(path.join(tmp, 'warm-up')));
    const runs = [];
    for (let i = 0; i < RUNS; i++) {
      const profile = freshProfile(path.join(tmp, `run-${i + 1}`));
      const cold = await start(ctx, profile);
      const warm = await start(ctx, profile);
      runs.push({ cold, warm });
      console.log(`bench: warm start ${i + 1}/${RUNS}: ${fixed(cold.ms)} ms, ${cold.requests.length} requests -> ` +
        `${fixed(warm.ms)} ms, ${warm.requests.length} requests`);
    }
    report(runs);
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
