// Pages of another origin reach none of the program's commands: neither framed in
// an admitted page nor as the main window's own page.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { useDesktop } from './support/fixture.mjs';
import { programMissing } from './support/program.mjs';

const APP_INFO = `return await window.__QV_SHELL__.commands.invoke('qv_app_info', {});`;
const REFUSED = 'Command qv_app_info not allowed by ACL';

describe('command access from other origins', { skip: programMissing() ?? false, timeout: 120000 }, () => {
  const ctx = useDesktop();
  const primary = () => `https://${ctx.hosts.primary}`;
  const other = () => `https://${ctx.hosts.primary}:8443`;
  let started;
  const ready = () =>
    (started ??= (async () => {
      const program = await ctx.start({ env: ctx.profile() });
      await program.waitForPageLoaded('main', `${primary()}/`);
      return program;
    })());

  async function go(program, url) {
    const since = program.mark();
    await program.evalIn('main', `location.href = ${JSON.stringify(url)}; return true;`);
    await program.waitForPageLoaded('main', url, { since });
  }

  test('the server page itself may call qv_app_info', async () => {
    const program = await ready();
    const info = await program.evalIn('main', APP_INFO);
    assert.equal(info.version, '1.0.0');
    assert.equal(typeof info.autostart, 'boolean');
  });

  test('a cross-origin frame inside a server page reaches nothing', async () => {
    const program = await ready();
    await go(program, `${primary()}/framed`);
    const report = await program.evalIn(
      'main',
      `if (!window.__frameReports.length) {
         await new Promise((resolve) => window.addEventListener('message', resolve, { once: true }));
       }
       return window.__frameReports[0];`,
    );
    const byName = Object.fromEntries(report.map((r) => [r.attempt, r]));
    const text = JSON.stringify(report, null, 1);
    for (const name of ['__QV_SHELL__.commands.invoke', '__QV_SHELL_PRIVATE__.invoke', 'parent.__QV_SHELL__', 'evento __qv_call']) {
      assert.ok(byName[name], `attempt ${name} missing: ${text}`);
    }
    for (const r of report) assert.notEqual(r.outcome, 'resolved', `${r.attempt} got through: ${text}`);
    // The parent is another origin's window: reading from it throws.
    assert.equal(byName['parent.__QV_SHELL__'].outcome, 'threw', text);
    // No message handler is even reachable from the frame.
    const handlers = report.filter((r) => r.attempt.startsWith('webkit.messageHandlers.'));
    assert.deepEqual(handlers, [], text);
  });

  test('the main window led to another origin is refused every command', async () => {
    const program = await ready();
    await go(program, `${other()}/`);
    await assert.rejects(program.evalIn('main', APP_INFO), { message: REFUSED });
    await assert.rejects(
      program.evalIn('main', `return await window.__QV_SHELL_PRIVATE__.invoke('qv_app_info', {});`),
      { message: REFUSED },
    );
    // The page's own attempts agree.
    const report = await program.evalIn('main', 'return await window.__accessReport;');
    const direct = report.find((r) => r.attempt === '__QV_SHELL__.commands.invoke');
    assert.deepEqual([direct.outcome, direct.text], ['rejected', REFUSED]);
    for (const r of report) assert.notEqual(r.outcome, 'resolved', JSON.stringify(r));
  });
});
