// The connection page in the real program: which server the main window reaches.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { useDesktop } from './support/fixture.mjs';
import { CONNECTION_PAGE, programMissing } from './support/program.mjs';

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
});
