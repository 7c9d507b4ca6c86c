// A private test desktop: Xvfb, openbox, a session bus of its own and dunst as the
// notification server. Every step waits for its peer to say it is ready.
import { execFile, spawn, spawnSync } from 'node:child_process';
import { once } from 'node:events';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { deflateSync } from 'node:zlib';
import dbus from 'dbus-next';
import { spawnTracked, stopGroup, unlessExits, withTimeout } from './procs.mjs';

const { Message } = dbus;
const execFileP = promisify(execFile);
const HERE = path.dirname(fileURLToPath(import.meta.url));
const READY_MS = 20000;
const HARNESS_APP = 'qv-harness';

// WebKit's web processes run in a bubblewrap sandbox. Some containers, as root,
// cannot create the namespaces it needs; only there do test runs go without it.
let sandboxVerdict;
export function webkitSandboxUnavailable() {
  if (sandboxVerdict !== undefined) return sandboxVerdict;
  if (process.getuid?.() !== 0) return (sandboxVerdict = false);
  const probe = spawnSync('bwrap', ['--ro-bind', '/', '/', '--unshare-all', '--die-with-parent', '--', 'true'], {
    stdio: 'ignore',
    timeout: 10000,
  });
  return (sandboxVerdict = probe.status !== 0);
}

function busConfig(socketPath) {
  // No service directories: nothing is activated behind the tests' back.
  return `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=${socketPath}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
`;
}

function dunstConfig(script, markup) {
  return `[global]
    markup = ${markup ? 'full' : 'no'}
    monitor = 0
    follow = none
    notification_limit = 0
    indicate_hidden = no
    idle_threshold = 0
    history_length = 200
    # Each notification on its own, even one like another still shown: the log
    # holds every one the program sent.
    stack_duplicates = false
    sticky_history = yes
    always_run_scripts = true
    font = DejaVu Sans 10
    origin = top-right
    offset = 10x10
    # A click runs the notification's default action, as on most desktops.
    mouse_left_click = do_action, close_current

[qv_record]
    summary = "*"
    script = ${script}
`;
}

// Reads one line that a peer prints when it is ready.
function firstLine(stream) {
  return new Promise((resolve, reject) => {
    let text = '';
    const onData = (chunk) => {
      text += chunk.toString('utf8');
      const nl = text.indexOf('\n');
      if (nl >= 0) {
        stream.off('data', onData);
        resolve(text.slice(0, nl).trim());
      }
    };
    stream.on('data', onData);
    stream.once('error', reject);
  });
}

export async function connectBus(address) {
  const bus = dbus.sessionBus({ busAddress: address });
  await withTimeout(
    Promise.race([once(bus, 'connect'), once(bus, 'error').then(([e]) => Promise.reject(e))]),
    READY_MS,
    `connecting to the session bus ${address}`,
  );
  return bus;
}

// Asks the bus itself to deliver what `rule` matches.
export function addMatch(bus, rule) {
  return busCall(bus, 'AddMatch', 's', [rule]);
}

function busCall(bus, member, signature, body) {
  return bus.call(
    new Message({
      destination: 'org.freedesktop.DBus',
      path: '/org/freedesktop/DBus',
      interface: 'org.freedesktop.DBus',
      member,
      signature,
      body,
    }),
  );
}

export async function nameOwner(bus, name) {
  try {
    return (await busCall(bus, 'GetNameOwner', 's', [name])).body[0];
  } catch {
    return null;
  }
}

// Resolves with the unique name that owns `name`, as soon as it has one.
export async function waitForNameOwner(bus, name, ms, what = `an owner of ${name}`) {
  const match = `type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',member='NameOwnerChanged',arg0='${name}'`;
  let onMessage;
  const appeared = new Promise((resolve) => {
    onMessage = (msg) => {
      if (msg.member === 'NameOwnerChanged' && msg.body?.[0] === name && msg.body[2]) resolve(msg.body[2]);
    };
    bus.on('message', onMessage);
  });
  try {
    await busCall(bus, 'AddMatch', 's', [match]);
    const now = await nameOwner(bus, name);
    if (now) return now;
    return await withTimeout(appeared, ms, `waiting for ${what}`);
  } finally {
    bus.off('message', onMessage);
    busCall(bus, 'RemoveMatch', 's', [match]).catch(() => {});
  }
}

