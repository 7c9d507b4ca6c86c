// The host side of the tray, as a panel sees it: finds a registered item through
// the watcher, reads its properties, clicks it, reads its exported menu and
// chooses entries, and records the signals of both, in arrival order.
import dbus from 'dbus-next';
import { spawnTracked, stopGroup, unlessExits, whenFound, withTimeout } from './procs.mjs';
import { TRAY_WATCHER, addMatch, connectBus, nameOwner, waitForNameOwner } from './desktop.mjs';

const { Message, Variant } = dbus;
const ITEM_IFACE = 'org.kde.StatusNotifierItem';
const MENU_IFACE = 'com.canonical.dbusmenu';
const DEFAULT_ITEM_PATH = '/StatusNotifierItem';
const WATCHER_PATH = '/StatusNotifierWatcher';
const WAIT_MS = 20000;

// A watcher entry is "<bus name>" or "<bus name><object path>".
export function parseTrayEntry(entry) {
  const slash = entry.indexOf('/');
  if (slash < 0) return { service: entry, path: DEFAULT_ITEM_PATH };
  return { service: entry.slice(0, slash), path: entry.slice(slash) };
}

// Whether a watcher entry belongs to the program with that unique name and pid.
export function entryOf(program) {
  return (entry) => {
    const { service } = parseTrayEntry(entry);
    return service === program.owner || service.startsWith(`org.kde.StatusNotifierItem-${program.pid}-`);
  };
}

function plain(value) {
  return value instanceof Variant ? plain(value.value) : value;
}

// One menu node of GetLayout's (ia{sv}av), with plain property values.
function menuNode([id, props, children]) {
  const properties = Object.fromEntries(Object.entries(props).map(([k, v]) => [k, plain(v)]));
  return { id, properties, children: children.map((c) => menuNode(plain(c))) };
}

// Starts a StatusNotifierWatcher on the desktop's bus; resolves once it owns its name.
export async function startTrayWatcher(desktop, ms = WAIT_MS) {
  const owning = waitForNameOwner(desktop.bus, TRAY_WATCHER, ms, `a new watcher to own ${TRAY_WATCHER}`);
  const watcher = spawnTracked('status-notifier-watcher', 'status-notifier-watcher', [], { env: desktop.peerEnv });
  try {
    await unlessExits(watcher, owning, `it owned ${TRAY_WATCHER}`);
  } catch (e) {
    await stopGroup(watcher, 1000);
    throw e;
  }
  return watcher;
}

// A watcher of the bare minimum that serves its object before it takes its name,
// so that an item that calls the moment the name appears always reaches it. It
// keeps its hosts as KDE's watcher does: it says when one registers and when one
// goes (StatusNotifierHostUnregistered), which Debian's headless one does not.
export async function startMinimalWatcher(desktop) {
  const bus = await connectBus(desktop.busAddress);
  const items = [];
  const hosts = new Set();
  // Calls still buffered when it stops are swallowed: answering them on the closed
  // connection would throw inside the bus library.
  let stopped = false;
  const send = (msg) => stopped || bus.send(msg);
  const stop = () => {
    if (stopped) return;
    stopped = true;
    bus.disconnect();
  };
  await addMatch(bus, "type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',member='NameOwnerChanged'");
  bus.on('message', (msg) => {
    if (stopped || msg.member !== 'NameOwnerChanged' || msg.sender !== 'org.freedesktop.DBus') return;
    const [name, , owner] = msg.body;
    if (owner || !hosts.delete(name)) return;
    send(Message.newSignal(WATCHER_PATH, TRAY_WATCHER, 'StatusNotifierHostUnregistered', '', []));
  });
  bus.addMethodHandler((msg) => {
    if (stopped) return true;
    if (msg.path !== WATCHER_PATH) return false;
    if (msg.interface === TRAY_WATCHER && msg.member === 'RegisterStatusNotifierItem') {
      const [arg] = msg.body;
      const entry = arg.startsWith('/') ? `${msg.sender}${arg}` : arg;
      if (!items.includes(entry)) items.push(entry);
      send(Message.newMethodReturn(msg));
      send(Message.newSignal(WATCHER_PATH, TRAY_WATCHER, 'StatusNotifierItemRegistered', 's', [entry]));
      return true;
    }
    if (msg.interface === TRAY_WATCHER && msg.member === 'RegisterStatusNotifierHost') {
      hosts.add(msg.body[0]);
      send(Message.newMethodReturn(msg));
      send(Message.newSignal(WATCHER_PATH, TRAY_WATCHER, 'StatusNotifierHostRegistered', '', []));
      return true;
    }
    if (msg.interface === 'org.freedesktop.DBus.Properties' && msg.member === 'Get' &&
      msg.body[1] === 'RegisteredStatusNotifierItems') {
      send(Message.newMethodReturn(msg, 'v', [new Variant('as', [...items])]));
      return true;
    }
    if (msg.interface === 'org.freedesktop.DBus.Properties' && msg.member === 'Get' &&
      msg.body[1] === 'IsStatusNotifierHostRegistered') {
      send(Message.newMethodReturn(msg, 'v', [new Variant('b', hosts.size > 0)]));
      return true;
    }
    return false;
  });
  const reply = await bus.requestName(TRAY_WATCHER, 0);
  if (reply !== dbus.RequestNameReply.PRIMARY_OWNER) {
    stop();
    throw new Error(`could not own ${TRAY_WATCHER} (reply ${reply})`);
  }
  // Its name goes with its connection.
  return { stop };
}

