// Runs the program in a test desktop and talks to its control channel (test-hook
// builds only) over the desktop's private session bus.
import fs from 'node:fs';
import dbus from 'dbus-next';
import { addMatch, nameOwner, pidOfName, waitForNameGone, waitForNameOwner } from './desktop.mjs';
import { endLeader, exitOf, reapGroup, spawnTracked, stopGroup, unlessExits, whenFound, withTimeout } from './procs.mjs';

const { Message } = dbus;

export const HOOKS = {
  name: 'com.mirtalo.messenger.TestHooks',
  path: '/com/mirtalo/messenger/TestHooks',
  iface: 'com.mirtalo.messenger.TestHooks',
};
export const APP_ID = 'com.mirtalo.messenger';
export const CONNECTION_PAGE = 'qorva://localhost/index.html';

const READY_MS = 30000;
const WAIT_MS = 20000;

export function programConfig() {
  return {
    bin: process.env.QORVA_BIN ?? '',
    primary: process.env.QORVA_PRIMARY_HOST ?? 'app.qorva.example',
    secondary: process.env.QORVA_SECONDARY_HOST ?? 'backup.qorva.example',
  };
}

// Why the program cannot be run here, or null when it can.
export function programMissing() {
  const { bin } = programConfig();
  if (!bin) return 'QORVA_BIN is not set (the CTest test "e2e" of a test-hook build sets it)';
  if (!fs.existsSync(bin)) return `QORVA_BIN ${bin} does not exist`;
  return null;
}

// Every control-channel signal on the desktop's bus, in arrival order; installed
// once per desktop, before the first launch, so that no early signal is missed.
async function hookSignals(desktop) {
  if (desktop.hookSignals) return desktop.hookSignals;
  const log = [];
  log.waiters = new Set();
  desktop.hookSignals = log;
  desktop.bus.on('message', (msg) => {
    if (msg.type !== dbus.MessageType.SIGNAL || msg.interface !== HOOKS.iface) return;
    const [label, value] = msg.body ?? [];
    log.push({ sender: msg.sender, member: msg.member, label, value });
    for (const w of log.waiters) w();
  });
  await addMatch(desktop.bus, `type='signal',interface='${HOOKS.iface}'`);
  return log;
}

export function programEnv(desktop, servers, extra = {}) {
  return { ...desktop.env, QORVA_TEST_PROXY: servers.proxyUrl, QORVA_TEST_CERT: servers.certPath, ...extra };
}

// Starts the binary without waiting for anything: for launches that should hand over,
// or end by themselves (`stdout: 'pipe'` to read what they print).
export async function launch(desktop, servers, { args = [], env = {}, stdout = 'ignore' } = {}) {
  const missing = programMissing();
  if (missing) throw new Error(missing);
  await hookSignals(desktop);
  const { bin } = programConfig();
  return spawnTracked('qorva-messenger', bin, args, {
    env: programEnv(desktop, servers, env),
    stdio: ['ignore', stdout, 'pipe'],
  });
}

// Exit code of a child that should end by itself; a signal death fails.
export async function waitForExit(child, ms = WAIT_MS) {
  const { code, signal } = await withTimeout(exitOf(child), ms, `waiting for ${child.label} (pid ${child.pid}) to exit`);
  if (signal) throw new Error(`${child.label} (pid ${child.pid}) was killed by ${signal}\n${child.tail()}`);
  return code;
}

function urlMatcher(pred) {
  if (typeof pred === 'function') return pred;
  if (pred instanceof RegExp) return (u) => pred.test(u);
  if (pred === undefined) return () => true;
  return (u) => u === pred;
}

export class Program {
  constructor(desktop, child, log, owner) {
    this.desktop = desktop;
    this.child = child;
    this.pid = child.pid;
    this.log = log;
    this.owner = owner;
  }

  // The program's own signals so far.
  events() {
    return this.log.filter((e) => e.sender === this.owner);
  }

  // Index to pass as `since` so that a wait sees only later events.
  mark() {
    return this.events().length;
  }

  waitForEvent(predicate, { since = 0, ms = WAIT_MS, what = 'a control-channel event' } = {}) {
    const found = whenFound(this.log.waiters, () => this.events().slice(since).find(predicate));
    const seen = () =>
      this.events()
        .slice(since)
        .map((e) => `${e.member}(${e.label}, ${e.value})`)
        .join(', ');
    return unlessExits(this.child, withTimeout(found.promise, ms, `waiting for ${what}`), what)
      .catch((e) => {
        throw new Error(`${e.message}; seen since: [${seen()}]`);
      })
      .finally(found.stop);
  }

  // Resolves with the URL of a PageLoaded of `label` that matches `url`
  // (a string, a RegExp or a predicate); earlier loads count unless `since` is given.
  async waitForPageLoaded(label, url, { since = 0, ms = WAIT_MS } = {}) {
    const match = urlMatcher(url);
    const e = await this.waitForEvent((ev) => ev.member === 'PageLoaded' && ev.label === label && match(ev.value), {
      since,
      ms,
      what: `PageLoaded of "${label}" matching ${url}`,
    });
    return e.value;
  }

  // Resolves with the tray's answer about a host ("shown", "absent"): the first one
  // after `since` that is `state`, or any for none.
  async waitForTrayHost(state, { since = 0, ms = WAIT_MS } = {}) {
    const e = await this.waitForEvent((ev) => ev.member === 'TrayHost' && (state === undefined || ev.value === state), {
      since,
      ms,
      what: `the tray's answer about a host${state ? ` to be "${state}"` : ''}`,
    });
    return e.value;
  }

  // The tray's latest answer about a host, or undefined before the first.
  trayHost() {
    return this.events().filter((e) => e.member === 'TrayHost').at(-1)?.value;
  }

