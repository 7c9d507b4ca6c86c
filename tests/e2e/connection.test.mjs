// The connection page in the real program: which server the main window reaches.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';
import { whenFileSays } from './support/desktop.mjs';
import { useDesktop } from './support/fixture.mjs';
import { CONNECTION_PAGE, programMissing } from './support/program.mjs';
import { TrayHost, entryOf } from './support/tray-host.mjs';

// Resolves once the offline block is shown and the countdown has ticked once, with
// what the page shows then.
const WAIT_OFFLINE = `
  const offline = document.getElementById('offline');
  const shown = () => !offline.hidden && getComputedStyle(offline).display !== 'none';
  await new Promise((resolve) => {
    if (shown()) return resolve();
    const o = new MutationObserver(() => shown() && (o.disconnect(), resolve()));
    o.observe(document.body, { attributes: true, childList: true, subtree: true });
  });
  const secs = document.getElementById('secs');
  const first = secs.textContent;
  await new Promise((resolve) => {
    const o = new MutationObserver(() => secs.textContent !== first && (o.disconnect(), resolve()));
    o.observe(secs, { childList: true, characterData: true, subtree: true });
  });
  const ver = document.getElementById('ver');
  await new Promise((resolve) => {
    if (ver.textContent) return resolve();
    const o = new MutationObserver(() => ver.textContent && (o.disconnect(), resolve()));
    o.observe(ver, { childList: true, characterData: true, subtree: true });
  });
  const loading = document.getElementById('loading');
  return {
    first, next: secs.textContent, ver: ver.textContent,
    loadingShown: !loading.hidden && getComputedStyle(loading).display !== 'none',
  };
`;

