// How busy the machine is while a benchmark runs, so that quiet and busy figures can
// be told apart, and a reproducible way to make it busy.
import fs from 'node:fs';
import os from 'node:os';
import { spawnTracked, stopGroup } from '../tests/e2e/support/procs.mjs';

// CPU time of the whole machine since boot, in clock ticks: {busy, total}.
function cpuTicks() {
  const line = fs.readFileSync('/proc/stat', 'utf8').split('\n')[0];
  // cpu user nice system idle iowait irq softirq steal (guest time is in user already)
  const [user, nice, system, idle, iowait, irq, softirq, steal] = line.trim().split(/\s+/).slice(1, 9).map(Number);
  const busy = user + nice + system + irq + softirq + steal;
  return { busy, total: busy + idle + iowait };
}

// The machine's CPU time from now on: end(own) gives the share of all its CPUs that
// was busy since (`busy`), the share the measured processes took of it (`own`, from
// their `own` ticks), and the one-minute load average.
export function loadMeter() {
  const start = cpuTicks();
  return {
    end(own = 0) {
      const now = cpuTicks();
      const total = now.total - start.total;
      return {
        busy: total > 0 ? (now.busy - start.busy) / total : NaN,
        own: total > 0 ? own / total : NaN,
        load: os.loadavg()[0],
      };
    },
  };
}

// "busy 41 % (own 8 %), load 6.2"; without the own share when none was given.
export function describeLoad(l) {
  const pct = (x) => (Number.isFinite(x) ? `${Math.round(100 * x)} %` : 'n/a');
  const own = l.own > 0 ? ` (own ${pct(l.own)})` : '';
  return `busy ${pct(l.busy)}${own}, load ${l.load.toFixed(1)}`;
}

// `count` processes that spin on a CPU each until stop(): a busy machine on demand.
export function startBusyLoad(count) {
  const children = Array.from({ length: count }, (_, i) =>
    spawnTracked(`busy-loop-${i + 1}`, process.execPath, ['-e', 'for (;;) {}'], { stdio: ['ignore', 'ignore', 'ignore'] }),
  );
  return {
    count,
    stop: () => Promise.all(children.map((c) => stopGroup(c, 2000))),
  };
}
