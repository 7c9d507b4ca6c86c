// What the demo servers see of one start, on this process's clock (performance.now()):
//   probe  the connection page's probe of the primary server (the program only);
//   page   the request for the web application's own page;
//   paint  that page's first contentful paint, which the page reports itself
//          (startServers' paintBeacon), placed by its time origin: the page and
//          this process read the same wall clock.
import { performance } from 'node:perf_hooks';

export function watchStart(servers, primary) {
  const host = String(primary).toLowerCase();
  const marks = { probe: null, page: null, paint: null, viewport: null, requests: [] };
  let resolvePaint;
  const painted = new Promise((resolve) => {
    resolvePaint = resolve;
  });
  const onRequest = (r) => {
    const at = performance.now();
    marks.requests.push({ at, host: r.host, method: r.method, path: r.path });
    if (r.host !== host || r.method !== 'GET') return;
    if (marks.probe === null && r.path === '/manifest.webmanifest' && /[?&]ping=/.test(r.url)) marks.probe = at;
    if (marks.page === null && r.path === '/') marks.page = at;
  };
  const onPaint = (p) => {
    if (p.host !== host || marks.paint !== null) return;
    marks.paint = p.timeOrigin + p.paint - performance.timeOrigin;
    marks.viewport = p.viewport;
    resolvePaint(marks);
  };
  servers.requests.on('request', onRequest);
  servers.requests.on('paint', onPaint);
  return {
    marks,
    // Resolves with the marks once the page has reported its paint.
    painted,
    stop() {
      servers.requests.off('request', onRequest);
      servers.requests.off('paint', onPaint);
    },
  };
}
