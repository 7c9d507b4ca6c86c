// What every benchmark reports with: order statistics, numbers and tables as text,
// and a fresh profile for a run.
import fs from 'node:fs';
import path from 'node:path';

export const sorted = (xs) => [...xs].sort((a, b) => a - b);
export const percentile = (xs, q) => {
  const s = sorted(xs);
  return s[Math.min(s.length - 1, Math.max(0, Math.ceil(q * s.length) - 1))];
};
export const median = (xs) => {
  const s = sorted(xs);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
};
export const fixed = (x, d = 1) => (Number.isFinite(x) ? x.toFixed(d) : 'n/a');
export const mb = (kb) => kb / 1024;

// Rows of cells as aligned text: the first column to the left, the others to the right.
export function table(rows) {
  const widths = rows[0].map((_, c) => Math.max(...rows.map((r) => String(r[c] ?? '').length)));
  return rows
    .map((r) => r.map((cell, c) => (c === 0 ? String(cell ?? '').padEnd(widths[c]) : String(cell ?? '').padStart(widths[c]))).join('   '))
    .join('\n');
}

// Fresh data, config and cache folders under `dir`, as the program's environment.
export function freshProfile(dir) {
  const env = {};
  for (const [key, sub] of [['XDG_DATA_HOME', 'data'], ['XDG_CONFIG_HOME', 'config'], ['XDG_CACHE_HOME', 'cache']]) {
    env[key] = path.join(dir, sub);
    fs.mkdirSync(env[key], { recursive: true, mode: 0o700 });
  }
  return env;
}