  waitForWindowEvent(label, kind, { since = 0, ms = WAIT_MS } = {}) {
    return this.waitForEvent((ev) => ev.member === 'WindowEvent' && ev.label === label && ev.value === kind, {
      since,
      ms,
      what: `WindowEvent "${kind}" of "${label}"`,
    });
  }

  async call(member, signature, body, ms = WAIT_MS) {
    const msg = new Message({
      destination: this.owner,
      path: HOOKS.path,
      interface: HOOKS.iface,
      member,
      signature,
      body,
    });
    try {
      const reply = await unlessExits(
        this.child,
        withTimeout(this.desktop.bus.call(msg), ms, `calling ${member}`),
        `${member} answered`,
      );
      return reply.body;
    } catch (e) {
      // A refused script reaches the caller as its own error text.
      throw new Error(e.text ?? e.message);
    }
  }

  // Runs `script` as the body of an async function in the page of `label`; returns its value.
  async evalIn(label, script, ms = WAIT_MS) {
    const [json] = await this.call('Eval', 'ss', [label, script], ms);
    return json === '' || json === undefined ? undefined : JSON.parse(json);
  }

  // The same in the shell's own script world, where its relay lives.
  async evalPrivate(label, script, ms = WAIT_MS) {
    const [json] = await this.call('EvalPrivate', 'ss', [label, script], ms);
    return json === '' || json === undefined ? undefined : JSON.parse(json);
  }

  async windowInfo(label) {
    const [json] = await this.call('WindowInfo', 's', [label]);
    return JSON.parse(json);
  }

  // Resolves with the window's info once `predicate(info)` holds, checking again
  // after each window event of that label.
  async waitForWindow(label, predicate, { ms = WAIT_MS, what = 'a window state' } = {}) {
    const deadline = Date.now() + ms;
    let since = this.mark();
    let info = await this.windowInfo(label);
    while (!predicate(info)) {
      const left = deadline - Date.now();
      if (left <= 0) throw new Error(`waiting for "${label}" to be ${what}: last ${JSON.stringify(info)}`);
      await this.waitForEvent((e) => e.member === 'WindowEvent' && e.label === label, {
        since,
        ms: left,
        what: `"${label}" to be ${what} (last ${JSON.stringify(info)})`,
      });
      since = this.mark();
      info = await this.windowInfo(label);
    }
    return info;
  }

  waitForShown(label = 'main', options = {}) {
    return this.waitForWindow(label, (i) => i.visible && i.mapped, { what: 'shown', ...options });
  }

  waitForHidden(label = 'main', options = {}) {
    return this.waitForWindow(label, (i) => !i.visible && !i.mapped, { what: 'hidden', ...options });
  }

  // The web engine's spell checking: {enabled, languages: the dictionaries in use}.
  async spellChecking() {
    const [json] = await this.call('SpellChecking', '', []);
    return JSON.parse(json);
  }

  // Type name -> widgets of exactly that type given a parent or realized, and not
  // destroyed since.
  async liveWidgets() {
    const [json] = await this.call('LiveWidgets', '', []);
    return JSON.parse(json);
  }

  async windows() {
    const [labels] = await this.call('Windows', '', []);
    return labels;
  }

  // The X window of this process that the window manager manages.
  // A window just mapped may not be in the window manager's list yet: wait for it.
  async xWindow() {
    const all = await this.desktop.waitForClientWindows(
      (windows) => windows.filter((w) => w.pid === this.pid).length === 1,
      WAIT_MS,
      `one managed window of pid ${this.pid}`,
    );
    return all.find((w) => w.pid === this.pid).id;
  }

  // SIGTERM, as the session's end sends it; resolves with the exit code once the
  // process is gone and its bus name released.
  async stop(ms = WAIT_MS) {
    this.child.kill('SIGTERM');
    let code;
    try {
      code = await waitForExit(this.child, ms);
    } finally {
      // The web engine's processes end on their own once the program is gone,
      // after writing what they hold (local storage): let them.
      await reapGroup(this.child, ms);
    }
    await waitForNameGone(this.desktop.bus, HOOKS.name, ms);
    return code;
  }

  // For cleanup hooks: ends the process whatever state it is in.
  async kill() {
    await endLeader(this.child, 3000);
  }
}

// Takes as the program the child that owns the control-channel name.
export async function attach(desktop, children, { ms = READY_MS } = {}) {
  const log = await hookSignals(desktop);
  const list = Array.isArray(children) ? children : [children];
  const waiting = waitForNameOwner(desktop.bus, HOOKS.name, ms, `the program to own ${HOOKS.name} (ready)`);
  const owner =
    list.length === 1 ? await unlessExits(list[0], waiting, `it owned ${HOOKS.name}`) : await waiting;
  const pid = await pidOfName(desktop.bus, owner);
  const child = list.find((c) => c.pid === pid);
  if (!child) throw new Error(`${HOOKS.name} is owned by pid ${pid}, not by a process this test started`);
  return new Program(desktop, child, log, owner);
}

// Starts the program and waits until it is ready (its set-up step has finished).
export async function startProgram(desktop, servers, options = {}) {
  const stale = await nameOwner(desktop.bus, HOOKS.name);
  if (stale) throw new Error(`${HOOKS.name} is still owned by ${stale}; stop the previous program first`);
  const child = await launch(desktop, servers, options);
  try {
    const program = await attach(desktop, child, options);
    // What a close or a minimised start does depends on it, so tests start from it.
    await program.waitForTrayHost();
    return program;
  } catch (e) {
    await stopGroup(child, 1000);
    throw new Error(`${e.message}\n${child.tail()}`);
  }
}
