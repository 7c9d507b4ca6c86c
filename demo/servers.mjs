// Loopback servers of the demo web application: one HTTPS server per server host,
// an "other origin" server on the primary host's port 8443, and an HTTP proxy that
// maps those names to them. The proxy never connects anywhere but to these servers.
import { execFile } from 'node:child_process';
import { createHash, randomUUID } from 'node:crypto';
import { EventEmitter } from 'node:events';
import { mkdirSync, readFileSync } from 'node:fs';
import { readFile } from 'node:fs/promises';
import http from 'node:http';
import https from 'node:https';
import net from 'node:net';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

const run = promisify(execFile);
const APP_DIR = path.join(path.dirname(fileURLToPath(import.meta.url)), 'app');
export const OTHER_PORT = 8443;

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.webmanifest': 'application/manifest+json; charset=utf-8',
  '.png': 'image/png',
  '.txt': 'text/plain; charset=utf-8',
};

// What a browser may keep between visits; pages and everything else it may not.
const CACHED = new Set(['.js', '.css', '.png']);

// Routes per server kind: request path -> file in demo/app.
const ROUTES = {
  app: {
    '/': 'index.html',
    '/app.js': 'app.js',
    '/style.css': 'style.css',
    '/manifest.webmanifest': 'manifest.webmanifest',
    '/framed': 'framed.html',
    '/nota.txt': 'nota.txt',
    // The same note as a file to save, whatever the browser could show.
    '/descargar': 'nota.txt',
  },
  other: {
    '/': 'other.html',
    '/other.js': 'other.js',
    '/style.css': 'style.css',
  },
};

// Self-signed certificate whose names are the two server hosts.
async function makeCertificate(dir, hosts) {
  mkdirSync(dir, { recursive: true });
  const certPath = path.join(dir, 'servers-cert.pem');
  const keyPath = path.join(dir, 'servers-key.pem');
  await run('openssl', [
    'req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes',
    '-keyout', keyPath, '-out', certPath, '-days', '7', '-subj', `/CN=${hosts[0]}`,
    '-addext', `subjectAltName=${hosts.map((h) => `DNS:${h}`).join(',')}`,
  ]);
  return { certPath, key: readFileSync(keyPath), cert: readFileSync(certPath) };
}

function fill(text, vars) {
  return text.replace(/\{\{(\w+)\}\}/g, (m, name) => (name in vars ? vars[name] : m));
}

function escapeHtml(s) {
  return String(s).replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
}

function listen(server) {
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      server.off('error', reject);
      resolve(server.address().port);
    });
  });
}