// Resolves once `name` has no owner any more.
export async function waitForNameGone(bus, name, ms) {
  const match = `type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',member='NameOwnerChanged',arg0='${name}'`;
  let onMessage;
  const gone = new Promise((resolve) => {
    onMessage = (msg) => {
      if (msg.member === 'NameOwnerChanged' && msg.body?.[0] === name && !msg.body[2]) resolve();
    };
    bus.on('message', onMessage);
  });
  try {
    await busCall(bus, 'AddMatch', 's', [match]);
    if (!(await nameOwner(bus, name))) return;
    await withTimeout(gone, ms, `waiting for ${name} to lose its owner`);
  } finally {
    bus.off('message', onMessage);
    busCall(bus, 'RemoveMatch', 's', [match]).catch(() => {});
  }
}

export async function pidOfName(bus, name) {
  return (await busCall(bus, 'GetConnectionUnixProcessID', 's', [name])).body[0];
}

// ---- screen capture: Xvfb keeps its frame buffer as an XWD file under -fbdir ----

function maskShift(mask) {
  let shift = 0;
  while (mask && !(mask & 1)) {
    mask >>>= 1;
    shift += 1;
  }
  return { shift, max: mask };
}

export function readXwd(file) {
  const buf = fs.readFileSync(file);
  const u = (i) => buf.readUInt32BE(i * 4);
  const headerSize = u(0);
  const [width, height] = [u(4), u(5)];
  const lsb = u(7) === 0;
  const bpp = u(11);
  const bytesPerLine = u(12);
  if (bpp !== 32) throw new Error(`unsupported frame buffer depth ${bpp}`);
  const masks = [u(14), u(15), u(16)].map(maskShift);
  const start = headerSize + u(19) * 12;
  const pixel = (x, y) => {
    const off = start + y * bytesPerLine + x * 4;
    const v = lsb ? buf.readUInt32LE(off) : buf.readUInt32BE(off);
    return masks.map(({ shift, max }) => Math.round((((v >>> shift) & max) * 255) / max));
  };
  return { width, height, pixel };
}

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(buf) {
  let c = 0xffffffff;
  for (const b of buf) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'latin1');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}

export function encodePng({ width, height, pixel }) {
  const raw = Buffer.alloc((width * 3 + 1) * height);
  let o = 0;
  for (let y = 0; y < height; y++) {
    raw[o++] = 0;
    for (let x = 0; x < width; x++) {
      const [r, g, b] = pixel(x, y);
      raw[o++] = r;
      raw[o++] = g;
      raw[o++] = b;
    }
  }
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr.set([8, 2, 0, 0, 0], 8);
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr),
    chunk('IDAT', deflateSync(raw)),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

// ---- notifications as dunst showed them ----

function readLog(file) {
  let text;
  try {
    text = fs.readFileSync(file, 'utf8');
  } catch {
    return [];
  }
  return text
    .split('\n')
    .filter(Boolean)
    .map((line) => JSON.parse(line));
}

// Waits until `check()` returns something truthy, re-checking when `file` changes.
export function whenFileSays(file, check, ms, what) {
  const first = check();
  if (first) return Promise.resolve(first);
  let watcher;
  const found = new Promise((resolve, reject) => {
    watcher = fs.watch(file, () => {
      try {
        const v = check();
        if (v) resolve(v);
      } catch (e) {
        reject(e);
      }
    });
    // A change between the first check and the watch would be missed otherwise.
    const v = check();
    if (v) resolve(v);
  });
  return withTimeout(found, ms, what).finally(() => watcher?.close());
}

// Resolves with read()'s value once `predicate` accepts it, reading again whenever
// `property` of the root window (or of the window `id`) changes.
async function whenPropertyChanges(env, id, property, read, predicate, ms, what) {
  const target = id === null ? ['-root'] : ['-id', id];
  const spy = spawn('xprop', ['-spy', ...target, '-notype', property], { env, stdio: ['ignore', 'pipe', 'ignore'] });
  try {
    const deadline = Date.now() + ms;
    const changes = (async function* () {
      for await (const chunk of spy.stdout) yield chunk;
    })();
    for (;;) {
      const last = await read();
      if (predicate(last)) return last;
      const left = deadline - Date.now();
      if (left <= 0) throw new Error(`waiting for ${what}: last ${JSON.stringify(last)}`);
      let timer;
      const timeout = new Promise((resolve) => { timer = setTimeout(resolve, left); });
      await Promise.race([changes.next(), timeout]);
      clearTimeout(timer);
    }
  } finally {
    spy.kill();
  }
}