export class TrayHost {
  constructor(bus) {
    this.bus = bus;
    this.log = [];
    this.waiters = new Set();
    bus.on('message', (msg) => {
      if (msg.type !== dbus.MessageType.SIGNAL) return;
      if (![ITEM_IFACE, MENU_IFACE, TRAY_WATCHER].includes(msg.interface)) return;
      this.log.push({ sender: msg.sender, path: msg.path, member: msg.member, body: msg.body });
      for (const w of this.waiters) w();
    });
  }

  // A connection of its own, as a panel has; it hears of registrations from now on.
  static async connect(desktop) {
    const host = new TrayHost(await connectBus(desktop.busAddress));
    await host.addMatch(`type='signal',interface='${TRAY_WATCHER}',member='StatusNotifierItemRegistered'`);
    return host;
  }

  mark() {
    return this.log.length;
  }

  // Resolves with the first entry registered after `since` that `predicate` accepts,
  // as the watcher announces it: a watcher that has just appeared may not answer
  // calls yet, but its signal means it has taken the item.
  waitForRegistered(predicate, { since = 0, ms = WAIT_MS } = {}) {
    const found = whenFound(
      this.waiters,
      () =>
        this.log
          .slice(since)
          .find((s) => s.member === 'StatusNotifierItemRegistered' && predicate(s.body[0]))?.body[0],
    );
    return withTimeout(found.promise, ms, 'waiting for a tray item to register').finally(found.stop);
  }

  close() {
    this.bus.disconnect();
  }

  call(destination, path, iface, member, signature = '', body = []) {
    return withTimeout(
      this.bus.call(new Message({ destination, path, interface: iface, member, signature, body })),
      WAIT_MS,
      `calling ${iface}.${member} on ${destination}${path}`,
    );
  }

  async addMatch(rule) {
    await this.call('org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus', 'AddMatch', 's', [rule]);
  }

  // The item registered for `predicate`'s entry, with its signals recorded from now on.
  async item(desktop, predicate, ms = WAIT_MS) {
    const entry = await desktop.waitForTrayItem(predicate, ms);
    const { service, path } = parseTrayEntry(entry);
    const owner = service.startsWith(':') ? service : await nameOwner(this.bus, service);
    if (!owner) throw new Error(`tray item ${entry} has no owner`);
    await this.addMatch(`type='signal',sender='${owner}',interface='${ITEM_IFACE}'`);
    await this.addMatch(`type='signal',sender='${owner}',interface='${MENU_IFACE}'`);
    return new TrayItem(this, { entry, service, path, owner });
  }
}

export class TrayItem {
  constructor(host, { entry, service, path, owner }) {
    this.host = host;
    this.entry = entry;
    this.service = service;
    this.path = path;
    this.owner = owner;
    this.menuPath = null;
  }

