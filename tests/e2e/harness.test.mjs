// The test desktop and the loopback servers against real peers, without the program.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { X509Certificate } from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import tls from 'node:tls';
import { after, before, describe, test } from 'node:test';
import { once } from 'node:events';
import dbus from 'dbus-next';
import { startServers } from '../../demo/servers.mjs';
import { startDesktop } from './support/desktop.mjs';

const PRIMARY = 'app.qorva.example';
const SECONDARY = 'backup.qorva.example';

function run(command, args, env) {
  return new Promise((resolve) => {
    execFile(command, args, { env }, (error, stdout, stderr) =>
      resolve({ code: error ? (error.code ?? 1) : 0, stdout, stderr }),
    );
  });
}

describe('test desktop', { timeout: 60000 }, () => {
  let tmp;
  let desktop;
  before(async () => {
    tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-e2e-desktop-'));
    desktop = await startDesktop({ tmp });
  });
  after(async () => {
    await desktop?.stop();
    fs.rmSync(tmp, { recursive: true, force: true });
  });

  test('its environment points at fresh folders of its own', () => {
    const { env } = desktop;
    for (const key of ['HOME', 'XDG_DATA_HOME', 'XDG_CONFIG_HOME', 'XDG_CACHE_HOME', 'XDG_RUNTIME_DIR']) {
      assert.ok(env[key].startsWith(tmp), `${key}=${env[key]}`);
      assert.deepEqual(fs.readdirSync(env[key]), [], `${key} is empty`);
    }
    assert.equal(fs.statSync(env.XDG_RUNTIME_DIR).mode & 0o777, 0o700);
    assert.equal(env.DISPLAY, desktop.display);
    assert.equal(env.DBUS_SESSION_BUS_ADDRESS, desktop.busAddress);
    assert.equal(env.WEBKIT_DISABLE_DMABUF_RENDERER, '1');
  });

  test('openbox manages the screen', async () => {
    const check = await desktop.x('xprop', '-root', '-notype', '_NET_SUPPORTING_WM_CHECK');
    const id = /0x[0-9a-f]+/i.exec(check)?.[0];
    assert.ok(id, check);
    const name = await desktop.x('xprop', '-id', id, '-notype', '_NET_WM_NAME');
    assert.match(name, /"Openbox"/);
  });

  test('notifications sent over the private bus reach dunst as sent', async () => {
    const cases = [
      { app: 'Prueba', summary: 'Hola', body: 'Un texto sencillo', entry: 'com.example.prueba' },
      { app: 'Qorva Messenger', summary: 'Qorva Messenger sigue abierto', body: 'Está en la bandeja, junto al reloj. «ñ»', entry: 'com.mirtalo.messenger' },
    ];
    for (const c of cases) {
      const sent = await run(
        'gdbus',
        ['call', '--session', '--dest', 'org.freedesktop.Notifications', '--object-path', '/org/freedesktop/Notifications',
          '--method', 'org.freedesktop.Notifications.Notify', c.app, '0', '', c.summary, c.body, '[]',
          `{"desktop-entry": <"${c.entry}">}`, '5000'],
        desktop.env,
      );
      assert.equal(sent.code, 0, sent.stderr);
      const shown = await desktop.waitForNotification((n) => n.summary === c.summary);
      assert.equal(shown.app, c.app);
      assert.equal(shown.body, c.body);
      assert.equal(shown.desktopEntry, c.entry);
    }
  });

  test('settling waits for every notification sent before it', async () => {
    const before = desktop.notifications().length;
    const sends = [];
    for (let i = 0; i < 5; i++) {
      sends.push(
        run('gdbus', ['call', '--session', '--dest', 'org.freedesktop.Notifications', '--object-path',
          '/org/freedesktop/Notifications', '--method', 'org.freedesktop.Notifications.Notify', 'Ráfaga', '0', '',
          `Aviso ${i}`, 'cuerpo', '[]', '{}', '5000'], desktop.env),
      );
    }
    for (const r of await Promise.all(sends)) assert.equal(r.code, 0, r.stderr);
    await desktop.settleNotifications();
    const burst = desktop.notifications().slice(before).filter((n) => n.app === 'Ráfaga');
    assert.deepEqual(burst.map((n) => n.summary).sort(), [0, 1, 2, 3, 4].map((i) => `Aviso ${i}`));
  });

  test('a tray watcher takes item registrations', async () => {
    assert.deepEqual(await desktop.trayItems(), []);
    await desktop.bus.call(
      new dbus.Message({
        destination: 'org.kde.StatusNotifierWatcher',
        path: '/StatusNotifierWatcher',
        interface: 'org.kde.StatusNotifierWatcher',
        member: 'RegisterStatusNotifierItem',
        signature: 's',
        body: ['/StatusNotifierItem'],
      }),
    );
    const items = await desktop.trayItems();
    assert.equal(items.length, 1, JSON.stringify(items));
    assert.ok(items[0].startsWith(desktop.bus.name), JSON.stringify(items));
  });

  test('a tray host of ours is registered with the watcher, as a panel is', async () => {
    const { body } = await desktop.bus.call(
      new dbus.Message({
        destination: 'org.kde.StatusNotifierWatcher',
        path: '/StatusNotifierWatcher',
        interface: 'org.freedesktop.DBus.Properties',
        member: 'Get',
        signature: 'ss',
        body: ['org.kde.StatusNotifierWatcher', 'IsStatusNotifierHostRegistered'],
      }),
    );
    assert.match(desktop.trayHost.name, /^org\.kde\.StatusNotifierHost-\d+-\d+$/);
    assert.equal(body[0].value, true);
  });

  test('a screenshot is a PNG of the whole screen', () => {
    const file = desktop.screenshot(path.join(tmp, 'shot.png'));
    const png = fs.readFileSync(file);
    assert.deepEqual([...png.subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
    assert.equal(png.toString('latin1', 12, 16), 'IHDR');
    assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [1280, 1024]);
  });
});

describe('loopback servers and proxy', { timeout: 60000 }, () => {
  let tmp;
  let servers;
  const curlEnv = { PATH: process.env.PATH };
  const curl = (url, extra = []) =>
    run('curl', ['-sS', '--max-time', '10', '--proxy', servers.proxyUrl, '--cacert', servers.certPath,
      '-w', '\n%{http_code}', ...extra, url], curlEnv);

  before(async () => {
    tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-e2e-servers-'));
    servers = await startServers({ primaryHost: PRIMARY, secondaryHost: SECONDARY, dir: tmp });
  });
  after(async () => {
    await servers?.close();
    fs.rmSync(tmp, { recursive: true, force: true });
  });

  test('the certificate names exactly the two server hosts', () => {
    const cert = new X509Certificate(fs.readFileSync(servers.certPath));
    assert.equal(cert.subjectAltName, `DNS:${PRIMARY}, DNS:${SECONDARY}`);
  });

  test('the proxy reaches the pages of both hosts and of the other origin', async () => {
    const cases = [
      { url: `https://${PRIMARY}/`, status: 200, has: [`Servidor: ${PRIMARY}`, '<title>Qorva Messenger</title>'] },
      { url: `https://${SECONDARY}/`, status: 200, has: [`Servidor: ${SECONDARY}`, '<title>Qorva Messenger</title>'] },
      { url: `https://${PRIMARY}/manifest.webmanifest?ping=1712345678901`, status: 200, has: ['"name": "Qorva Messenger"'] },
      { url: `https://${SECONDARY}/manifest.webmanifest?ping=1`, status: 200, has: ['"lang": "es"'] },
      { url: `https://${SECONDARY}/no-existe`, status: 404, has: ['No encontrado'] },
      { url: `https://${PRIMARY}/framed`, status: 200, has: [`src="https://${PRIMARY}:8443/"`] },
      { url: `https://${PRIMARY}:8443/`, status: 200, has: ['Otro sitio', '/other.js'] },
      { url: `https://${PRIMARY}:8443/other.js`, status: 200, has: [`'https://${PRIMARY}'`] },
    ];
    for (const c of cases) {
      const r = await curl(c.url);
      assert.equal(r.code, 0, `${c.url}: ${r.stderr}`);
      const status = Number(r.stdout.slice(r.stdout.lastIndexOf('\n') + 1));
      assert.equal(status, c.status, c.url);
      for (const text of c.has) assert.ok(r.stdout.includes(text), `${c.url} lacks ${text}`);
    }
    const probe = servers.requests.forHost(PRIMARY).find((r) => r.path === '/manifest.webmanifest');
    assert.equal(probe?.url, '/manifest.webmanifest?ping=1712345678901');
  });

  test('the proxy refuses every other target', async () => {
    const ownPort = new URL(servers.proxyUrl).port;
    const cases = [
      { url: 'https://example.org/', target: 'example.org:443' },
      { url: `https://${SECONDARY}:8443/`, target: `${SECONDARY}:8443` },
      { url: `https://${PRIMARY}:444/`, target: `${PRIMARY}:444` },
      { url: `https://sub.${PRIMARY}/`, target: `sub.${PRIMARY}:443` },
      { url: `https://127.0.0.1:${ownPort}/`, target: `127.0.0.1:${ownPort}` },
      { url: `http://${PRIMARY}/`, target: `http://${PRIMARY}/` },
    ];
    for (const c of cases) {
      const r = await curl(c.url);
      const status = Number(r.stdout.slice(r.stdout.lastIndexOf('\n') + 1));
      assert.ok(r.code !== 0 || status === 403, `${c.url} went through: ${status}`);
      const seen = servers.requests.connects.filter((x) => x.target === c.target);
      assert.ok(seen.length > 0 && seen.every((x) => !x.allowed), `${c.target}: ${JSON.stringify(seen)}`);
    }
  });

  test('the login sets a 30-day cookie and a session one; the log keeps the cookies sent', async () => {
    const login = await curl(`https://${PRIMARY}/entrar`, ['-X', 'POST', '-i']);
    assert.equal(login.code, 0, login.stderr);
    const cookies = login.stdout.split('\r\n').filter((l) => /^set-cookie:/i.test(l)).map((l) => l.slice(12));
    assert.equal(cookies.length, 2, login.stdout);
    assert.match(cookies[0], /^qv_sesion=[0-9a-f-]{36}; Max-Age=2592000; Path=\/; Secure; HttpOnly; SameSite=Lax$/);
    assert.equal(cookies[1], 'qv_visita=1; Path=/; Secure; HttpOnly; SameSite=Lax');
    const session = cookies[0].split(';')[0];
    await curl(`https://${PRIMARY}/?con=galleta`, ['-b', session]);
    const seen = servers.requests.log.find((r) => r.url === '/?con=galleta');
    assert.equal(seen?.cookie, session);

    const saved = await curl(`https://${PRIMARY}/descargar`, ['-i']);
    assert.match(saved.stdout, /\r\ncontent-disposition: attachment; filename="nota-de-qorva.txt"\r\n/i);
  });

  test('a host whose proxy errs gets that status for its tunnels, and comes back', async () => {
    // curl's %{http_connect} is the proxy's answer to CONNECT.
    const connectStatus = async (host) => {
      const r = await run('curl', ['-sS', '--max-time', '10', '--proxy', servers.proxyUrl, '--cacert', servers.certPath,
        '-o', '/dev/null', '-w', '%{http_connect}', `https://${host}/`], curlEnv);
      return Number(r.stdout.trim());
    };
    try {
      for (const status of [502, 503]) {
        servers.setProxyError(PRIMARY, status);
        assert.equal(await connectStatus(PRIMARY), status);
        assert.deepEqual(servers.requests.connects.at(-1), { target: `${PRIMARY}:443`, allowed: false, status });
        assert.equal(await connectStatus(SECONDARY), 200);
      }
      assert.throws(() => servers.setProxyError(PRIMARY, 200), /not an error status/);
    } finally {
      servers.setUp(PRIMARY, true);
    }
    assert.equal(await connectStatus(PRIMARY), 200);
  });

  test('a host set untrusted shows a certificate of its names that nobody trusts, and comes back', async () => {
    try {
      servers.setUntrusted(PRIMARY);
      const refused = await curl(`https://${PRIMARY}/`);
      // 60: the peer's certificate is not signed by a known authority.
      assert.equal(refused.code, 60, refused.stderr);
      assert.deepEqual(servers.requests.connects.at(-1), { target: `${PRIMARY}:443`, allowed: true, untrusted: true });
      const insecure = await curl(`https://${PRIMARY}/`, ['--insecure']);
      assert.match(insecure.stdout, new RegExp(`Servidor: ${PRIMARY.replace(/\./g, '\\.')}`));
      assert.equal((await curl(`https://${SECONDARY}/`)).code, 0);
    } finally {
      servers.setUp(PRIMARY, true);
    }
    const back = await curl(`https://${PRIMARY}/`);
    assert.equal(back.code, 0, back.stderr);
  });

  test('a host set down refuses tunnels, cuts open ones, and comes back', async () => {
    // A kept-alive tunnel, as a browser holds one.
    const socket = await new Promise((resolve, reject) => {
      const proxy = new URL(servers.proxyUrl);
      const req = http.request({ host: proxy.hostname, port: proxy.port, method: 'CONNECT', path: `${PRIMARY}:443` });
      req.once('connect', (res, s) => (res.statusCode === 200 ? resolve(s) : reject(new Error(`${res.statusCode}`))));
      req.once('error', reject);
      req.end();
    });
    const secure = tls.connect({ socket, servername: PRIMARY, ca: fs.readFileSync(servers.certPath) });
    await once(secure, 'secureConnect');
    const closed = once(secure, 'close');

    servers.setUp(PRIMARY, false);
    await closed;
    const down = await curl(`https://${PRIMARY}/`);
    assert.notEqual(down.code, 0);
    const other = await curl(`https://${SECONDARY}/`);
    assert.equal(other.code, 0, other.stderr);
    const otherPort = await curl(`https://${PRIMARY}:8443/`);
    assert.notEqual(otherPort.code, 0, 'the other-origin port of a down host stays reachable');

    servers.setUp(PRIMARY, true);
    const back = await curl(`https://${PRIMARY}/`);
    assert.equal(back.code, 0, back.stderr);
    assert.match(back.stdout, new RegExp(`Servidor: ${PRIMARY.replace(/\./g, '\\.')}`));
  });
});