// ---- the desktop ----

export const TRAY_WATCHER = 'org.kde.StatusNotifierWatcher';
const WATCHER_PATH = '/StatusNotifierWatcher';
const HOST_ATTEMPTS = 50;
let hostCount = 0;

// A tray host as a panel is one: it owns a host name and registers with the watcher
// on the bus. It goes when its connection does (`stop`).
export async function startStatusNotifierHost(busAddress) {
  const bus = await connectBus(busAddress);
  hostCount += 1;
  const name = `org.kde.StatusNotifierHost-${process.pid}-${hostCount}`;
  try {
    await bus.requestName(name, 0);
    const register = new Message({
      destination: TRAY_WATCHER,
      path: WATCHER_PATH,
      interface: TRAY_WATCHER,
      member: 'RegisterStatusNotifierHost',
      signature: 's',
      body: [name],
    });
    // A watcher may own its name a moment before it serves its object: its
    // refusal is the answer to wait on, so ask again at once, a bounded number of times.
    for (let attempt = 1; ; attempt++) {
      try {
        await withTimeout(bus.call(register), READY_MS, `registering the tray host ${name}`);
        break;
      } catch (e) {
        if (attempt >= HOST_ATTEMPTS || !/UnknownMethod|UnknownObject|UnknownInterface/.test(e.type ?? '')) {
          throw new Error(`the watcher refused the tray host ${name}: ${e.type ?? ''} ${e.text ?? e.message}`);
        }
      }
    }
  } catch (e) {
    bus.disconnect();
    throw e;
  }
  let connected = true;
  return {
    name,
    stop() {
      if (connected) bus.disconnect();
      connected = false;
    },
  };
}

