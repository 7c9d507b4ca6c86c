// Toast cards in the real program, asked for by the demo web application through
// QorvaDesktop.alert: placed in the bottom-right corner of a work area that real
// panels (struts) shrink, stacked, merged, evicted, and handed over to the web
// application's openChat by a real click.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { appData, useDesktop } from './support/fixture.mjs';
import { withTimeout } from './support/procs.mjs';
import { programMissing } from './support/program.mjs';
import { clickAt } from './support/pointer.mjs';
import { buildScreenLayout, readWorkArea, startPanel } from './support/screen-layout.mjs';
import { buildWindowPixels, watchWindowPixels } from './support/window-pixels.mjs';

const TOAST_PAGE = 'qorva://localhost/toast.html';
const TOAST_TITLE = 'Aviso de Qorva Messenger';
const js = (value) => JSON.stringify(value);

// Physical pixels at scale s: cards 340 × 112, 8 from the right edge, 120 apart.
const roundAway = (v) => Math.sign(v) * Math.round(Math.abs(v));
const slotOf = (area, j, s = 1) => ({
  x: roundAway(area.x + area.width - 340 * s - 8 * s),
  y: roundAway(area.y + area.height - (j + 1) * 120 * s),
});
const maxCards = (area, s = 1) => Math.max(1, Math.floor(area.height / (120 * s)));

const message = (id, name, text = 'Hola') => ({ kind: 'message', id, name, text, color: '#22c55e' });
const online = (id, name) => ({ kind: 'online', id, name });

// ---- talking to the program ----

const alert = (program, request) => program.evalIn('main', `return await QorvaDesktop.alert(${js(request)});`);

// Resolves once `expr` holds in the page of `label`, re-checked on every change of
// its document.
const untilInPage = (program, label, expr) =>
  program.evalIn(
    label,
    `const ok = () => (${expr});
     if (!ok()) {
       await new Promise((resolve) => {
         const watch = new MutationObserver(() => {
           if (ok()) {
             watch.disconnect();
             resolve();
           }
         });
         watch.observe(document, { subtree: true, childList: true, characterData: true, attributes: true });
       });
     }
     return true;`,
  );

// What a card's page shows.
const cardText = (program, label) =>
  program.evalIn(
    label,
    `const el = (id) => document.getElementById(id);
     return { name: el('name').textContent, what: el('what').textContent, line: el('line').textContent,
              badge: el('badge').hidden ? null : el('badge').textContent };`,
  );

// The card windows the program has, by label number.
const cardLabels = async (program) =>
  (await program.windows())
    .filter((l) => l.startsWith('toast-'))
    .sort((a, b) => Number(a.slice(6)) - Number(b.slice(6)));

