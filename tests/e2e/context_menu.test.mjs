// The engine's context menu on links, opened by a real right click and chosen by a
// real click: the web application's own links stay in the one window, other sites'
// go to the default browser, as a click sends them, and every text is Spanish
// whatever the user's locale.
import assert from 'node:assert/strict';
import path from 'node:path';
import { describe, test } from 'node:test';
import { useDesktop } from './support/fixture.mjs';
import { programMissing } from './support/program.mjs';
import { centre, pointAt } from './support/pointer.mjs';
import { installUrlHandler } from './support/url-handler.mjs';

// What the menu shows, mnemonics included: on another site's link, and on a link of
// the web application.
const EXTERNAL_MENU = ['Abrir enlace en el _navegador', '_Copiar dirección del enlace'];
const OWN_MENU = ['_Abrir enlace', '_Descargar el archivo enlazado', '_Copiar dirección del enlace'];

describe('context menu on links', { skip: programMissing() ?? false, timeout: 240000 }, () => {
  const ctx = useDesktop({ cleanEach: true });
  const { primary, secondary } = ctx.hosts;
  let handlers = 0;

  // A program at the demo app with a recording handler for web and mail links;
  // `env` is laid over the test desktop's (LANG=C.UTF-8).
  async function startApp(env = {}) {
    const profile = ctx.profile();
    handlers += 1;
    const handler = installUrlHandler({
      dataHome: profile.XDG_DATA_HOME,
      configHome: profile.XDG_CONFIG_HOME,
      dir: path.join(ctx.tmp, `menu-links-${handlers}`),
    });
    const program = await ctx.start({ env: { ...profile, ...env } });
    await program.waitForPageLoaded('main', `https://${primary}/`);
    await program.waitForWindow('main', (i) => i.visible && i.mapped && i.focused, { what: 'shown and focused' });
    return { program, handler };
  }

  // A right click on the element; resolves with the menu's items once it is on the screen.
  async function openMenu(program, selector) {
    await pointAt(ctx.desktop, program, selector);
    const since = program.mark();
    await ctx.desktop.x('xdotool', 'click', '3');
    const shown = await program.waitForEvent((e) => e.member === 'ContextMenu' && e.label === 'main', {
      since,
      what: `the context menu of ${selector}`,
    });
    return JSON.parse(shown.value);
  }

  const labels = (items) => items.filter((i) => !i.separator).map((i) => i.label);

  // Moves onto the item and clicks it, as a user would.
  async function choose(items, label) {
    const item = items.find((i) => i.label === label);
    assert.ok(item, `no item ${label} in ${JSON.stringify(labels(items))}`);
    assert.equal(item.sensitive, true, label);
    const at = centre(item);
    await ctx.desktop.x('xdotool', 'mousemove', '--sync', String(Math.round(at.x)), String(Math.round(at.y)));
    await ctx.desktop.x('xdotool', 'click', '1');
  }

  const place = (program) => program.evalIn('main', 'return { url: location.href, history: history.length };');

  test("another site's links go to the default browser and the page stays", async () => {
    const { program, handler } = await startApp();
    const before = await place(program);
    const mark = program.mark();
    // [element, the link the handler gets]
    const cases = [
      ['#link-external', 'https://example.org/qorva?desde=demo'],
      ['#link-external-blank', 'https://example.org/ayuda'],
      ['#link-mail', 'mailto:soporte@example.org?subject=Hola%20desde%20Qorva'],
    ];
    for (const [i, [selector, url]] of cases.entries()) {
      const items = await openMenu(program, selector);
      assert.deepEqual(labels(items), EXTERNAL_MENU, selector);
      await choose(items, EXTERNAL_MENU[0]);
      assert.deepEqual(await handler.waitForLaunch(i), [url], selector);
    }
    assert.equal(handler.launches().length, cases.length);
    assert.deepEqual(await place(program), before);
    assert.deepEqual(
      program.events().slice(mark).filter((e) => e.member === 'PageLoaded'),
      [],
    );
    assert.deepEqual(await program.windows(), ['main']);
  });

  test("the web application's links stay in the one window, _blank included", async () => {
    const { program, handler } = await startApp();
    // [element, where the window goes]; the window starts on the primary.
    const cases = [
      ['#link-other-host', `https://${secondary}/`],
      ['#link-own-blank', `https://${secondary}/?desde=blank`],
    ];
    for (const [selector, url] of cases) {
      const items = await openMenu(program, selector);
      assert.deepEqual(labels(items), OWN_MENU, selector);
      const since = program.mark();
      await choose(items, OWN_MENU[0]);
      assert.equal(await program.waitForPageLoaded('main', url, { since }), url);
      assert.equal(
        await program.evalIn('main', `return document.getElementById('server').textContent;`),
        `Servidor: ${new URL(url).hostname}`,
      );
    }
    assert.deepEqual(await program.windows(), ['main']);
    assert.equal(handler.launches().length, 0, 'a link of the web application went to the browser');
  });

  test("the menu is Spanish under C and English locales; the browser gets the user's own", async () => {
    // [the user's locale settings, over LANG=C.UTF-8]
    const cases = [
      { LANG: 'C' },
      { LC_ALL: 'C' },
      { LANG: 'en_US.UTF-8', LANGUAGE: 'en_US:en' },
      { LANG: 'C', LC_MESSAGES: 'POSIX', LANGUAGE: 'en' },
    ];
    for (const env of cases) {
      const what = JSON.stringify(env);
      const { program, handler } = await startApp(env);
      assert.deepEqual(labels(await openMenu(program, '#link-other-host')), OWN_MENU, what);
      await ctx.desktop.x('xdotool', 'key', 'Escape');
      // The same menu again proves the first one closed.
      const items = await openMenu(program, '#link-external');
      assert.deepEqual(labels(items), EXTERNAL_MENU, what);
      await choose(items, EXTERNAL_MENU[0]);
      assert.deepEqual(await handler.waitForLaunch(0), ['https://example.org/qorva?desde=demo'], what);
      // The user's browser is started in the user's language, not the program's.
      const launched = handler.environments()[0];
      for (const name of ['LANGUAGE', 'LC_ALL', 'LC_MESSAGES', 'LANG']) {
        assert.equal(launched[name], env[name] ?? (name === 'LANG' ? 'C.UTF-8' : undefined), `${name} ${what}`);
      }
      assert.equal(await program.stop(), 0);
    }
  });
});
