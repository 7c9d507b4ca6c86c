// --help and --version answer on standard output and end with 0 before anything
// starts: no display or session bus needed, nothing written to the user's folders,
// start at login left alone, even on a desktop where the program could start.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { useDesktop } from './support/fixture.mjs';
import { APP_ID, programConfig, programMissing, waitForExit } from './support/program.mjs';
import { spawnTracked, stopGroup } from './support/procs.mjs';

const VERSION = 'Qorva Messenger 1.0.0\n';
const USAGE = /^Uso: qorva-messenger \[--minimized\] \[--help\] \[--version\]\n/;

const cases = [
  { args: ['--version'], out: (s) => assert.equal(s, VERSION) },
  { args: ['--help'], out: (s) => assertUsage(s) },
  { args: ['--minimized', '--version'], out: (s) => assert.equal(s, VERSION) },
  { args: ['--otra-cosa', '--help', '--version'], out: (s) => assertUsage(s) },
];

function assertUsage(text) {
  assert.match(text, USAGE);
  for (const flag of ['--minimized', '--help', '--version']) assert.match(text, new RegExp(`\\n  ${flag}  `));
}

// Every file and folder under `dir`, relative to it.
function entriesUnder(dir) {
  return fs.readdirSync(dir, { recursive: true }).map(String).sort();
}

// Runs a launch to its end: its exit code and everything it printed.
async function finish(child) {
  let stdout = '';
  child.stdout.setEncoding('utf8');
  child.stdout.on('data', (chunk) => {
    stdout += chunk;
  });
  try {
    const code = await waitForExit(child);
    await child.closed;
    return { code, stdout, stderr: child.tail() };
  } finally {
    await stopGroup(child, 1000);
  }
}

describe('--help and --version without a desktop', { skip: programMissing() ?? false, timeout: 60000 }, () => {
  let tmp;
  let n = 0;
  before(() => {
    tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-e2e-cli-'));
  });
  after(() => fs.rmSync(tmp, { recursive: true, force: true }));

  // A new user's folders, and no display or session bus at all.
  function freshUser() {
    const base = path.join(tmp, `user-${++n}`);
    const env = { PATH: process.env.PATH ?? '/usr/bin:/bin', LANG: 'C.UTF-8' };
    for (const [key, sub] of [['HOME', 'home'], ['XDG_DATA_HOME', 'data'], ['XDG_CONFIG_HOME', 'config'],
      ['XDG_CACHE_HOME', 'cache'], ['XDG_RUNTIME_DIR', 'runtime']]) {
      env[key] = path.join(base, sub);
      fs.mkdirSync(env[key], { recursive: true, mode: 0o700 });
    }
    return { base, env };
  }

  for (const c of cases) {
    test(c.args.join(' '), async () => {
      const { base, env } = freshUser();
      const before = entriesUnder(base);
      const child = spawnTracked('qorva-messenger', programConfig().bin, c.args, {
        env,
        stdio: ['ignore', 'pipe', 'pipe'],
      });
      const { code, stdout, stderr } = await finish(child);
      assert.equal(code, 0, stderr);
      c.out(stdout);
      assert.equal(stderr, '');
      assert.deepEqual(entriesUnder(base), before, 'files written under the user\'s folders');
    });
  }
});

describe('--help and --version on a desktop', { skip: programMissing() ?? false, timeout: 120000 }, () => {
  const ctx = useDesktop({ cleanEach: true });

  for (const c of cases.slice(0, 2)) {
    test(`${c.args.join(' ')} starts nothing and turns no start at login on`, async () => {
      const profile = ctx.profile();
      const runtime = ctx.desktop.dirs.runtime;
      const peersRuntime = entriesUnder(runtime);
      const child = await ctx.launch({ args: c.args, env: profile, stdout: 'pipe' });
      const { code, stdout, stderr } = await finish(child);
      assert.equal(code, 0, stderr);
      c.out(stdout);
      assert.equal(fs.existsSync(path.join(profile.XDG_CONFIG_HOME, 'autostart')), false, 'an autostart folder');
      assert.equal(fs.existsSync(path.join(profile.XDG_DATA_HOME, APP_ID)), false, 'a data folder');
      for (const dir of [profile.XDG_DATA_HOME, profile.XDG_CONFIG_HOME, profile.XDG_CACHE_HOME]) {
        assert.deepEqual(entriesUnder(dir), [], `files written under ${dir}`);
      }
      assert.deepEqual(entriesUnder(runtime), peersRuntime, 'files written to the runtime folder');
    });
  }
});
