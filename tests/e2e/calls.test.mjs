// Every command call from a page gets exactly one reply, whatever its text holds:
// a string cut inside a character, a value nested without end.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { useDesktop } from './support/fixture.mjs';
import { programMissing } from './support/program.mjs';

const js = (value) => JSON.stringify(value);

describe('command calls', { skip: programMissing() ?? false, timeout: 120000 }, () => {
  const ctx = useDesktop();
  let started;
  // One program for the file, its window in the tray, so that notifications show.
  const ready = () =>
    (started ??= (async () => {
      const program = await ctx.start({ args: ['--minimized'], env: ctx.profile() });
      await program.waitForPageLoaded('main', `https://${ctx.hosts.primary}/`);
      return program;
    })());

  // The call's value, or {error} with the text it was refused with.
  const invoke = (program, cmd, argsExpr) =>
    program.evalIn(
      'main',
      `try {
         return { value: await window.__QV_SHELL__.commands.invoke(${js(cmd)}, ${argsExpr}) };
       } catch (error) {
         return { error };
       }`,
    );

  test('a lone surrogate reads as U+FFFD and the notification is shown', async () => {
    const program = await ready();
    const cases = [
      // A preview cut with slice() inside an emoji, and one that starts inside one.
      {
        args: "{ title: 'hola \\uD83D', body: '\\uDE00 y adiós' }",
        shown: { title: 'hola \uFFFD', body: '\uFFFD y adiós' },
      },
      // A member the command does not read, holding one.
      {
        args: "{ title: 'Con un extra', body: 'Nada más', extra: 'x\\uDC00' }",
        shown: { title: 'Con un extra', body: 'Nada más' },
      },
    ];
    for (const c of cases) {
      assert.deepEqual(await invoke(program, 'qv_notify', c.args), { value: null }, c.args);
      const n = await ctx.desktop.waitForNotification((x) => x.summary === c.shown.title);
      assert.equal(n.body, c.shown.body);
    }
  });

  // A call whose text the page writes itself, as it may: the reply to its id.
  const callText = (program, id, textExpr) =>
    program.evalIn(
      'main',
      `const text = ${textExpr};
       return await new Promise((resolve) => {
         const onReply = (event) => {
           const reply = JSON.parse(event.detail);
           if (reply.id !== ${id}) return;
           document.removeEventListener('__qv_reply', onReply);
           resolve(reply);
         };
         document.addEventListener('__qv_reply', onReply);
         document.dispatchEvent(new CustomEvent('__qv_call', { detail: text }));
       });`,
    );

  test('a call text the page writes with a raw lone surrogate is answered, reading U+FFFD', async () => {
    const program = await ready();
    // The half stands in the text itself: JSON.stringify would have escaped it.
    const text = `'{"id":9010,"cmd":"qv_notify","args":{"title":"mitad \\uD83D","body":"sola"}}'`;
    assert.deepEqual(await callText(program, 9010, text), { ok: true, value: null, id: 9010 });
    const n = await ctx.desktop.waitForNotification((x) => x.summary === 'mitad \uFFFD');
    assert.equal(n.body, 'sola');
  });

  test('a value nested too deep is refused, and the program lives on', async () => {
    const program = await ready();
    // JSON.stringify gives up long before 100 000 levels; the text is written out.
    const nested = (levels) => `'['.repeat(${levels}) + '1' + ']'.repeat(${levels})`;
    const alert = (id, idLevels) =>
      `'{"id":${id},"cmd":"qv_alert","args":{"alert":{"kind":"message","id":' + ${nested(idLevels)} +
       ',"name":"Ana","text":"Hola"}}}'`;
    const tooDeep = 'invalid args `alert` for command `qv_alert`: recursion limit exceeded';
    for (const [id, levels] of [[9001, 100000], [9002, 64]]) {
      assert.deepEqual(await callText(program, id, alert(id, levels)), { ok: false, error: tooDeep, id },
        `id of ${levels} levels`);
    }
    // Too deep outside any argument: no call the bridge reads.
    assert.deepEqual(
      await callText(program, 9003, `'{"id":9003,"cmd":"qv_app_info","args":' + ${nested(100000)} + '}'`),
      { ok: false, error: 'llamada no válida', id: 9003 },
    );
    // At the bound the request is taken: the argument nests 64 levels.
    const since = program.mark();
    assert.deepEqual(await callText(program, 9004, alert(9004, 63)), { ok: true, value: null, id: 9004 });
    await program.waitForPageLoaded('toast-0', 'qorva://localhost/toast.html', { since });
    assert.equal((await invoke(program, 'qv_app_info', '{}')).value.version, '1.0.0');
  });

  // Far above any call (the largest legitimate one carries a picture of well under a
  // megabyte): refused before it is read, so the window answers at once after it.
  test('a call text of 100 MB is refused unread, and the program lives on', async () => {
    const program = await ready();
    const call = (id, title) => `'{"id":${id},"cmd":"qv_notify","args":{"title":"' + ${title} + '","body":""}}'`;
    const refused = (bytes) => `llamada demasiado grande: ${bytes} bytes (el máximo es 4194304)`;
    // Longer than the limit in UTF-16 units, so in bytes too: the page's side refuses it.
    assert.deepEqual(await callText(program, 9101, call(9101, `'x'.repeat(100 * 1024 * 1024)`)),
      { ok: false, error: refused(100 * 1024 * 1024 + 59), id: 9101 });
    // Shorter in units, longer in bytes: the program refuses it unread.
    assert.deepEqual(await callText(program, 9102, call(9102, `'ñ'.repeat(2 * 1024 * 1024 + 1)`)),
      { ok: false, error: refused(4 * 1024 * 1024 + 2 + 59), id: 9102 });
    assert.equal((await invoke(program, 'qv_app_info', '{}')).value.version, '1.0.0');
  });
});
