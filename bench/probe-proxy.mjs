// A loopback HTTP proxy that notes when a page first asks for a given host and then
// refuses every request: the page's first network request is the load mark that both
// contenders share, and nothing ever leaves the machine.
import http from 'node:http';
import { performance } from 'node:perf_hooks';

export async function startProbeProxy(host) {
  const target = String(host).toLowerCase();
  let resolveSeen;
  const seen = new Promise((resolve) => {
    resolveSeen = resolve;
  });
  const requests = [];
  const note = (kind, where) => {
    const at = performance.now();
    requests.push({ kind, where, at });
    if (where.toLowerCase().split(':')[0] === target) resolveSeen(at);
  };

  const server = http.createServer((req, res) => {
    let where = req.headers.host ?? '';
    try {
      where = new URL(req.url).host || where;
    } catch {
      // Not an absolute URL: keep the Host header.
    }
    note('GET', where);
    res.writeHead(403, { Connection: 'close', 'Content-Length': '0' });
    res.end();
  });
  server.on('connect', (req, socket) => {
    note('CONNECT', req.url ?? '');
    socket.on('error', () => {});
    socket.end('HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n');
  });
  server.on('clientError', (_e, socket) => socket.destroy());
  const sockets = new Set();
  server.on('connection', (s) => {
    sockets.add(s);
    s.once('close', () => sockets.delete(s));
  });

  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      server.off('error', reject);
      resolve();
    });
  });
  const { port } = server.address();
  return {
    url: `http://127.0.0.1:${port}`,
    // performance.now() of the first request for the host.
    seen,
    requests,
    close() {
      for (const s of sockets) s.destroy();
      return new Promise((resolve) => server.close(() => resolve()));
    },
  };
}