  // This item's signals so far ("NewToolTip", "ItemsPropertiesUpdated", ...).
  signals() {
    return this.host.log.filter((s) => s.sender === this.owner);
  }

  mark() {
    return this.signals().length;
  }

  // Resolves with the first signal after `since` that `predicate` accepts.
  waitForSignal(predicate, { since = 0, ms = WAIT_MS, what = 'a tray signal' } = {}) {
    const found = whenFound(this.host.waiters, () => this.signals().slice(since).find(predicate));
    const seen = () =>
      this.signals()
        .slice(since)
        .map((s) => s.member)
        .join(', ');
    return withTimeout(found.promise, ms, `waiting for ${what}`)
      .catch((e) => {
        throw new Error(`${e.message}; seen since: [${seen()}]`);
      })
      .finally(found.stop);
  }

  waitForItemSignal(member, options = {}) {
    return this.waitForSignal((s) => s.path === this.path && s.member === member, { what: member, ...options });
  }

  async property(name) {
    const reply = await this.host.call(this.service, this.path, 'org.freedesktop.DBus.Properties', 'Get', 'ss', [
      ITEM_IFACE,
      name,
    ]);
    return plain(reply.body[0]);
  }

  async properties() {
    const reply = await this.host.call(this.service, this.path, 'org.freedesktop.DBus.Properties', 'GetAll', 's', [
      ITEM_IFACE,
    ]);
    return Object.fromEntries(Object.entries(reply.body[0]).map(([k, v]) => [k, plain(v)]));
  }

  // The tooltip's text: the third member of (sa(iiay)ss).
  async tooltip() {
    return (await this.property('ToolTip'))[2];
  }

  // Every image of IconPixmap, in the item's order: [{width, height, argb}].
  async pixmaps() {
    return (await this.property('IconPixmap')).map(([width, height, argb]) => ({
      width,
      height,
      argb: Buffer.from(argb),
    }));
  }

  // The image of IconPixmap that is `width` pixels wide, as a panel of that size takes it.
  async pixmap(width = 32) {
    return (await this.pixmaps()).find((p) => p.width === width) ?? null;
  }

  // A click as a panel reports it: "Activate" for the primary button,
  // "SecondaryActivate" for the middle one, "ContextMenu" for the secondary one.
  press(method, x = 0, y = 0) {
    return this.host.call(this.service, this.path, ITEM_IFACE, method, 'ii', [x, y]);
  }

  activate(x = 0, y = 0) {
    return this.press('Activate', x, y);
  }

  async menu() {
    this.menuPath ??= await this.property('Menu');
    return this.menuPath;
  }

  // The menu's entries below the root: [{id, properties, children}].
  async layout() {
    const reply = await this.host.call(this.service, await this.menu(), MENU_IFACE, 'GetLayout', 'iias', [0, -1, []]);
    return menuNode(reply.body[1]).children;
  }

  // The entry whose label is `label`.
  async menuEntry(label) {
    const found = (await this.layout()).find((e) => e.properties.label === label);
    if (!found) throw new Error(`no menu entry labelled "${label}"`);
    return found;
  }

  // Chooses an entry, as a click on it in the opened menu does.
  async click(id) {
    await this.host.call(this.service, await this.menu(), MENU_IFACE, 'Event', 'isvu', [
      id,
      'clicked',
      new Variant('i', 0),
      0,
    ]);
  }

  // Resolves with the new value of `property` of entry `id` once the menu announces it.
  async waitForEntryProperty(id, property, { since = 0, ms = WAIT_MS } = {}) {
    const path = await this.menu();
    const valueIn = (s) => {
      if (s.path !== path || s.member !== 'ItemsPropertiesUpdated') return undefined;
      const entry = s.body[0].find(([eid]) => eid === id);
      return entry && property in entry[1] ? plain(entry[1][property]) : undefined;
    };
    const s = await this.waitForSignal((sig) => valueIn(sig) !== undefined, {
      since,
      ms,
      what: `a new "${property}" of menu entry ${id}`,
    });
    return valueIn(s);
  }
}
