// One window size for programs that pick their own (and one that takes none on its
// command line): a rule of the test desktop's window manager, which sizes their
// windows as they map.
import { execFile, spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { promisify } from 'node:util';
import { withTimeout } from '../tests/e2e/support/procs.mjs';

const execFileP = promisify(execFile);
const SYSTEM_RC = '/etc/xdg/openbox/rc.xml';
const READY_MS = 10000;

// Each value the root window's `property` takes, its current one first: xprop -spy
// prints it now and on every change (a value written again included).
function spyRoot(env, property) {
  const spy = spawn('xprop', ['-root', '-spy', property], { env, stdio: ['ignore', 'pipe', 'ignore'] });
  let text = '';
  let lines = 0;
  const waiters = [];
  spy.stdout.on('data', (chunk) => {
    text += chunk.toString('utf8');
    const parts = text.split('\n');
    text = parts.pop();
    lines += parts.length;
    for (const w of waiters.filter((w) => lines >= w.count)) w.resolve();
  });
  return {
    // Resolves once `count` values have been printed.
    printed: (count) =>
      new Promise((resolve) => {
        if (lines >= count) resolve();
        else waiters.push({ count, resolve });
      }),
    stop: () => spy.kill('SIGKILL'),
  };
}

// Gives every normal window of the classes `wmClasses` a client size of `width` x `height`
// on `desktop` (one of startDesktop's), the window manager's other settings the
// system's. Resolves once the window manager has read the rule: it sets its theme's
// name on the root window again whenever it reads its settings.
export async function sizeWindowsOf(desktop, wmClasses, width, height) {
  const rc = fs.readFileSync(SYSTEM_RC, 'utf8');
  if (!rc.includes('<applications>')) throw new Error(`no <applications> section in ${SYSTEM_RC}`);
  const rule = `<applications>\n${wmClasses
    .map(
      (c) =>
        `  <application class="${c}" type="normal">\n` +
        `    <size><width>${width}</width><height>${height}</height></size>\n  </application>\n`,
    )
    .join('')}`;
  const dir = path.join(desktop.peerEnv.XDG_CONFIG_HOME, 'openbox');
  fs.mkdirSync(dir, { recursive: true });
  fs.writeFileSync(path.join(dir, 'rc.xml'), rc.replace('<applications>', rule));
  const theme = spyRoot(desktop.env, '_OB_THEME');
  try {
    await withTimeout(theme.printed(1), READY_MS, 'reading the window manager\'s theme');
    await execFileP('openbox', ['--reconfigure'], { env: desktop.env, timeout: READY_MS });
    await withTimeout(theme.printed(2), READY_MS, 'waiting for the window manager to read its new settings');
  } finally {
    theme.stop();
  }
}