describe('connection page', { skip: programMissing() ?? false, timeout: 180000 }, () => {
  const ctx = useDesktop({ cleanEach: true });
  const { primary, secondary } = ctx.hosts;
  const origin = (host) => `https://${host}`;
  const requestsTo = (host, since) => ctx.servers.requests.log.slice(since).filter((r) => r.host === host);

  test('leads to the primary server when it answers', async () => {
    ctx.resetServers();
    const since = ctx.servers.requests.log.length;
    const program = await ctx.start({ env: ctx.profile() });
    await program.waitForPageLoaded('main', `${origin(primary)}/`);
    const page = await program.evalIn(
      'main',
      `return { server: document.getElementById('server').textContent, title: document.title, history: history.length };`,
    );
    assert.deepEqual(page, { server: `Servidor: ${primary}`, title: 'Qorva Messenger', history: 1 });
    const seen = requestsTo(primary, since);
    assert.match(seen[0]?.url ?? '', /^\/manifest\.webmanifest\?ping=\d+$/);
    assert.ok(seen.some((r) => r.url === '/'), JSON.stringify(seen.map((r) => r.url)));
    assert.deepEqual(requestsTo(secondary, since), [], 'the secondary was asked');
  });

  test('fails over to the secondary and keeps to it at the next start', async () => {
    ctx.resetServers();
    const profile = ctx.profile();
    ctx.servers.setUp(primary, false);
    let since = ctx.servers.requests.log.length;
    let program = await ctx.start({ env: profile });
    await program.waitForPageLoaded('main', `${origin(secondary)}/`);
    const server = await program.evalIn('main', `return document.getElementById('server').textContent;`);
    assert.equal(server, `Servidor: ${secondary}`);
    assert.match(requestsTo(secondary, since)[0]?.url ?? '', /^\/manifest\.webmanifest\?ping=\d+$/);
    assert.equal(await program.stop(), 0);

    // The remembered server is asked first, though the primary answers again.
    ctx.servers.setUp(primary, true);
    since = ctx.servers.requests.log.length;
    program = await ctx.start({ env: profile });
    await program.waitForPageLoaded('main', `${origin(secondary)}/`);
    assert.deepEqual(requestsTo(primary, since), [], 'the primary was asked');
  });

  test('shows the offline notice while neither answers, then connects after the countdown', async () => {
    ctx.resetServers();
    ctx.servers.setUp(primary, false);
    ctx.servers.setUp(secondary, false);
    const program = await ctx.start({ env: ctx.profile() });
    await program.waitForPageLoaded('main', CONNECTION_PAGE);
    const notice = await program.evalIn('main', WAIT_OFFLINE);
    assert.equal(notice.ver, 'Versión 1.0.0');
    assert.equal(notice.loadingShown, false);
    assert.ok(Number(notice.next) === Number(notice.first) - 1 && Number(notice.first) <= 15, JSON.stringify(notice));

    const since = program.mark();
    ctx.servers.setUp(secondary, true);
    // The next attempt comes when the countdown reaches 0, within 15 s of the notice.
    await program.waitForPageLoaded('main', `${origin(secondary)}/`, { since, ms: 20000 });
  });

  // The main window's page loads since `since`, in order.
  const loadsSince = (program, since) =>
    program
      .events()
      .slice(since)
      .filter((e) => e.member === 'PageLoaded' && e.label === 'main')
      .map((e) => e.value);
  // Tunnels to `host` that the proxy answered with `status` since `before`.
  const refusedSince = (before, host, status) =>
    ctx.servers.requests.connects.slice(before).filter((c) => c.target === `${host}:443` && c.status === status).length;

  // Resolves once the main window has loaded `url` `n` times since `since`.
  const waitForLoads = (program, url, n, since = 0) =>
    program.waitForEvent(() => loadsSince(program, since).filter((u) => u === url).length >= n, {
      what: `${n} loads of ${url}`,
    });

  test('a server page that fails to load leads through the connection page to the other server; a download is no failure', async () => {
    ctx.resetServers();
    const program = await ctx.start({ env: ctx.profile() });
    await program.waitForPageLoaded('main', `${origin(primary)}/`);

    // A navigation that the engine turns into a download leaves the page as it is.
    const saved = path.join(ctx.desktop.env.HOME, 'nota-de-qorva.txt');
    let since = program.mark();
    await program.evalIn('main', `location.href = '/descargar'; return true;`);
    await whenFileSays(path.dirname(saved), () => fs.existsSync(saved) && fs.statSync(saved).size > 0, 20000,
      `waiting for the download in ${saved}`);
    assert.equal((await program.windowInfo('main')).url, `${origin(primary)}/`);
    assert.deepEqual(loadsSince(program, since), []);

    ctx.servers.setUp(primary, false);
    since = program.mark();
    await program.evalIn('main', `location.href = '/?otra'; return true;`);
    await program.waitForPageLoaded('main', `${origin(secondary)}/`, { since });
    assert.deepEqual(loadsSince(program, since), [CONNECTION_PAGE, `${origin(secondary)}/`]);
  });

  test('"Recargar" while no server answers shows the offline notice, and the window comes back by itself', async () => {
    ctx.resetServers();
    const program = await ctx.start({ env: ctx.profile() });
    const host = await TrayHost.connect(ctx.desktop);
    try {
      await program.waitForPageLoaded('main', `${origin(primary)}/`);
      const item = await host.item(ctx.desktop, entryOf(program));
      ctx.servers.setUp(primary, false);
      ctx.servers.setUp(secondary, false);
      let since = program.mark();
      await item.click((await item.menuEntry('Recargar')).id);
      await program.waitForPageLoaded('main', CONNECTION_PAGE, { since });
      const notice = await program.evalIn('main', WAIT_OFFLINE);
      assert.equal(notice.ver, 'Versión 1.0.0');
      assert.equal(notice.loadingShown, false);
      assert.deepEqual(loadsSince(program, since), [CONNECTION_PAGE]);

      since = program.mark();
      ctx.resetServers();
      // The countdown's attempt, within 15 s of the notice.
      await program.waitForPageLoaded('main', `${origin(primary)}/`, { since, ms: 25000 });
      assert.deepEqual(loadsSince(program, since), [`${origin(primary)}/`]);
    } finally {
      host.close();
    }
  });

  test('a server whose certificate is not trusted any more: a reload leads to the other server', async () => {
    ctx.resetServers();
    const program = await ctx.start({ env: ctx.profile() });
    await program.waitForPageLoaded('main', `${origin(primary)}/`);
    ctx.servers.setUntrusted(primary);
    const since = program.mark();
    await program.evalIn('main', 'location.reload(); return true;');
    await program.waitForPageLoaded('main', `${origin(secondary)}/`, { since });
    assert.deepEqual(loadsSince(program, since), [CONNECTION_PAGE, `${origin(secondary)}/`]);
  });

  // Real proxies answer a tunnel to a server they cannot reach with one of these.
  for (const status of [502, 503]) {
    test(`a proxy that answers ${status} for the primary: the window lands on the secondary`, async () => {
      ctx.resetServers();
      ctx.servers.setProxyError(primary, status);
      const before = ctx.servers.requests.connects.length;
      const program = await ctx.start({ env: ctx.profile() });
      await program.waitForPageLoaded('main', `${origin(secondary)}/`);
      assert.deepEqual(loadsSince(program, 0), [CONNECTION_PAGE, CONNECTION_PAGE, `${origin(secondary)}/`]);
      // The probe and the page; back on the connection page, the primary is not asked again.
      assert.equal(refusedSince(before, primary, status), 2);
    });
  }

  test('a proxy that answers 502 for both: the offline notice counts down, and the window comes back once the proxy works', async () => {
    ctx.resetServers();
    ctx.servers.setProxyError(primary, 502);
    ctx.servers.setProxyError(secondary, 502);
    const before = ctx.servers.requests.connects.length;
    const program = await ctx.start({ env: ctx.profile() });
    // The start, then back after each server's page.
    await waitForLoads(program, CONNECTION_PAGE, 3);
    const notice = await program.evalIn('main', WAIT_OFFLINE);
    assert.equal(notice.loadingShown, false);
    assert.ok(Number(notice.next) === Number(notice.first) - 1, JSON.stringify(notice));
    assert.deepEqual(loadsSince(program, 0), [CONNECTION_PAGE, CONNECTION_PAGE, CONNECTION_PAGE]);
    assert.deepEqual([refusedSince(before, primary, 502), refusedSince(before, secondary, 502)], [2, 2]);

    const since = program.mark();
    ctx.resetServers();
    // The last server chosen, the secondary, is asked first.
    await program.waitForPageLoaded('main', `${origin(secondary)}/`, { since, ms: 25000 });
    assert.deepEqual(loadsSince(program, since), [`${origin(secondary)}/`]);
  });
});
