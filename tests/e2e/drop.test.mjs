// Files and links dragged onto the main window for real (XDND, from a drag source of
// the tests' own): where the page takes no drop they leave the web application in
// place; a drop zone of the page still gets them, files' contents included.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { describe, test } from 'node:test';
import { dragSourceMissing, startDragSource } from './support/drag.mjs';
import { useDesktop } from './support/fixture.mjs';
import { programMissing } from './support/program.mjs';
import { boxOf, centre, screenPoint } from './support/pointer.mjs';

const NOTE = 'Hola desde el escritorio: ¿me abres?';

describe('drops on the main window', { skip: programMissing() ?? dragSourceMissing() ?? false, timeout: 180000 }, () => {
  const ctx = useDesktop({ cleanEach: true });
  const { primary } = ctx.hosts;

  // A program at the demo app and the drag source, offering a file of the test's and
  // a link to another site (which, loaded, would replace the web application).
  async function setUp(t) {
    const file = path.join(ctx.tmp, 'nota-soltada.txt');
    fs.writeFileSync(file, NOTE);
    const link = `https://${primary}:8443/`;
    const program = await ctx.start({ env: ctx.profile() });
    await program.waitForPageLoaded('main', `https://${primary}/`);
    await program.waitForWindow('main', (i) => i.visible && i.mapped, { what: 'shown' });
    const source = await startDragSource(ctx.desktop, { fileUri: pathToFileURL(file).href, linkUrl: link });
    t.after(() => source.stop());
    return { program, source, link };
  }

  const onto = async (program, selector) => screenPoint(ctx.desktop, program, 'main', centre(await boxOf(program, selector)));

  // Keeps, from now on, every element a drag comes onto or moves over (the page
  // only looks).
  const watchDrags = (program) =>
    program.evalIn(
      'main',
      `window.__dragged = [];
       window.__dragWaiters = [];
       for (const type of ['dragenter', 'dragover']) {
         addEventListener(type, (e) => {
           window.__dragged.push(e.target);
           for (const w of window.__dragWaiters.splice(0)) w();
         }, true);
       }
       return true;`,
    );
  // Resolves once a drag has come onto the element since the last time asked.
  const dragReaches = (program, selector) => () =>
    program.evalIn(
      'main',
      `const el = document.querySelector(${JSON.stringify(selector)});
       const onto = () => window.__dragged.some((t) => el.contains(t));
       while (!onto()) await new Promise((r) => window.__dragWaiters.push(r));
       window.__dragged = [];
       return true;`,
    );
  const dropOn = async (program, source, name, selector) =>
    source.drop(name, await onto(program, selector), { reached: dragReaches(program, selector) });
  const place = (program) => program.evalIn('main', 'return { url: location.href, history: history.length };');

  test("a drop the page does not take loads nothing; the page's own drop zone gets file and link", async (t) => {
    const { program, source, link } = await setUp(t);
    const before = await place(program);
    const mark = program.mark();
    await watchDrags(program);

    // Onto the chat's placeholder text, which takes no drop.
    for (const name of ['file', 'link']) {
      await dropOn(program, source, name, '#placeholder');
      assert.deepEqual(await place(program), before, name);
    }

    // A drop zone as the web application would have one: it says it takes copies,
    // and reads what comes.
    await program.evalIn(
      'main',
      `const zone = document.createElement('div');
       zone.id = 'drop-zone';
       zone.textContent = 'Suelta aquí un archivo';
       zone.style.cssText = 'height: 120px; border: 2px dashed #0284c7;';
       document.getElementById('chat').prepend(zone);
       window.__drops = [];
       window.__dropWaiters = [];
       for (const type of ['dragenter', 'dragover']) {
         zone.addEventListener(type, (e) => { e.preventDefault(); e.dataTransfer.dropEffect = 'copy'; });
       }
       zone.addEventListener('drop', async (e) => {
         e.preventDefault();
         const files = await Promise.all([...e.dataTransfer.files].map(async (f) => ({ name: f.name, text: await f.text() })));
         window.__drops.push({ files, uris: e.dataTransfer.getData('text/uri-list').trim() });
         for (const w of window.__dropWaiters.splice(0)) w();
       });
       return true;`,
    );
    const nextDrop = (n) =>
      program.evalIn(
        'main',
        `if (window.__drops.length < ${n}) await new Promise((r) => window.__dropWaiters.push(r));
         return window.__drops[${n - 1}];`,
      );
    assert.deepEqual(await dropOn(program, source, 'file', '#drop-zone'), { action: 'copy', outcome: 'ok' });
    const dropped = await nextDrop(1);
    assert.deepEqual(dropped.files, [{ name: 'nota-soltada.txt', text: NOTE }]);
    assert.deepEqual(await dropOn(program, source, 'link', '#drop-zone'), { action: 'copy', outcome: 'ok' });
    assert.deepEqual(await nextDrop(2), { files: [], uris: link });

    // All along the window kept the web application.
    assert.deepEqual(await place(program), before);
    assert.deepEqual(
      program.events().slice(mark).filter((e) => e.member === 'PageLoaded'),
      [],
    );
    assert.equal((await program.windowInfo('main')).url, before.url);
  });

  test('on another site the window was led to, drops load nothing and hand over no file', async (t) => {
    const { program, source } = await setUp(t);
    const other = `https://${primary}:8443/`;
    const since = program.mark();
    await program.evalIn('main', `location.href = ${JSON.stringify(other)}; return true;`);
    await program.waitForPageLoaded('main', other, { since });
    const before = await place(program);
    const mark = program.mark();
    await watchDrags(program);
    // The site's own drop handler, which sees what the engine gives it.
    await program.evalIn(
      'main',
      `window.__drops = [];
       addEventListener('drop', (e) => window.__drops.push(e.dataTransfer.files.length));
       return true;`,
    );
    for (const name of ['file', 'link']) {
      await dropOn(program, source, name, 'h1');
      assert.deepEqual(await place(program), before, name);
    }
    assert.deepEqual(await program.evalIn('main', 'return window.__drops;'), [0, 0]);
    assert.deepEqual(
      program.events().slice(mark).filter((e) => e.member === 'PageLoaded'),
      [],
    );
  });
});