// `paintBeacon` (benchmarks only): the web application's page reports its first
// contentful paint (POST /bench/paint), emitted as `paint` on `requests`.
export async function startServers({ primaryHost, secondaryHost, dir, paintBeacon = false }) {
  const hosts = [primaryHost, secondaryHost].map((h) => String(h).toLowerCase());
  const [primary, secondary] = hosts;
  const { certPath, key, cert } = await makeCertificate(dir, hosts);
  // The same names under a certificate nobody was told to trust.
  const stranger = await makeCertificate(path.join(dir, 'untrusted'), hosts);

  // Every request that reaches a server, in arrival order.
  const requests = new EventEmitter();
  requests.log = [];
  requests.connects = [];
  requests.forHost = (host) => requests.log.filter((r) => r.host === host);

  // Per host: 'up', 'down', 'untrusted', or the status the proxy answers CONNECT with instead.
  const modes = new Map(hosts.map((h) => [h, 'up']));
  const tunnels = new Set();
  const servers = [];
  const beacon = paintBeacon ? `<script>\n${await readFile(path.join(APP_DIR, 'paint-beacon.js'), 'utf8')}</script>\n` : '';

  function handler(kind, host, port) {
    const origin = port === 443 ? `https://${host}` : `https://${host}:${port}`;
    const vars = {
      HOST: escapeHtml(host),
      PRIMARY: escapeHtml(primary),
      SECONDARY: escapeHtml(secondary),
      OTHER_ORIGIN: escapeHtml(`https://${primary}:${OTHER_PORT}`),
      PRIMARY_ORIGIN: escapeHtml(`https://${primary}`),
    };
    return async (req, res) => {
      const url = new URL(req.url, origin);
      const entry = {
        host,
        port,
        method: req.method,
        path: url.pathname,
        url: req.url,
        headers: req.headers,
        cookie: req.headers.cookie ?? '',
      };
      requests.log.push(entry);
      requests.emit('request', entry);
      if (kind === 'app' && url.pathname === '/entrar' && req.method === 'POST') {
        // A login as web applications keep one: a 30-day cookie that scripts cannot
        // read, and a session cookie beside it.
        res.writeHead(204, {
          'set-cookie': [
            `qv_sesion=${randomUUID()}; Max-Age=2592000; Path=/; Secure; HttpOnly; SameSite=Lax`,
            'qv_visita=1; Path=/; Secure; HttpOnly; SameSite=Lax',
          ],
          'cache-control': 'no-store',
        });
        res.end();
        return;
      }
      if (beacon && kind === 'app' && url.pathname === '/bench/paint' && req.method === 'POST') {
        let text = '';
        req.setEncoding('utf8');
        req.on('data', (chunk) => {
          text += chunk;
        });
        req.on('end', () => {
          res.writeHead(204, { 'cache-control': 'no-store' });
          res.end();
          try {
            requests.emit('paint', { host, ...JSON.parse(text) });
          } catch {
            // Not a report of the beacon's: nothing to tell.
          }
        });
        return;
      }
      const file = ROUTES[kind][url.pathname];
      if (!file || (req.method !== 'GET' && req.method !== 'HEAD')) {
        res.writeHead(404, { 'content-type': 'text/plain; charset=utf-8' });
        res.end('No encontrado\n');
        return;
      }
      const ext = path.extname(file);
      let body = await readFile(path.join(APP_DIR, file));
      if (ext === '.html' || ext === '.js' || ext === '.webmanifest') body = fill(body.toString('utf8'), vars);
      if (beacon && kind === 'app' && file === 'index.html') body = body.replace('</body>', `${beacon}</body>`);
      const headers = { 'content-type': TYPES[ext], 'cache-control': 'no-store' };
      if (url.pathname === '/descargar') headers['content-disposition'] = 'attachment; filename="nota-de-qorva.txt"';
      if (CACHED.has(ext)) {
        // Scripts, styles and pictures as web applications serve them: kept for an
        // hour, then asked for again with their tag.
        const tag = `"${createHash('sha256').update(body).digest('hex').slice(0, 16)}"`;
        headers['cache-control'] = 'max-age=3600';
        headers.etag = tag;
        if (req.headers['if-none-match'] === tag) {
          res.writeHead(304, headers);
          res.end();
          return;
        }
      }
      res.writeHead(200, headers);
      res.end(req.method === 'HEAD' ? undefined : body);
    };
  }

  async function serve(kind, host, port, tls = { key, cert }) {
    const server = https.createServer({ key: tls.key, cert: tls.cert }, handler(kind, host, port));
    server.keepAliveTimeout = 2000;
    servers.push(server);
    return listen(server);
  }

  // "<host>:<port>" as asked for in CONNECT -> loopback port.
  const targets = new Map();
  // `untrustedPort`: the same pages under the untrusted certificate.
  for (const host of hosts) {
    targets.set(`${host}:443`, {
      host,
      port: await serve('app', host, 443),
      untrustedPort: await serve('app', host, 443, stranger),
    });
  }
  targets.set(`${primary}:${OTHER_PORT}`, { host: primary, port: await serve('other', primary, OTHER_PORT) });

  const proxy = http.createServer((req, res) => {
    // Plain-HTTP proxying is never offered.
    requests.connects.push({ target: req.url, allowed: false });
    res.writeHead(403, { 'content-type': 'text/plain; charset=utf-8' });
    res.end('Destino no permitido\n');
  });
  proxy.on('connect', (req, client, head) => {
    const target = targets.get(String(req.url).toLowerCase());
    const mode = target ? modes.get(target.host) : undefined;
    const untrusted = mode === 'untrusted' && target.untrustedPort !== undefined;
    const allowed = mode === 'up' || untrusted;
    const record = { target: req.url, allowed };
    if (typeof mode === 'number') record.status = mode;
    if (untrusted) record.untrusted = true;
    requests.connects.push(record);
    requests.emit('connect', record);
    client.on('error', () => client.destroy());
    if (typeof mode === 'number') {
      // What a real proxy sends for a server it cannot reach: an error status with
      // a page of its own.
      const body = `<!DOCTYPE html><title>${mode}</title><p>El proxy no pudo llegar a ${escapeHtml(req.url)}.</p>\n`;
      client.end(
        `HTTP/1.1 ${mode} ${http.STATUS_CODES[mode] ?? 'Error'}\r\nContent-Type: text/html; charset=utf-8\r\n` +
          `Content-Length: ${Buffer.byteLength(body)}\r\nConnection: close\r\n\r\n${body}`,
        () => client.destroy(),
      );
      return;
    }
    if (target && !allowed) {
      // A host set down: the tunnel opens and closes at once, so the client's TLS
      // handshake fails as with a server that is gone. An HTTP answer from the
      // proxy would count as the server answering.
      client.end('HTTP/1.1 200 Connection Established\r\n\r\n', () => client.destroy());
      return;
    }
    if (!allowed) {
      client.end('HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n', () =>
        client.destroy(),
      );
      return;
    }
    const upstream = net.connect(untrusted ? target.untrustedPort : target.port, '127.0.0.1');
    const tunnel = { host: target.host, client, upstream };
    tunnels.add(tunnel);
    const drop = () => {
      tunnels.delete(tunnel);
      client.destroy();
      upstream.destroy();
    };
    upstream.on('error', drop);
    client.on('close', drop);
    upstream.on('close', drop);
    upstream.on('connect', () => {
      client.write('HTTP/1.1 200 Connection Established\r\n\r\n');
      if (head && head.length) upstream.write(head);
      client.pipe(upstream);
      upstream.pipe(client);
    });
  });
  servers.push(proxy);
  const proxyPort = await listen(proxy);

  function setMode(host, mode) {
    const h = String(host).toLowerCase();
    if (!modes.has(h)) throw new Error(`unknown server host ${host}`);
    modes.set(h, mode);
    if (mode === 'up') return;
    for (const t of [...tunnels]) {
      if (t.host === h) {
        t.client.destroy();
        t.upstream.destroy();
      }
    }
  }

  return {
    proxyUrl: `http://127.0.0.1:${proxyPort}`,
    certPath,
    hosts: { primary, secondary },
    requests,
    // Down means every tunnel to the host fails, open ones included, so no
    // kept-alive connection keeps it reachable.
    setUp(host, isUp) {
      setMode(host, isUp ? 'up' : 'down');
    },
    // The proxy answers CONNECT to the host with `status` (502 by default) instead
    // of a tunnel, open tunnels cut; setUp(host, true) ends it.
    // The host's pages come with a certificate of the same names that nobody
    // trusts, open tunnels cut; setUp(host, true) ends it.
    setUntrusted(host) {
      setMode(host, 'untrusted');
    },
    setProxyError(host, status = 502) {
      if (!Number.isInteger(status) || status < 400 || status > 599) throw new Error(`not an error status: ${status}`);
      setMode(host, status);
    },
    async close() {
      for (const t of tunnels) {
        t.client.destroy();
        t.upstream.destroy();
      }
      tunnels.clear();
      await Promise.all(
        servers.map(
          (s) =>
            new Promise((resolve) => {
              s.close(() => resolve());
              s.closeAllConnections?.();
            }),
        ),
      );
    },
  };
}