// `tray`: true runs a StatusNotifierWatcher, where tray icons register, and a tray
// host of ours, as a panel is; 'watcher' the watcher alone (a desktop whose panel
// shows no tray); false neither.
// `markup`: the notification server takes markup in bodies (and says so), as a
// desktop's usually does.
export async function startDesktop({ tmp, screen = '1280x1024x24', tray = true, markup = true }) {
  const dirs = {
    home: path.join(tmp, 'home'),
    data: path.join(tmp, 'data'),
    config: path.join(tmp, 'config'),
    cache: path.join(tmp, 'cache'),
    runtime: path.join(tmp, 'runtime'),
    desk: path.join(tmp, 'desktop'),
  };
  for (const d of Object.values(dirs)) fs.mkdirSync(d, { recursive: true });
  fs.chmodSync(dirs.runtime, 0o700);
  const fbdir = path.join(dirs.desk, 'fb');
  fs.mkdirSync(fbdir, { recursive: true });

  const started = [];
  let bus = null;
  let trayHost = null;
  const stop = async () => {
    trayHost?.stop();
    trayHost = null;
    if (bus) {
      bus.disconnect();
      bus = null;
    }
    for (const child of started.reverse()) await stopGroup(child);
    started.length = 0;
  };

  try {
    // X server: it writes the display number to the given descriptor once it accepts clients.
    const xvfb = spawnTracked(
      'Xvfb',
      'Xvfb',
      ['-displayfd', '3', '-screen', '0', screen, '-fbdir', fbdir, '-nolisten', 'tcp', '-noreset'],
      { stdio: ['ignore', 'ignore', 'pipe', 'pipe'] },
    );
    started.push(xvfb);
    const number = await withTimeout(
      unlessExits(xvfb, firstLine(xvfb.stdio[3]), 'it printed its display'),
      READY_MS,
      'waiting for Xvfb to print its display',
    );
    xvfb.stdio[3].destroy();
    const display = `:${number}`;

    // Session bus: it prints its address once it listens.
    const busSocket = path.join(dirs.desk, 'bus');
    const busConf = path.join(dirs.desk, 'bus.conf');
    fs.writeFileSync(busConf, busConfig(busSocket));
    const daemon = spawnTracked(
      'dbus-daemon',
      'dbus-daemon',
      [`--config-file=${busConf}`, '--nofork', '--nopidfile', '--print-address=1'],
      { stdio: ['ignore', 'pipe', 'pipe'] },
    );
    started.push(daemon);
    const busAddress = await withTimeout(
      unlessExits(daemon, firstLine(daemon.stdout), 'it printed its address'),
      READY_MS,
      'waiting for dbus-daemon to print its address',
    );
    daemon.stdout.resume();
    bus = await connectBus(busAddress);

    const env = {
      PATH: process.env.PATH ?? '/usr/local/bin:/usr/bin:/bin',
      LANG: 'C.UTF-8',
      DISPLAY: display,
      DBUS_SESSION_BUS_ADDRESS: busAddress,
      HOME: dirs.home,
      XDG_DATA_HOME: dirs.data,
      XDG_CONFIG_HOME: dirs.config,
      XDG_CACHE_HOME: dirs.cache,
      XDG_RUNTIME_DIR: dirs.runtime,
      WEBKIT_DISABLE_DMABUF_RENDERER: '1',
    };
    if (webkitSandboxUnavailable()) env.WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS = '1';
    // A sanitized build's runs report where the test run says.
    for (const key of ['ASAN_OPTIONS', 'UBSAN_OPTIONS', 'LSAN_OPTIONS']) {
      if (process.env[key]) env[key] = process.env[key];
    }
    // The peers keep their own state apart, so the program's folders start empty.
    const peerEnv = { ...env };
    for (const [key, sub] of [['HOME', 'home'], ['XDG_DATA_HOME', 'data'], ['XDG_CONFIG_HOME', 'config'],
      ['XDG_CACHE_HOME', 'cache']]) {
      peerEnv[key] = path.join(dirs.desk, 'peers', sub);
      fs.mkdirSync(peerEnv[key], { recursive: true });
    }

    // Window manager: its start-up command runs once it manages the screen and
    // writes to a FIFO that we hold open for reading.
    const fifo = path.join(dirs.desk, 'openbox-ready');
    spawnSync('mkfifo', ['-m', '600', fifo]);
    const fd = fs.openSync(fifo, fs.constants.O_RDWR | fs.constants.O_NONBLOCK);
    const readyPipe = new net.Socket({ fd, readable: true, writable: false });
    const wm = spawnTracked(
      'openbox',
      'openbox',
      ['--sm-disable', '--startup', `sh -c 'echo ready > "${fifo}"'`],
      { env: peerEnv },
    );
    started.push(wm);
    try {
      await withTimeout(unlessExits(wm, firstLine(readyPipe), 'it ran its start-up command'), READY_MS,
        'waiting for openbox to start');
    } finally {
      readyPipe.destroy();
    }

    // Notification server: ready when it owns the notifications name. Each
    // notification it shows runs the recording script.
    const log = path.join(dirs.desk, 'notifications.jsonl');
    fs.writeFileSync(log, '');
    const recorder = path.join(dirs.desk, 'record-notification');
    fs.writeFileSync(
      recorder,
      `#!/bin/sh\nexec '${process.execPath}' '${path.join(HERE, 'record-notification.mjs')}'\n`,
      { mode: 0o755 },
    );
    const dunstrc = path.join(dirs.desk, 'dunstrc');
    fs.writeFileSync(dunstrc, dunstConfig(recorder, markup));
    const ownerPromise = waitForNameOwner(bus, 'org.freedesktop.Notifications', READY_MS, 'dunst to own org.freedesktop.Notifications');
    const dunst = spawnTracked('dunst', 'dunst', ['-config', dunstrc], { env: { ...peerEnv, QV_NOTIFY_LOG: log } });
    started.push(dunst);
    await unlessExits(dunst, ownerPromise, 'it owned org.freedesktop.Notifications');

    if (tray) {
      const watching = waitForNameOwner(bus, TRAY_WATCHER, READY_MS, `the tray watcher to own ${TRAY_WATCHER}`);
      const watcher = spawnTracked('status-notifier-watcher', 'status-notifier-watcher', [], { env: peerEnv });
      started.push(watcher);
      await unlessExits(watcher, watching, `it owned ${TRAY_WATCHER}`);
      if (tray === true) trayHost = await startStatusNotifierHost(busAddress);
    }

    const all = () => readLog(log);
    const notifications = () => all().filter((n) => n.app !== HARNESS_APP);
    const sendMarker = async () =>
      (
        await bus.call(
          new Message({
            destination: 'org.freedesktop.Notifications',
            path: '/org/freedesktop/Notifications',
            interface: 'org.freedesktop.Notifications',
            member: 'Notify',
            signature: 'susssasa{sv}i',
            body: [HARNESS_APP, 0, '', 'qv-harness-marker', '', [], {}, 1],
          }),
        )
      ).body[0];
    // The first id dunst hands out, and proof that the recording script runs.
    const firstId = await sendMarker();
    await whenFileSays(log, () => all().some((n) => n.id === firstId), READY_MS,
      'waiting for the first notification to be recorded');

    return {
      env,
      // The environment of the desktop's own peers, whose folders are not the program's.
      peerEnv,
      display,
      busAddress,
      dirs,
      bus,
      // The desktop's own tray host, for a `tray` of true.
      get trayHost() {
        return trayHost;
      },
      // Another tray host, on whatever watcher the bus has now; `stop()` ends it.
      startTrayHost: () => startStatusNotifierHost(busAddress),
      // What dunst showed, in the order its recording script ran.
      notifications,
      waitForNotification(predicate, ms = 10000) {
        return whenFileSays(log, () => notifications().find(predicate), ms, 'waiting for a notification');
      },
      // Clicks the shown notification `id` with the pointer, as a user does. dunst
      // stacks what it shows in one window, so every other notification is closed
      // first and the click lands on this one. Resolves once the click is sent.
      async clickNotification(id) {
        for (const n of all()) {
          if (n.id === id) continue;
          await bus.call(
            new Message({
              destination: 'org.freedesktop.Notifications',
              path: '/org/freedesktop/Notifications',
              interface: 'org.freedesktop.Notifications',
              member: 'CloseNotification',
              signature: 'u',
              body: [n.id],
            }),
          );
        }
        const { stdout } = await execFileP('xdotool', ['search', '--onlyvisible', '--class', 'Dunst'], { env });
        const [win] = stdout.trim().split('\n');
        await execFileP('xdotool', ['mousemove', '--window', win, '20', '20', 'click', '1'], { env });
      },
      // Returns once dunst has taken in every notification that any client sent
      // before this call: ids are handed out in arrival order, so once our own
      // marker and every id between the first one and it are recorded, nothing
      // earlier is pending.
      async settleNotifications(ms = 10000) {
        const marker = await sendMarker();
        await whenFileSays(
          log,
          () => {
            const ids = new Set(all().map((n) => n.id));
            for (let id = firstId; id <= marker; id++) if (!ids.has(id)) return false;
            return true;
          },
          ms,
          `waiting for dunst to record notifications ${firstId}..${marker}`,
        );
      },
      // The tray items registered with the watcher ("<bus name><object path>").
      async trayItems() {
        const reply = await bus.call(
          new Message({
            destination: TRAY_WATCHER,
            path: '/StatusNotifierWatcher',
            interface: 'org.freedesktop.DBus.Properties',
            member: 'Get',
            signature: 'ss',
            body: [TRAY_WATCHER, 'RegisteredStatusNotifierItems'],
          }),
        );
        return reply.body[0].value;
      },
      // Resolves with the first registered tray item that `predicate` accepts.
      async waitForTrayItem(predicate, ms = 10000) {
        const match = `type='signal',interface='${TRAY_WATCHER}',member='StatusNotifierItemRegistered'`;
        let onMessage;
        const registered = new Promise((resolve) => {
          onMessage = (msg) => {
            if (msg.interface === TRAY_WATCHER && msg.member === 'StatusNotifierItemRegistered' && predicate(msg.body[0])) {
              resolve(msg.body[0]);
            }
          };
          bus.on('message', onMessage);
        });
        try {
          await busCall(bus, 'AddMatch', 's', [match]);
          const now = (await this.trayItems()).find(predicate);
          if (now) return now;
          return await withTimeout(registered, ms, 'waiting for a tray item to register');
        } finally {
          bus.off('message', onMessage);
          busCall(bus, 'RemoveMatch', 's', [match]).catch(() => {});
        }
      },
      // Top-level windows the window manager manages, with their owner's pid.
      async clientWindows() {
        const { stdout } = await execFileP('xprop', ['-root', '-notype', '_NET_CLIENT_LIST'], { env });
        const ids = stdout.match(/0x[0-9a-f]+/gi) ?? [];
        const out = [];
        for (const id of ids) {
          try {
            const { stdout: p } = await execFileP('xprop', ['-id', id, '-notype', '_NET_WM_PID', '_NET_WM_NAME'], { env });
            const pid = Number(/_NET_WM_PID = (\d+)/.exec(p)?.[1] ?? NaN);
            const title = /_NET_WM_NAME = "(.*)"/.exec(p)?.[1] ?? '';
            out.push({ id, pid, title });
          } catch {
            // The window went away meanwhile.
          }
        }
        return out;
      },
      // Resolves with the managed windows once `predicate(windows)` holds, checking
      // again whenever the window manager changes its client list.
      waitForClientWindows(predicate, ms = 10000, what = 'the managed windows') {
        return whenPropertyChanges(env, null, '_NET_CLIENT_LIST', () => this.clientWindows(), predicate, ms, what);
      },
      // The managed windows' ids, bottom to top, as the window manager stacks them.
      async stacking() {
        const { stdout } = await execFileP('xprop', ['-root', '-notype', '_NET_CLIENT_LIST_STACKING'], { env });
        return stdout.match(/0x[0-9a-f]+/gi) ?? [];
      },
      // Resolves with the stacking once `predicate(ids)` holds, checking again
      // whenever the window manager restacks.
      waitForStacking(predicate, ms = 10000, what = 'a stacking of the windows') {
        return whenPropertyChanges(env, null, '_NET_CLIENT_LIST_STACKING', () => this.stacking(), predicate, ms, what);
      },
      // The window manager's states of a client window (_NET_WM_STATE_ABOVE...).
      async state(id) {
        const { stdout } = await execFileP('xprop', ['-id', id, '-notype', '_NET_WM_STATE'], { env });
        return stdout.match(/_NET_WM_STATE_[A-Z_]+/g) ?? [];
      },
      // Resolves with the states once `predicate(states)` holds, checking again
      // whenever they change.
      waitForState(id, predicate, ms = 10000, what = `a state of ${id}`) {
        return whenPropertyChanges(env, id, '_NET_WM_STATE', () => this.state(id), predicate, ms, what);
      },
      // Frame sizes the window manager put around a client window.
      async frameExtents(id) {
        const { stdout } = await execFileP('xprop', ['-id', id, '-notype', '_NET_FRAME_EXTENTS'], { env });
        const m = /=\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+)/.exec(stdout);
        if (!m) return { left: 0, right: 0, top: 0, bottom: 0 };
        const [left, right, top, bottom] = m.slice(1).map(Number);
        return { left, right, top, bottom };
      },
      // The icons a window offers the window manager (_NET_WM_ICON), in its order:
      // [{width, height, argb}], argb holding one 0xAARRGGBB number a pixel, rows top
      // to bottom.
      async windowIcons(id) {
        const { stdout } = await execFileP(
          'xprop',
          ['-id', id, '-notype', '-f', '_NET_WM_ICON', '32c', '=$0+\n', '_NET_WM_ICON'],
          { env, maxBuffer: 64 * 1024 * 1024 },
        );
        const m = /^_NET_WM_ICON=(.*)$/m.exec(stdout);
        if (!m) return [];
        const values = m[1].split(',').map((v) => Number(v.trim()));
        const icons = [];
        for (let i = 0; i < values.length; ) {
          const [width, height] = values.slice(i, i + 2);
          const argb = values.slice(i + 2, i + 2 + width * height);
          if (!(width > 0 && height > 0) || argb.length !== width * height) {
            throw new Error(`_NET_WM_ICON of ${id} is malformed at value ${i}`);
          }
          icons.push({ width, height, argb });
          i += 2 + width * height;
        }
        return icons;
      },
      // Runs an X tool (xdotool, wmctrl, xprop...) on this display.
      async x(command, ...args) {
        const { stdout } = await execFileP(command, args, { env });
        return stdout;
      },
      screen() {
        return readXwd(path.join(fbdir, 'Xvfb_screen0'));
      },
      // A PNG of the whole screen, or of `area` ({x, y, width, height}) of it.
      screenshot(file, area = null) {
        fs.mkdirSync(path.dirname(file), { recursive: true });
        const screen = readXwd(path.join(fbdir, 'Xvfb_screen0'));
        const shot = area
          ? { width: area.width, height: area.height, pixel: (x, y) => screen.pixel(area.x + x, area.y + y) }
          : screen;
        fs.writeFileSync(file, encodePng(shot));
        return file;
      },
      stop,
    };
  } catch (error) {
    const details = started.map((c) => c.describe()).join('\n');
    await stop();
    throw new Error(`${error.message}\n${details}`);
  }
}
