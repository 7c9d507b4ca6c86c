// The web view's profile across restarts: what the web application keeps (a login
// cookie, local storage, IndexedDB) is there at the next start, however the
// program ended.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { waitForNameGone } from './support/desktop.mjs';
import { useDesktop } from './support/fixture.mjs';
import { HOOKS, programMissing, waitForExit } from './support/program.mjs';
import { reapGroup } from './support/procs.mjs';
import { TrayHost, entryOf } from './support/tray-host.mjs';

// Logs in (the server sets its cookies), keeps a value in local storage and in
// IndexedDB, and returns the request that carried the cookies back.
const KEEP = `
  const login = await fetch('/entrar', { method: 'POST' });
  if (login.status !== 204) throw new Error('login answered ' + login.status);
  localStorage.setItem('qv_prueba', 'en local');
  await new Promise((resolve, reject) => {
    const open = indexedDB.open('qv_prueba', 1);
    open.onupgradeneeded = () => open.result.createObjectStore('datos');
    open.onerror = () => reject(open.error);
    open.onsuccess = () => {
      const tx = open.result.transaction('datos', 'readwrite');
      tx.objectStore('datos').put('en IndexedDB', 'clave');
      tx.oncomplete = () => {
        open.result.close();
        resolve();
      };
      tx.onerror = () => reject(tx.error);
    };
  });
  await fetch('/manifest.webmanifest?tras=entrar', { cache: 'no-store' });
  return document.cookie;
`;

const READ = `
  const indexed = await new Promise((resolve, reject) => {
    const open = indexedDB.open('qv_prueba', 1);
    open.onupgradeneeded = () => open.result.createObjectStore('datos');
    open.onerror = () => reject(open.error);
    open.onsuccess = () => {
      const get = open.result.transaction('datos').objectStore('datos').get('clave');
      get.onsuccess = () => {
        open.result.close();
        resolve(get.result ?? null);
      };
      get.onerror = () => reject(get.error);
    };
  });
  return { local: localStorage.getItem('qv_prueba'), indexed };
`;

const sessionOf = (cookieHeader) => /(?:^|;\s*)qv_sesion=([^;]+)/.exec(cookieHeader ?? '')?.[1] ?? null;

describe('profile across restarts', { skip: programMissing() ?? false, timeout: 180000 }, () => {
  const ctx = useDesktop({ cleanEach: true });
  const primaryPage = () => `https://${ctx.hosts.primary}/`;

  async function quitFromTray(program) {
    const host = await TrayHost.connect(ctx.desktop);
    try {
      const item = await host.item(ctx.desktop, entryOf(program));
      await item.click((await item.menuEntry('Salir de Qorva Messenger')).id);
      return await waitForExit(program.child);
    } finally {
      host.close();
    }
  }

  async function sessionEnd(program) {
    program.child.kill('SIGTERM');
    return waitForExit(program.child);
  }

  for (const [name, end] of [
    ['quit from the tray menu', quitFromTray],
    ['the session-end signal', sessionEnd],
  ]) {
    test(`the login, local storage and IndexedDB survive ${name}`, async () => {
      ctx.resetServers();
      const profile = ctx.profile();
      let program = await ctx.start({ env: profile });
      await program.waitForPageLoaded('main', primaryPage());
      let since = ctx.servers.requests.log.length;
      // HttpOnly: the page's scripts never see the login.
      assert.equal(await program.evalIn('main', KEEP), '');
      const after = ctx.servers.requests.log.slice(since).find((r) => r.url === '/manifest.webmanifest?tras=entrar');
      const session = sessionOf(after?.cookie);
      assert.ok(session, `no login cookie sent after logging in: ${JSON.stringify(after?.cookie)}`);

      assert.equal(await end(program), 0);
      // Whatever of the program is still running once it has ended is killed, as
      // the end of a session does: what it had not written by then is lost.
      await reapGroup(program.child, 0);
      await waitForNameGone(ctx.desktop.bus, HOOKS.name, 10000);

      since = ctx.servers.requests.log.length;
      program = await ctx.start({ env: profile });
      await program.waitForPageLoaded('main', primaryPage());
      const load = ctx.servers.requests.log.slice(since).find((r) => r.host === ctx.hosts.primary && r.url === '/');
      assert.equal(sessionOf(load?.cookie), session, `cookies of the first page load: ${JSON.stringify(load?.cookie)}`);
      assert.deepEqual(await program.evalIn('main', READ), { local: 'en local', indexed: 'en IndexedDB' });
    });
  }
});