describe('toast cards', { skip: programMissing() ?? false, timeout: 300000 }, () => {
  const ctx = useDesktop({ cleanEach: true });
  const { primary } = ctx.hosts;
  let panels;
  let layoutBin;
  let pixelsBin;
  // A panel along the bottom and one along the right edge: the work area's right
  // and bottom edges are both inside the screen.
  const AREA = { x: 0, y: 0, width: 1256, height: 984 };

  before(async () => {
    layoutBin = await buildScreenLayout(path.join(ctx.tmp, 'layout'));
    pixelsBin = await buildWindowPixels(path.join(ctx.tmp, 'pixels'));
    panels = await startPanel(ctx.desktop, layoutBin, ['bottom:40', 'right:24'], AREA);
  });
  after(() => panels?.stop());

  // A program on its own profile showing the demo app, its main window focused.
  async function startApp({ profile = ctx.profile(), env = {} } = {}) {
    const program = await ctx.start({ env: { ...profile, ...env } });
    await program.waitForPageLoaded('main', `https://${primary}/`);
    await program.waitForWindow('main', (i) => i.visible && i.mapped && i.focused, { what: 'shown and focused' });
    return program;
  }

  // Resolves once the card of `label` is shown at `at` with the card's size.
  const placed = (program, label, at, s = 1) =>
    program.waitForWindow(
      label,
      (i) => i.exists && i.mapped && i.x === at.x && i.y === at.y && i.width === 340 * s && i.height === 112 * s,
      { what: `shown at (${at.x}, ${at.y}), ${340 * s} × ${112 * s}` },
    );

  const gone = (program, label) => program.waitForWindow(label, (i) => !i.exists, { what: 'gone' });

  // The cards, oldest (lowest label number) first, each in its slot, and no other card.
  async function expectStack(program, area, labels, s = 1) {
    for (const [j, label] of labels.entries()) await placed(program, label, slotOf(area, j, s), s);
    assert.deepEqual(await cardLabels(program), labels);
  }

  // Shows a card and waits for its page; returns its label.
  async function show(program, request, label) {
    const since = program.mark();
    assert.equal(await alert(program, request), null);
    await program.waitForPageLoaded(label, TOAST_PAGE, { since });
    return label;
  }

  // The card windows of the program as the window manager sees them.
  async function cardXWindows(program, n) {
    const all = await ctx.desktop.waitForClientWindows(
      (ws) => ws.filter((w) => w.pid === program.pid && w.title === TOAST_TITLE).length === n,
      10000,
      `${n} managed card windows`,
    );
    return all.filter((w) => w.pid === program.pid && w.title === TOAST_TITLE);
  }

  // The pointer off the cards, then onto the card's centre as a user would move it,
  // then a click.
  async function clickCard(program, label) {
    await ctx.desktop.x('xdotool', 'mousemove', '--sync', '5', '5');
    const card = await program.windowInfo(label);
    const hovered = program.evalIn(
      label,
      `const card = document.getElementById('card');
       if (!card.matches(':hover')) await new Promise((r) => card.addEventListener('mouseover', r, { once: true }));
       return true;`,
    );
    await ctx.desktop.x(
      'xdotool', 'mousemove', '--sync', String(card.x + card.width / 2), String(card.y + card.height / 2),
    );
    await hovered;
    await ctx.desktop.x('xdotool', 'click', '1');
  }

  test('cards stack up from the bottom-right corner of the work area without taking the focus', async () => {
    const area = await readWorkArea(ctx.desktop);
    // The window manager took the panels' room out of the screen.
    assert.deepEqual([panels.screen, area], [{ width: 1280, height: 1024 }, AREA]);
    const program = await startApp();
    const requests = [
      message('ana', 'Ana García', '¡Hola! ¿Quedamos mañana?'),
      message('luis', 'Luis Martín', 'Te envío el documento luego.'),
      message('marta', 'Marta Ruiz', 'Ya he llegado.'),
    ];
    const labels = [];
    for (const [j, request] of requests.entries()) {
      labels.push(await show(program, request, `toast-${j}`));
      await placed(program, labels[j], slotOf(area, j));
    }
    await expectStack(program, area, labels);
    assert.deepEqual(await cardText(program, 'toast-1'), {
      name: 'Luis Martín',
      what: 'dice:',
      line: 'Te envío el documento luego.',
      badge: null,
    });

    const info = await program.windowInfo('toast-0');
    assert.deepEqual([info.window_title, info.url, info.visible], [TOAST_TITLE, TOAST_PAGE, true]);
    // Above other windows, out of the taskbar, with no frame, on a visual with alpha.
    for (const { id } of await cardXWindows(program, 3)) {
      const state = await ctx.desktop.x('xprop', '-id', id, '_NET_WM_STATE');
      assert.match(state, /_NET_WM_STATE_ABOVE/, id);
      assert.match(state, /_NET_WM_STATE_SKIP_TASKBAR/, id);
      assert.deepEqual(await ctx.desktop.frameExtents(id), { left: 0, right: 0, top: 0, bottom: 0 });
      assert.match(await ctx.desktop.x('xwininfo', '-id', id), /Depth: 32\b/, id);
    }
    // The user's window kept the keyboard all along.
    const focused = [];
    for (const label of ['main', ...labels]) if ((await program.windowInfo(label)).focused) focused.push(label);
    assert.deepEqual(focused, ['main']);
    assert.equal(await program.stop(), 0);
  });

  test('messages that come in a burst, before the card has drawn, all reach it', async () => {
    const program = await startApp();
    const since = program.mark();
    // Three calls at once: the merges reach the card long before its page is drawn.
    // They run side by side, so only the count tells whether one was lost.
    const replies = await program.evalIn(
      'main',
      `const request = ${js(message('ana', 'Ana García'))};
       return await Promise.all([1, 2, 3].map(() => QorvaDesktop.alert(request)));`,
    );
    assert.deepEqual(replies, [null, null, null]);
    await program.waitForPageLoaded('toast-0', TOAST_PAGE, { since });
    await untilInPage(program, 'toast-0', `document.getElementById('badge').textContent === '3'`);
    assert.deepEqual(await cardText(program, 'toast-0'), { name: 'Ana García', what: 'dice:', line: 'Hola', badge: '3' });
    assert.deepEqual(await cardLabels(program), ['toast-0']);
    assert.equal(await program.stop(), 0);
  });

  test('a further message of a contact updates its card; other kinds and ids make cards of their own', async () => {
    const area = await readWorkArea(ctx.desktop);
    const program = await startApp();
    await show(program, message('ana', 'Ana García', 'Primero'), 'toast-0');
    const at = slotOf(area, 0);
    await placed(program, 'toast-0', at);
    // [request, badge then shown, message line then shown]
    const merges = [
      [message('ana', 'Otro nombre', 'Segundo'), '2', 'Segundo'],
      [message('ana', 'Ana García', 'Tercero'), '3', 'Tercero'],
    ];
    for (const [request, badge, line] of merges) {
      assert.equal(await alert(program, request), null);
      await untilInPage(program, 'toast-0', `document.getElementById('badge').textContent === ${js(badge)}`);
      assert.deepEqual(await cardText(program, 'toast-0'), { name: 'Ana García', what: 'dice:', line, badge });
      assert.deepEqual(await cardLabels(program), ['toast-0']);
    }
    // A merge redraws the card where it is.
    const info = await program.windowInfo('toast-0');
    assert.deepEqual([info.x, info.y], [at.x, at.y]);

    // The number 7 and the text "7" are two contacts; an online card of a contact
    // with a message card is a card of its own, asked for twice it stays one card
    // and uses no label number.
    await show(program, message(7, 'Siete'), 'toast-1');
    await show(program, message('7', 'Siete'), 'toast-2');
    await show(program, online('ana', 'Ana García'), 'toast-3');
    assert.equal(await alert(program, online('ana', 'Ana García')), null);
    await show(program, online('luis', 'Luis Martín'), 'toast-4');
    await expectStack(program, area, ['toast-0', 'toast-1', 'toast-2', 'toast-3', 'toast-4']);
    assert.deepEqual(await cardText(program, 'toast-3'), {
      name: 'Ana García',
      what: 'acaba de iniciar sesión.',
      line: '',
      badge: null,
    });
    assert.equal(await program.stop(), 0);
  });

  test('a full stack makes room: the oldest online card first, else the lowest card', async () => {
    const area = await readWorkArea(ctx.desktop);
    const max = maxCards(area);
    assert.equal(max, 8);
    const program = await startApp();
    // Message cards below, two online cards near the top: an online card's own
    // 10-second timer would close it, so they come last, shortly before they go.
    const stack = [];
    for (let n = 0; n < max; n++) {
      const request = n === max - 3 || n === max - 2 ? online(`o${n}`, `Conectado ${n}`) : message(`m${n}`, `Contacto ${n}`);
      stack.push(await show(program, request, `toast-${n}`));
    }
    await expectStack(program, area, stack);

    // [what leaves the stack at the next request]: the older online card, the
    // other one, then (no online card left) the lowest card.
    let next = max;
    for (const leaving of ['toast-5', 'toast-6', 'toast-0']) {
      const label = `toast-${next++}`;
      await show(program, message(label, `Nuevo ${label}`), label);
      await gone(program, leaving);
      stack.splice(stack.indexOf(leaving), 1);
      stack.push(label);
      await expectStack(program, area, stack);
    }
    assert.deepEqual(stack, ['toast-1', 'toast-2', 'toast-3', 'toast-4', 'toast-7', 'toast-8', 'toast-9', 'toast-10']);
    assert.equal(await program.stop(), 0);
  });

  test('a click on a card closes it, brings the hidden main window back and opens that chat', async () => {
    const area = await readWorkArea(ctx.desktop);
    const program = await startApp();
    const mainWindow = await program.xWindow();
    // Every call of the demo's openChat, with the value it was given.
    await program.evalIn(
      'main',
      `const open = QorvaDesktop.openChat;
       window.__opened = [];
       QorvaDesktop.openChat = (id) => { window.__opened.push(id); return open(id); };
       return true;`,
    );
    const labels = [];
    for (const [j, [id, name]] of [['luis', 'Luis Martín'], ['ana', 'Ana García'], ['marta', 'Marta Ruiz']].entries()) {
      labels.push(await show(program, message(id, name, 'Hola'), `toast-${j}`));
    }
    await expectStack(program, area, labels);

    await ctx.desktop.x('wmctrl', '-i', '-c', mainWindow);
    await program.waitForHidden('main');

    await clickCard(program, 'toast-1');
    await gone(program, 'toast-1');
    await expectStack(program, area, ['toast-0', 'toast-2']);
    await program.waitForWindow('main', (i) => i.visible && i.mapped && i.focused, { what: 'shown and focused' });
    await untilInPage(program, 'main', `document.getElementById('chat-name').textContent === 'Ana García'`);
    assert.deepEqual(await program.evalIn('main', 'return window.__opened;'), ['ana']);
    assert.equal(await program.evalIn('main', `return document.getElementById('conversation').hidden;`), false);
    assert.equal(await program.stop(), 0);
  });

  test('a card clicked while the main window shows another site gives that site nothing', async () => {
    const area = await readWorkArea(ctx.desktop);
    const program = await startApp();
    const mainWindow = await program.xWindow();
    // Records every call of openChat in the page the main window shows.
    const recordOpened = () =>
      program.evalIn(
        'main',
        `window.__opened = [];
         window.QorvaDesktop = window.QorvaDesktop || {};
         QorvaDesktop.openChat = (id) => { window.__opened.push(id); return true; };
         return true;`,
      );
    const labels = [];
    for (const [j, [id, name]] of [['ana', 'Ana García'], ['luis', 'Luis Martín']].entries()) {
      labels.push(await show(program, message(id, name, 'Hola'), `toast-${j}`));
    }
    await expectStack(program, area, labels);

    // The main window led to another site (the bridge's desktop object is there too:
    // the host is a server host, only the port differs).
    const other = `https://${primary}:8443/`;
    let since = program.mark();
    await program.evalIn('main', `location.href = ${js(other)}; return true;`);
    await program.waitForPageLoaded('main', other, { since });
    await recordOpened();
    await ctx.desktop.x('wmctrl', '-i', '-c', mainWindow);
    await program.waitForHidden('main');
    await clickCard(program, 'toast-0');
    await gone(program, 'toast-0');
    await program.waitForWindow('main', (i) => i.visible && i.mapped && i.focused, { what: 'shown and focused' });
    assert.deepEqual(await program.evalIn('main', 'return [location.href, window.__opened];'), [other, []]);

    // Back on the web application, the next card's chat opens there, and only it.
    since = program.mark();
    await program.evalIn('main', `location.href = ${js(`https://${primary}/`)}; return true;`);
    await program.waitForPageLoaded('main', `https://${primary}/`, { since });
    await recordOpened();
    await expectStack(program, area, ['toast-1']);
    await clickCard(program, 'toast-1');
    await gone(program, 'toast-1');
    await untilInPage(program, 'main', 'window.__opened.length > 0');
    assert.deepEqual(await program.evalIn('main', 'return window.__opened;'), ['luis']);
    assert.equal(await program.stop(), 0);
  });

  test('cards raised, merged, pushed out and closed leave no window, view or widget of theirs behind', async () => {
    const program = await startApp();
    // The web view's own widgets go with it: its key-binding text view outlived it once.
    const types = ['GtkWindow', 'WebKitWebView', 'GtkTextView'];
    const count = async () => {
      const live = await program.liveWidgets();
      return Object.fromEntries(types.map((t) => [t, live[t] ?? 0]));
    };
    const before = await count();
    assert.ok(before.WebKitWebView === 1 && before.GtkTextView === 1, JSON.stringify(before));
    // Ten distinct cards: the last two push the two lowest out of the eight slots.
    const labels = [];
    for (let n = 0; n < 10; n++) labels.push(await show(program, message(`c${n}`, `Contacto ${n}`), `toast-${n}`));
    await gone(program, 'toast-0');
    await gone(program, 'toast-1');
    assert.equal(await alert(program, message('c9', 'Contacto 9', 'Otra vez')), null);
    await untilInPage(program, 'toast-9', `document.getElementById('badge').textContent === '2'`);
    const during = await count();
    assert.deepEqual(
      types.map((t) => during[t] - before[t]),
      [8, 8, 8],
      `8 cards up: ${JSON.stringify(before)} -> ${JSON.stringify(during)}`,
    );
    // The rest close themselves, as their close buttons do.
    for (const label of labels.slice(2)) {
      await program.evalIn(label, `window.__QV_SHELL__.commands.invoke('qv_toast_close', {}); return true;`);
      await gone(program, label);
    }
    assert.deepEqual(await program.windows(), ['main']);
    assert.deepEqual(await count(), before);
    assert.equal(await program.stop(), 0);
  });

  test('an online card closes itself and the card above it moves down', async () => {
    const area = await readWorkArea(ctx.desktop);
    const program = await startApp();
    await show(program, online('luis', 'Luis Martín'), 'toast-0');
    await show(program, message('ana', 'Ana García'), 'toast-1');
    await expectStack(program, area, ['toast-0', 'toast-1']);
    // Its page closes it after 10 seconds.
    await program.waitForWindow('toast-0', (i) => !i.exists, { what: 'closed by its timer', ms: 30000 });
    await expectStack(program, area, ['toast-1']);
    assert.equal(await program.stop(), 0);
  });

  test('a second run puts its first card in slot 0, whatever the first run stored for that label', async () => {
    const area = await readWorkArea(ctx.desktop);
    const profile = ctx.profile();
    let program = await startApp({ profile });
    await show(program, message('ana', 'Ana García'), 'toast-0');
    await placed(program, 'toast-0', slotOf(area, 0));
    // Somewhere else, as if a card of that label had once sat there.
    const [{ id }] = await cardXWindows(program, 1);
    await ctx.desktop.x('xdotool', 'windowmove', id, '40', '50');
    await program.waitForWindow('toast-0', (i) => i.x === 40 && i.y === 50, { what: 'moved to (40, 50)' });
    assert.equal(await program.stop(), 0);
    const stored = JSON.parse(fs.readFileSync(path.join(appData(profile), '.window-state.json'), 'utf8'));
    assert.deepEqual([stored['toast-0']?.x, stored['toast-0']?.y], [40, 50], JSON.stringify(stored));

    program = await startApp({ profile });
    await show(program, message('luis', 'Luis Martín'), 'toast-0');
    await placed(program, 'toast-0', slotOf(area, 0));
    assert.equal(await program.stop(), 0);
  });

  test('a new card takes the work area of the moment; the others follow at the next restack', async () => {
    const program = await startApp();
    await show(program, message('m0', 'Contacto 0'), 'toast-0');
    await show(program, message('m1', 'Contacto 1'), 'toast-1');
    await expectStack(program, AREA, ['toast-0', 'toast-1']);

    // A wider panel on the right: the work area narrows while the cards are shown.
    const narrow = { ...AREA, width: 1190 };
    const wide = await startPanel(ctx.desktop, layoutBin, ['right:90'], narrow);
    try {
      assert.deepEqual(await readWorkArea(ctx.desktop), narrow);
      await show(program, message('m2', 'Contacto 2'), 'toast-2');
      await placed(program, 'toast-2', slotOf(narrow, 2));
      for (const [j, label] of ['toast-0', 'toast-1'].entries()) {
        const info = await program.windowInfo(label);
        assert.deepEqual([info.x, info.y], [slotOf(AREA, j).x, slotOf(AREA, j).y], `${label} moved before a restack`);
      }
      // Its close button closes the lowest card; the rest move down into the new area.
      await program.evalIn('toast-0', `document.getElementById('close').click(); return true;`);
      await gone(program, 'toast-0');
      await expectStack(program, narrow, ['toast-1', 'toast-2']);
    } finally {
      await wide.stop();
      await panels.waitForWorkArea(AREA);
    }
    assert.equal(await program.stop(), 0);
  });

  test('at scale 2 cards are twice as large, slots twice as far apart, and fewer fit', async () => {
    const area = await readWorkArea(ctx.desktop);
    const max = maxCards(area, 2);
    assert.equal(max, 4);
    const program = await startApp({ env: { GDK_SCALE: '2' } });
    const stack = [];
    for (let n = 0; n < max; n++) stack.push(await show(program, message(`m${n}`, `Contacto ${n}`), `toast-${n}`));
    await expectStack(program, area, stack, 2);
    await show(program, message('m4', 'Contacto 4'), 'toast-4');
    await gone(program, 'toast-0');
    await expectStack(program, area, ['toast-1', 'toast-2', 'toast-3', 'toast-4'], 2);
    assert.equal(await program.stop(), 0);
  });

  // ---- what a card shows on real desktops ----

  // The real pointer onto the card's centre and off it again, each seen by its page.
  async function passOver(program, label) {
    const card = await program.windowInfo(label);
    const seen = (type) =>
      program.evalIn(label, `await new Promise((r) => document.getElementById('card').addEventListener(${js(type)}, r, { once: true }));
        return true;`);
    const over = seen('mouseover');
    await ctx.desktop.x('xdotool', 'mousemove', '--sync', String(card.x + card.width / 2), String(card.y + card.height / 2));
    await over;
    const out = seen('mouseout');
    await ctx.desktop.x('xdotool', 'mousemove', '--sync', '5', '5');
    await out;
  }

  // Resolves once the card's entrance has ended: its boxes are where they stay.
  const atRest = (program, label) =>
    program.evalIn(
      label,
      `await Promise.all(document.getAnimations().filter((a) => a instanceof CSSAnimation).map((a) => a.finished));
       return true;`,
    );

  // The card's boxes in its page (CSS pixels, rounded) and the size of its viewport.
  const cardLayout = async (program, label) => {
    await atRest(program, label);
    return program.evalIn(
      label,
      `const box = (el) => { const r = el.getBoundingClientRect(); return [r.left, r.top, r.width, r.height].map(Math.round); };
       const boxes = {};
       for (const id of ['card', 'close', 'av', 'name', 'what', 'line']) boxes[id] = box(document.getElementById(id));
       boxes.logo = box(document.querySelector('.logo'));
       return { viewport: [innerWidth, innerHeight], boxes };`,
    );
  };

  test('at a larger text size of the desktop a card keeps its whole layout; the main window follows the text size', async () => {
    const requests = [online('luis', 'Luis Martín'), message('ana', 'Ana García', 'Te envío el documento luego.')];
    // [text scale, device scale], then what the cards' pages and the main page show
    const seen = [];
    for (const [scale, device] of [[1, 1], [1.25, 1], [1.5, 1], [1.25, 2]]) {
      const env = {};
      if (scale !== 1) env.GDK_DPI_SCALE = String(scale);
      if (device !== 1) env.GDK_SCALE = String(device);
      const program = await startApp({ env });
      const layouts = [];
      for (const [j, request] of requests.entries()) {
        await show(program, request, `toast-${j}`);
        layouts.push(await cardLayout(program, `toast-${j}`));
      }
      const main = await program.windowInfo('main');
      const [pageWidth] = await program.evalIn('main', 'return [innerWidth];');
      seen.push({ scale, device, layouts, main: { window: main.width / device, page: pageWidth } });
      assert.equal(await program.stop(), 0);
    }
    const [plain, ...larger] = seen;
    for (const [j, { boxes }] of plain.layouts.entries()) {
      // The designed layout: all of it inside the card, the name shown.
      const [cx, cy, cw, ch] = boxes.card;
      for (const id of ['close', 'av', 'name', 'what', 'logo']) {
        const [x, y, w, h] = boxes[id];
        assert.ok(x >= cx && y >= cy && x + w <= cx + cw && y + h <= cy + ch, `card ${j}: #${id} ${boxes[id]} in ${boxes.card}`);
      }
      assert.ok(boxes.name[2] > 0, `card ${j}: the name is shown`);
    }
    for (const { scale, device, layouts, main } of larger) {
      assert.deepEqual(layouts, plain.layouts, `cards at text scale ${scale}, scale ${device}`);
      // The user's window shows its page at the user's text size.
      assert.ok(Math.abs(main.page * scale - main.window) <= 2, `main window at text scale ${scale}: ${js(main)}`);
    }
    assert.equal(plain.layouts[0].viewport.join(), '340,112');
  });

  test('a name is shortened only when it does not fit on its line', async () => {
    const long = 'Bartolomé Esteban de la Concepción Ruiz-Villalobos';
    // [request, shortened]
    const cases = [
      [online('luis', 'Luis Martín'), false],
      [message('luis', 'Luis Martín'), false],
      [online('max', 'Maximiliano Alejandro'), false],
      [online('bart', long), true],
      [message('bart', long), true],
    ];
    const program = await startApp();
    for (const [j, [request, shortened]] of cases.entries()) {
      const label = await show(program, request, `toast-${j}`);
      await atRest(program, label);
      const shown = await program.evalIn(
        label,
        `const el = (id) => document.getElementById(id);
         const [name, what] = ['name', 'what'].map((id) => el(id));
         const text = document.querySelector('.text');
         // Wholly within the card's text column, so nothing of it is clipped.
         const inside = (e) => { const r = e.getBoundingClientRect(), c = text.getBoundingClientRect();
           return r.left >= c.left && r.right <= c.right + 0.5 && r.top >= c.top && r.bottom <= c.bottom + 0.5; };
         return { name: name.textContent, shortened: name.scrollWidth > name.clientWidth,
                  phrase: [what.textContent, inside(what)], nameInside: inside(name) };`,
      );
      const phrase = request.kind === 'online' ? 'acaba de iniciar sesión.' : 'dice:';
      assert.deepEqual(shown, { name: request.name, shortened, phrase: [phrase, true], nameInside: true }, js(request));
    }
    assert.equal(await program.stop(), 0);
  });

  // What a compositing desktop blends in, read from the card window's own pixels:
  // the card opaque where its page puts it, one soft shadow beneath it that fades
  // out before the window's edge (past it, it would be cut off), and the card's edge
  // and shadow the same after the pointer passed over the card and its text changed
  // (the engine draws a changed part of a transparent page over what was there).
  test('the shadow of a card fades out inside its window and stays as drawn, at scale 1 and 2', async () => {
    for (const s of [1, 2]) {
      const program = await startApp({ env: s === 1 ? {} : { GDK_SCALE: String(s) } });
      await show(program, message('ana', 'Ana García', 'Hola'), 'toast-0');
      await atRest(program, 'toast-0');
      const box = (selector) =>
        program.evalIn('toast-0', `const r = document.querySelector(${js(selector)}).getBoundingClientRect();
          return [r.left, r.top, r.right, r.bottom].map((v) => Math.round(v * ${s}));`);
      const [left, top, right, bottom] = await box('#card');
      const [midX, midY] = [Math.round((left + right) / 2), Math.round((top + bottom) / 2)];
      const corner = 12 * s;
      // Outside the card, and its round corners.
      const edgePixels = (f) => {
        const out = [];
        for (let y = 0; y < f.height; y++) {
          for (let x = 0; x < f.width; x++) {
            const inside = x >= left && x < right && y >= top && y < bottom;
            const nearCorner = (x < left + corner || x >= right - corner) && (y < top + corner || y >= bottom - corner);
            if (!inside || nearCorner) out.push(f.pixel(x, y).join('.'));
          }
        }
        return out;
      };
      const [{ id }] = await cardXWindows(program, 1);
      const pixels = await watchWindowPixels(ctx.desktop, pixelsBin, id, path.join(ctx.tmp, 'pixels'));
      try {
        const alpha = (f, x, y) => f.pixel(x, y)[3];
        const drawn = await pixels.until((f) => {
          if (f.width !== 340 * s || f.height !== 112 * s) return `window of ${f.width} × ${f.height}`;
          const card = [[midX, top], [midX, bottom - 1], [left, midY], [right - 1, midY]].map(([x, y]) => alpha(f, x, y));
          if (card.some((a) => a !== 255)) return `card edges not opaque (yet): ${card}`;
          // One shadow of its colour's alpha (0.28) at most, not several drawn over each other.
          const below = alpha(f, midX, bottom);
          if (below < 12 || below > 80) return `shadow beneath the card of alpha ${below}`;
          let edge = 0;
          for (let x = 0; x < f.width; x++) edge = Math.max(edge, alpha(f, x, 0), alpha(f, x, f.height - 1));
          for (let y = 0; y < f.height; y++) edge = Math.max(edge, alpha(f, 0, y), alpha(f, f.width - 1, y));
          return edge <= 2 ? null : `the shadow reaches the window's edge: alpha up to ${edge} there`;
        }, `the card is drawn with its whole shadow at scale ${s}`);
        const before = edgePixels(drawn);

        // The pointer over the card and off it again, then a second message.
        await passOver(program, 'toast-0');
        assert.equal(await alert(program, message('ana', 'Ana García', 'Otra vez')), null);
        await untilInPage(program, 'toast-0', `document.getElementById('badge').textContent === '2'`);
        const badge = await box('#badge');
        // On the badge's left padding, clear of its digit.
        const [bx, by] = [badge[0] + 3 * s, Math.round((badge[1] + badge[3]) / 2)];
        const after = await pixels.until((f) => {
          const [r, g, b] = f.pixel(bx, by);
          return r > 200 && g < 160 && b < 100 ? null : `no badge drawn yet at (${bx}, ${by}): ${[r, g, b]}`;
        }, `the card shows the badge at scale ${s}`);
        const changed = edgePixels(after).filter((p, i) => p !== before[i]).length;
        assert.equal(changed, 0, `pixels of the card's edge and shadow changed at scale ${s}`);
      } finally {
        await pixels.stop();
      }
      assert.equal(await program.stop(), 0);
    }
  });

  // ---- the program's dialogs and the cards ----

  // Closes a dialog as its title bar's button does.
  const dismiss = async (program, dialog) => ctx.desktop.x('wmctrl', '-i', '-c', dialog);

  // [dialog, how the web application opens it from the main window, how the user
  //  ends it: a print dialog prints, to a file]
  const dialogs = [
    [
      'the permission dialog',
      (program) => program.evalIn('main', 'navigator.geolocation.getCurrentPosition(() => {}, () => {}); return true;'),
      dismiss,
    ],
    [
      'the file chooser',
      async (program, mainWindow) => {
        // A file field the user clicks: the page may open the chooser only then.
        await program.evalIn(
          'main',
          `const input = document.createElement('input');
           input.type = 'file';
           input.id = 'qv-test-file';
           input.style.cssText = 'position: fixed; left: 20px; top: 20px; z-index: 9';
           document.body.append(input);
           return true;`,
        );
        await clickAt(ctx.desktop, program, '#qv-test-file', { xWindow: mainWindow });
      },
      dismiss,
    ],
    [
      'the print dialog',
      // The page's print() returns while the dialog waits for the user.
      async (program) => assert.equal(await program.evalIn('main', 'window.print(); return 1;'), 1),
      async (program, dialog, documents) => {
        // The printer to a file (the only one here), then the dialog's default button.
        const file = path.join(documents, 'salida.pdf');
        const printed = () => fs.existsSync(file) && fs.readFileSync(file, 'latin1').trimEnd().endsWith('%%EOF');
        const watch = fs.watch(documents);
        try {
          const done = new Promise((resolve) => watch.on('change', () => printed() && resolve()));
          await ctx.desktop.x('xdotool', 'windowactivate', '--sync', dialog);
          await ctx.desktop.x('xdotool', 'key', 'Down', 'Return');
          await withTimeout(done, 20000, `the page printed to ${file}`);
        } finally {
          watch.close();
        }
        assert.match(fs.readFileSync(file, 'latin1'), /^%PDF-/);
      },
    ],
  ];
  for (const [name, open, end] of dialogs) {
    test(`${name} comes above the cards, and meanwhile a click still closes a card`, async () => {
      // The user's documents folder, where a print to a file goes.
      const profile = ctx.profile();
      const documents = path.join(ctx.tmp, `documents-${name.replaceAll(' ', '-')}`);
      fs.mkdirSync(documents, { recursive: true });
      fs.writeFileSync(path.join(profile.XDG_CONFIG_HOME, 'user-dirs.dirs'), `XDG_DOCUMENTS_DIR="${documents}"\n`);
      const program = await startApp({ profile });
      const mainWindow = await program.xWindow();
      await show(program, message('ana', 'Ana García'), 'toast-0');
      const known = new Set((await cardXWindows(program, 1)).map((w) => w.id)).add(mainWindow);
      await open(program, mainWindow);
      const windows = await ctx.desktop.waitForClientWindows(
        (ws) => ws.some((w) => w.pid === program.pid && !known.has(w.id)),
        10000,
        `${name} to be managed`,
      );
      const dialog = windows.find((w) => w.pid === program.pid && !known.has(w.id)).id;
      assert.match(await ctx.desktop.x('xprop', '-id', dialog, '_NET_WM_WINDOW_TYPE'), /_NET_WM_WINDOW_TYPE_DIALOG/);
      // A card that comes while the dialog is open goes below it too.
      await show(program, message('luis', 'Luis Martín'), 'toast-1');
      const cards = (await cardXWindows(program, 2)).map((w) => w.id);
      await ctx.desktop.waitForStacking(
        (ids) => cards.every((c) => ids.includes(c) && ids.indexOf(c) < ids.indexOf(dialog)),
        10000,
        `${name} (${dialog}) above the cards ${cards}`,
      );
      // The real pointer on a card's close button: the dialog keeps none of it.
      await clickAt(ctx.desktop, program, '#close', { label: 'toast-0' });
      await gone(program, 'toast-0');
      assert.ok((await ctx.desktop.stacking()).includes(dialog), `${name} still open`);

      await end(program, dialog, documents);
      await ctx.desktop.waitForClientWindows((ws) => !ws.some((w) => w.id === dialog), 10000, `${name} closed`);
      // Back above other windows.
      const [card] = await cardXWindows(program, 1);
      await ctx.desktop.waitForState(card.id, (state) => state.includes('_NET_WM_STATE_ABOVE'), 10000, 'the card above others again');
      assert.deepEqual(await cardLabels(program), ['toast-1']);
      assert.equal(await program.stop(), 0);
    });
  }
});
