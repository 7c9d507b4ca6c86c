// The bridge script in the real program, driving the demo web application: its
// title count reaches the tray, its notifications the notification server, its
// links the default browser or the one window; the connection page is left alone.
import assert from 'node:assert/strict';
import path from 'node:path';
import { after, describe, test } from 'node:test';
import { useDesktop } from './support/fixture.mjs';
import { CONNECTION_PAGE, programMissing } from './support/program.mjs';
import { TrayHost, entryOf } from './support/tray-host.mjs';
import { clickAt as clickOn, pointAt } from './support/pointer.mjs';
import { installUrlHandler } from './support/url-handler.mjs';

// What a page shows of the bridge.
const TRACES = `return {
  desktop: typeof window.QorvaDesktop,
  attribute: document.documentElement.getAttribute('data-qv-desktop'),
  notification: typeof Notification === 'function' && !String(Notification).includes('[native code]'),
  open: !String(window.open).includes('[native code]'),
  stored: localStorage.getItem('qv_notify'),
};`;

const js = (value) => JSON.stringify(value);

describe('bridge script', { skip: programMissing() ?? false, timeout: 240000 }, () => {
  const ctx = useDesktop();
  const { primary, secondary } = ctx.hosts;
  let started;
  // One program for the tests after the first, at the demo app on the primary host,
  // with a recording default handler for web and mail links.
  const ready = () =>
    (started ??= (async () => {
      const profile = ctx.profile();
      const handler = installUrlHandler({
        dataHome: profile.XDG_DATA_HOME,
        configHome: profile.XDG_CONFIG_HOME,
        dir: path.join(ctx.tmp, 'bridge-links'),
      });
      const program = await ctx.start({ env: profile });
      await program.waitForPageLoaded('main', `https://${primary}/`);
      const host = await TrayHost.connect(ctx.desktop);
      const item = await host.item(ctx.desktop, entryOf(program));
      await shownAndFocused(program);
      return { program, handler, host, item };
    })());

  after(async () => {
    if (started) (await started.catch(() => null))?.host.close();
  });

  const shownAndFocused = (program) =>
    program.waitForWindow('main', (i) => i.visible && i.mapped && i.focused, { what: 'shown and focused' });

  // Where the page is and how many history entries it has.
  const place = (program) => program.evalIn('main', 'return { url: location.href, history: history.length };');

  // Presses and releases `button` (1 main, 2 middle) on the element, as a user would.
  const clickAt = (program, selector, button = 1) => clickOn(ctx.desktop, program, selector, { button });

  // Runs a tool of the demo page as a click on it would.
  const press = (program, id, sender) =>
    program.evalIn(
      'main',
      `${sender ? `document.getElementById('sender').value = ${js(sender)};` : ''}
       document.getElementById(${js(id)}).click();
       return document.title;`,
    );

  test('the connection page carries none of its traces', async () => {
    ctx.servers.setUp(primary, false);
    ctx.servers.setUp(secondary, false);
    const program = await ctx.start({ env: ctx.profile() });
    try {
      await program.waitForPageLoaded('main', CONNECTION_PAGE);
      assert.deepEqual(await program.evalIn('main', TRACES), {
        desktop: 'undefined',
        attribute: null,
        notification: false,
        open: false,
        stored: null,
      });
    } finally {
      await program.stop();
      ctx.resetServers();
    }
  });

  test('the demo app runs with it on the server page', async () => {
    const { program } = await ready();
    assert.deepEqual(await program.evalIn('main', TRACES), {
      desktop: 'object',
      attribute: '1',
      notification: true,
      open: true,
      stored: '1',
    });
    assert.deepEqual(
      await program.evalIn('main', `return [QorvaDesktop.platform, typeof QorvaDesktop.openChat, Notification.permission];`),
      ['windows', 'function', 'granted'],
    );
  });

  test('title counts reach the tray tooltip', async () => {
    const { program, item } = await ready();
    assert.equal(await item.tooltip(), 'Qorva Messenger');
    // [what the user does, the page title after it, the tooltip]
    const cases = [
      [() => press(program, 'receive', 'ana'), '(1) Qorva Messenger', 'Qorva Messenger: 1 mensaje sin leer'],
      [() => press(program, 'receive', 'luis'), '(2) Qorva Messenger', 'Qorva Messenger: 2 mensajes sin leer'],
      [() => press(program, 'receive', 'ana'), '(3) Qorva Messenger', 'Qorva Messenger: 3 mensajes sin leer'],
      [() => program.evalIn('main', `QorvaDesktop.openChat('ana'); return document.title;`), '(1) Qorva Messenger', 'Qorva Messenger: 1 mensaje sin leer'],
      [() => program.evalIn('main', `QorvaDesktop.openChat('luis'); return document.title;`), 'Qorva Messenger', 'Qorva Messenger'],
    ];
    for (const [act, title, tooltip] of cases) {
      const since = item.mark();
      assert.equal(await act(), title);
      await item.waitForItemSignal('NewToolTip', { since });
      assert.equal(await item.tooltip(), tooltip, title);
    }
    assert.equal(await program.evalIn('main', `return document.getElementById('chat-name').textContent;`), 'Luis Martín');
  });

  test('a notification from the page reaches the notification server while the window is hidden', async () => {
    const { program, item } = await ready();
    await ctx.desktop.x('wmctrl', '-i', '-c', await program.xWindow());
    await program.waitForHidden('main');

    const since = item.mark();
    assert.equal(await press(program, 'receive', 'marta'), '(1) Qorva Messenger');
    const text = await program.evalIn('main', `return document.getElementById('status').textContent;`);
    const shown = await ctx.desktop.waitForNotification((n) => n.summary === 'Marta Ruiz');
    assert.deepEqual(
      { body: shown.body, app: shown.app, entry: shown.desktopEntry },
      { body: text.slice('Mensaje de Marta Ruiz: '.length), app: 'Qorva Messenger', entry: 'com.mirtalo.messenger' },
    );
    // The count reaches the tray while the window is hidden too.
    await item.waitForItemSignal('NewToolTip', { since });
    assert.equal(await item.tooltip(), 'Qorva Messenger: 1 mensaje sin leer');

    await press(program, 'notify');
    const test = await ctx.desktop.waitForNotification((n) => n.summary === 'Qorva Messenger');
    assert.equal(test.body, 'Esto es un aviso de prueba.');

    await item.activate();
    await shownAndFocused(program);
    assert.equal(await program.evalIn('main', `QorvaDesktop.openChat('marta'); return document.title;`), 'Qorva Messenger');
  });

  test('external links clicked go to the default browser and the page stays', async () => {
    const { program, handler } = await ready();
    await shownAndFocused(program);
    const before = await place(program);
    const mark = program.mark();
    const first = handler.launches().length;
    // [element, mouse button, the link the handler gets]
    const cases = [
      ['#link-external', 1, 'https://example.org/qorva?desde=demo'],
      ['#link-external-blank', 2, 'https://example.org/ayuda'],
      ['#link-mail', 1, 'mailto:soporte@example.org?subject=Hola%20desde%20Qorva'],
      ['#open-external', 1, 'https://example.org/ventana'],
    ];
    for (const [i, [selector, button, url]] of cases.entries()) {
      await clickAt(program, selector, button);
      assert.deepEqual(await handler.waitForLaunch(first + i), [url], selector);
    }
    // One launch per click, and the page never moved.
    assert.equal(handler.launches().length, first + cases.length);
    assert.deepEqual(await place(program), before);
    assert.deepEqual(
      program.events().slice(mark).filter((e) => e.member === 'PageLoaded'),
      [],
    );
    assert.match(await program.evalIn('main', `return document.getElementById('status').textContent;`), /se abrió fuera/);
  });

  test('links inside a shadow root and SVG links go the same way as any other', async () => {
    const { program, handler } = await ready();
    await shownAndFocused(program);
    await program.evalIn(
      'main',
      `const host = document.createElement('div');
       host.id = 'shadow-host';
       document.querySelector('.links').before(host);
       host.attachShadow({ mode: 'open' }).innerHTML =
         '<p><a id="in-shadow" href="https://example.org/sombra"><b>En una raíz de sombra</b></a></p>';
       document.querySelector('.links').insertAdjacentHTML('beforebegin',
         '<svg id="svg-links" width="240" height="30" xmlns:xlink="http://www.w3.org/1999/xlink">' +
         '<a id="svg-xlink" xlink:href="https://example.org/svg"><text x="4" y="20">Enlace SVG</text></a></svg>');
       return true;`,
    );
    const before = await place(program);
    const mark = program.mark();
    const first = handler.launches().length;
    // [how to find the element, the link the handler gets]
    const cases = [
      [`document.getElementById('shadow-host').shadowRoot.querySelector('b')`, 'https://example.org/sombra'],
      [`document.querySelector('#svg-xlink text')`, 'https://example.org/svg'],
    ];
    for (const [i, [find, url]] of cases.entries()) {
      await pointAt(ctx.desktop, program, null, { find });
      await ctx.desktop.x('xdotool', 'click', '1');
      assert.deepEqual(await handler.waitForLaunch(first + i), [url], find);
    }
    assert.equal(handler.launches().length, first + cases.length);
    assert.deepEqual(await place(program), before);
    assert.deepEqual(
      program.events().slice(mark).filter((e) => e.member === 'PageLoaded'),
      [],
    );
  });

  test('links of the web application navigate the one window, _blank included', async () => {
    const { program, handler } = await ready();
    await shownAndFocused(program);
    const launches = handler.launches().length;
    // [element, mouse button, where the window goes]; the window starts on the primary.
    const cases = [
      ['#link-other-host', 1, `https://${secondary}/`],
      ['#link-other-host-blank', 1, `https://${primary}/`],
      ['#link-own-blank', 2, `https://${primary}/?desde=blank`],
    ];
    for (const [selector, button, url] of cases) {
      const since = program.mark();
      await clickAt(program, selector, button);
      await program.waitForPageLoaded('main', url, { since });
      const host = new URL(url).hostname;
      assert.equal(await program.evalIn('main', `return document.getElementById('server').textContent;`), `Servidor: ${host}`);
      assert.equal((await program.evalIn('main', TRACES)).attribute, '1', url);
    }
    assert.deepEqual(await program.windows(), ['main']);
    assert.equal(handler.launches().length, launches, 'a link of the web application went to the browser');
  });
});
