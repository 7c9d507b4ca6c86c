// The toast page in Chromium, in a window of the card's size: the payload set by a
// page script as the program sets it, a recording stand-in for the shell's script
// interface, fake time for the online timer, real pointer and key input.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { LOCAL_ORIGIN, ROOT, installFakeShell, launchBrowser, openContext, webPage } from "./support/browser.mjs";

const TOAST = `${LOCAL_ORIGIN}/toast.html`;
const VIEWPORT = { width: 340, height: 112 };
const FLUSH = "test_flush";
const LIMIT = { timeout: 15000 };

const DEFAULT_FILL = "rgb(14, 165, 233)";
const ONLINE_RING = "rgb(52, 211, 153)";
const MESSAGE_RING = "rgb(56, 189, 248)";
const ONLINE = "acaba de iniciar sesión.";
const CLICK = { cmd: "qv_toast_click", args: {} };
const CLOSE = { cmd: "qv_toast_close", args: {} };
const PNG =
  "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==";

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

// The payload as the program hands it over: compact JSON, every member present.
function toast(fields = {}) {
  return { kind: "message", name: "Ana", text: "", color: "", avatar: null, count: 1, ...fields };
}

// Opens the toast page with `payload` as its data script (none when undefined).
// `reply(cmd)` answers the page's calls; `shell: false` leaves the interface out.
async function setup(t, { payload, reply = () => ({ ok: null }), shell = true, reducedMotion = "no-preference" } = {}) {
  const { context } = await openContext(browser, {
    pages: { "/toast.html": webPage("toast.html") },
    contextOptions: { viewport: VIEWPORT, reducedMotion },
  });
  t.after(() => context.close());
  const fake = shell ? await installFakeShell(context, (cmd) => (cmd === FLUSH ? { ok: null } : reply(cmd))) : null;
  if (payload !== undefined) {
    await context.addInitScript({ content: `window.__QV_TOAST__ = ${JSON.stringify(payload)};` });
  }
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(e.message));
  await page.goto(TOAST);
  // The commands sent so far: calls reach the test in order, so once a call made
  // now has arrived, every earlier one has too.
  const sent = async () => {
    await page.evaluate((cmd) => window.__QV_SHELL__.commands.invoke(cmd, {}), FLUSH);
    return fake.calls.filter((c) => c.cmd !== FLUSH);
  };
  return { page, sent, errors };
}

function drawn(page) {
  return page.evaluate(() => {
    const $ = (id) => document.getElementById(id);
    const av = getComputedStyle($("av"));
    return {
      row: $("name").parentElement.textContent,
      name: $("name").textContent,
      badge: $("badge").checkVisibility() ? $("badge").textContent : null,
      what: $("what").textContent,
      line: $("line").textContent,
      letter: $("av").textContent,
      fill: av.backgroundColor,
      picture: av.backgroundImage,
      ring: av.borderTopColor,
      label: $("card").getAttribute("aria-label"),
      bar: $("bar").checkVisibility(),
    };
  });
}

// Lets the entrance animation end now instead of waiting for it.
function finishEntrance(page) {
  return page.evaluate(() => document.querySelector(".content").getAnimations().forEach((a) => a.finish()));
}

describe("page source", () => {
  const source = readFileSync(join(ROOT, "web", "toast.html"), "utf8");

  test("the product name is all the build fills in", LIMIT, () => {
    // The same token syntax the build's configure step replaces.
    assert.deepEqual(source.match(/@[A-Za-z0-9_./+-]+@/g), ["@QORVA_PRODUCT_NAME@", "@QORVA_PRODUCT_NAME@"]);
  });

  test("loads nothing but the logo, and has no way to turn data into markup", LIMIT, () => {
    const refs = [...source.matchAll(/\b(?:src|href)\s*=\s*["']?([^"'\s>]+)/gi)].map((m) => m[1]);
    assert.deepEqual(refs, ["logo.png"]);
    assert.doesNotMatch(source, /@import|<link|<script\s+src/i);
    assert.doesNotMatch(source, /innerHTML|outerHTML|insertAdjacentHTML|document\.write|createContextualFragment/);
  });
});

describe("document", () => {
  test("texts, elements and roles", LIMIT, async (t) => {
    const { page } = await setup(t, { payload: toast({ name: "Luis", kind: "online" }) });
    const facts = await page.evaluate(() => {
      const $ = (sel) => document.querySelector(sel);
      const card = $("#card");
      const close = $("#close");
      return {
        lang: document.documentElement.lang,
        charset: document.characterSet,
        title: document.title,
        logo: [$("img").getAttribute("src"), $("img").getAttribute("alt"), card.contains($("img"))],
        header: [...close.parentElement.children].map((e) => e.id || e.tagName.toLowerCase()),
        product: close.previousElementSibling.textContent,
        card: [card.getAttribute("role"), card.tabIndex],
        close: [close.type, close.textContent, close.title, card.contains(close)],
        inside: ["av", "name", "badge", "what", "line", "bar"].every((id) => card.contains(document.getElementById(id))),
      };
    });
    assert.deepEqual(facts, {
      lang: "es",
      charset: "UTF-8",
      title: "Aviso de Qorva Messenger",
      logo: ["logo.png", "", true],
      header: ["img", "span", "close"],
      product: "Qorva Messenger",
      card: ["button", 0],
      close: ["button", "\u2715", "Cerrar aviso", true],
      inside: true,
    });
    // What assistive technology sees.
    const named = (name) => page.getByRole("button", { name, exact: true }).getAttribute("id");
    assert.equal(await named("Luis acaba de iniciar sesión"), "card");
    assert.equal(await named("Cerrar aviso"), "close");
  });

  test("card geometry in its window", LIMIT, async (t) => {
    const long = "Palabra".repeat(40);
    const { page } = await setup(t, {
      payload: toast({ kind: "online", name: "Bartolomé Esteban de la Concepción Ruiz-Villalobos" }),
    });
    await finishEntrance(page);
    const box = (sel) => page.locator(sel).evaluate((e) => e.getBoundingClientRect().toJSON());
    const card = await box("#card");
    assert.deepEqual([card.x, card.y, card.width, card.height], [6, 6, 328, 100]);
    const sizes = [];
    for (const sel of ["#av", "#close", "img"]) sizes.push(await box(sel).then((r) => [sel, r.width, r.height]));
    assert.deepEqual(sizes, [
      ["#av", 52, 52],
      ["#close", 24, 24],
      ["img", 16, 16],
    ]);
    const bar = await box("#bar");
    // Along the bottom edge, between the round corners.
    assert.deepEqual([bar.x, bar.bottom, bar.width, bar.height], [card.x + 12, card.bottom - 1, card.width - 24, 3]);
    // The shadow stays within the body's padding, the transparent margin of the window.
    const reach = await page.evaluate(() => {
      const [x, y, blur, spread] = getComputedStyle(document.getElementById("card"))
        .boxShadow.match(/-?[\d.]+px/g)
        .map(parseFloat);
      const pad = parseFloat(getComputedStyle(document.body).paddingTop);
      return { pad, top: blur + spread - y, bottom: blur + spread + y, left: blur + spread - x, right: blur + spread + x };
    });
    for (const side of ["top", "bottom", "left", "right"]) assert.ok(reach[side] <= reach.pad, `${side}: ${JSON.stringify(reach)}`);
    // What changes (hover, focus, entrance, content) is drawn within .inner, clear of
    // the card's round corners and shadow.
    const inner = await box(".inner");
    assert.deepEqual([inner.x - card.x, inner.y - card.y, card.right - inner.right, card.bottom - inner.bottom], [5, 5, 5, 5]);
    for (const sel of ["#close", "#av", "#name", "#what"]) {
      const r = await box(sel);
      assert.ok(r.x >= inner.x && r.y >= inner.y && r.right <= inner.right && r.bottom <= inner.bottom, `${sel} inside .inner`);
    }
    // A name too long for a line of its own gives way there; the phrase follows whole
    // on the next line, inside the card.
    const what = await box("#what");
    const name = await box("#name");
    assert.equal(await page.locator("#name").evaluate((e) => e.scrollWidth > e.clientWidth), true, "shortened");
    assert.ok(name.right <= card.right - 12, `name ends at ${name.right}`);
    assert.ok(what.right <= card.right - 12, `phrase ends at ${what.right}`);
    assert.ok(what.top >= name.bottom - 0.5, "the phrase on the next line");
    assert.ok(what.bottom <= card.bottom - 1, `phrase ends at ${what.bottom}`);

    // A long message: two lines at most, cut, long words broken.
    await page.evaluate((text) => window.qvUpdate({ kind: "message", name: "Ana", text, count: 4 }), `Hola ${long} adiós`);
    const line = await page.locator("#line").evaluate((e) => ({
      lines: e.clientHeight / parseFloat(getComputedStyle(e).lineHeight),
      cut: e.scrollHeight > e.clientHeight,
      wide: e.scrollWidth > e.clientWidth,
      inside: e.getBoundingClientRect().bottom <= document.getElementById("card").getBoundingClientRect().bottom,
    }));
    assert.ok(Math.abs(line.lines - 2) < 0.1, `${line.lines} lines`);
    assert.deepEqual([line.cut, line.wide, line.inside], [true, false, true]);
    const [msgName, badge, msgWhat] = [await box("#name"), await box("#badge"), await box("#what")];
    assert.ok(msgName.right < badge.left && badge.right < msgWhat.left, "name, badge, blank, phrase");
  });

  // [kind, name]: each fits on its line, beside its phrase or above the rest of it.
  const fitting = [
    ["online", "Luis Martín"],
    ["message", "Luis Martín"],
    ["online", "Maximiliano Alejandro"],
    ["message", "Maximiliano Alejandro"],
  ];
  for (const [kind, name] of fitting) {
    test(`a name that fits is shown whole: ${kind} card of ${name}`, LIMIT, async (t) => {
      const { page } = await setup(t, { payload: toast({ kind, name, count: 3 }) });
      await finishEntrance(page);
      const shown = await page.evaluate(() => {
        const $ = (id) => document.getElementById(id);
        const text = document.querySelector(".text").getBoundingClientRect();
        const inside = (e) => {
          const r = e.getBoundingClientRect();
          return r.left >= text.left && r.right <= text.right + 0.5 && r.top >= text.top && r.bottom <= text.bottom + 0.5;
        };
        return { cut: $("name").scrollWidth > $("name").clientWidth, inside: ["name", "what"].map((id) => inside($(id))) };
      });
      assert.deepEqual(shown, { cut: false, inside: [true, true] });
    });
  }

  const CARD_FONT = '"Segoe UI", system-ui, sans-serif';
  test("key styles", LIMIT, async (t) => {
    const { page } = await setup(t, { payload: toast({ kind: "online", name: "Luis" }) });
    const cases = [
      ["body", "margin", "0px"],
      ["body", "padding", "6px"],
      ["body", "overflow", "hidden"],
      ["body", "backgroundColor", "rgba(0, 0, 0, 0)"],
      ["html", "backgroundColor", "rgba(0, 0, 0, 0)"],
      ["body", "fontFamily", CARD_FONT],
      ["body", "color", "rgb(30, 41, 59)"],
      ["body", "userSelect", "none"],
      ["#line", "boxSizing", "border-box"],
      ["#card", "borderRadius", "12px"],
      ["#card", "cursor", "pointer"],
      [".inner", "overflow", "hidden"],
      ["#card", "border", "1px solid rgb(186, 230, 253)"],
      ["#card", "backgroundImage", "linear-gradient(rgb(255, 255, 255), rgb(240, 249, 255))"],
      ["#card", "boxShadow", "rgba(3, 105, 161, 0.28) 0px 1px 5px 0px"],
      ["#card", "outlineStyle", "none"],
      [".head", "padding", "2px 2px 0px 6px"],
      [".head", "gap", "6px"],
      [".head", "fontSize", "12px"],
      [".head", "color", "rgb(3, 105, 161)"],
      [".head", "fontWeight", "600"],
      ["#close", "borderStyle", "none"],
      ["#close", "borderRadius", "6px"],
      ["#close", "backgroundColor", "rgba(0, 0, 0, 0)"],
      ["#close", "color", "rgb(100, 116, 139)"],
      ["#close", "fontSize", "16px"],
      ["#close", "lineHeight", "16px"],
      [".main", "gap", "10px"],
      [".main", "padding", "4px 8px 6px"],
      ["#av", "borderRadius", "10px"],
      ["#av", "border", `3px solid ${ONLINE_RING}`],
      ["#av", "flexShrink", "0"],
      ["#av", "backgroundSize", "cover"],
      ["#av", "backgroundPosition", "50% 50%"],
      ["#av", "backgroundRepeat", "no-repeat"],
      ["#av", "boxShadow", "rgba(255, 255, 255, 0.6) 0px 0px 0px 1px inset"],
      ["#av", "color", "rgb(255, 255, 255)"],
      ["#av", "fontSize", "24px"],
      ["#av", "fontWeight", "700"],
      [".text", "fontSize", "14px"],
      [".text", "lineHeight", "18.2px"],
      [".text", "minWidth", "0px"],
      ["#name", "fontWeight", "700"],
      ["#name", "color", "rgb(15, 23, 42)"],
      ["#line", "color", "rgb(51, 65, 85)"],
      ["#line", "webkitLineClamp", "2"],
      ["#line", "overflowWrap", "anywhere"],
      ["#badge", "marginLeft", "4px"],
      ["#badge", "padding", "0px 6px"],
      ["#badge", "borderRadius", "999px"],
      ["#badge", "fontSize", "11px"],
      ["#badge", "fontWeight", "700"],
      ["#badge", "color", "rgb(255, 255, 255)"],
      ["#badge", "backgroundColor", "rgb(249, 115, 22)"],
      ["#badge", "verticalAlign", "1px"],
      [".track", "position", "absolute"],
      ["#bar", "backgroundColor", ONLINE_RING],
    ];
    const actual = await page.evaluate(
      (list) => list.map(([sel, prop]) => getComputedStyle(document.querySelector(sel))[prop]),
      cases,
    );
    assert.deepEqual(
      actual.map((v, i) => [cases[i][0], cases[i][1], v]),
      cases,
    );
  });

  test("hover and keyboard focus", LIMIT, async (t) => {
    const { page } = await setup(t, { payload: toast() });
    const style = (sel, props) =>
      page.locator(sel).evaluate((e, ps) => ps.map((p) => getComputedStyle(e)[p]), props);
    const HOVER_TINT = "rgba(14, 165, 233, 0.07)";
    await page.hover("#av");
    assert.deepEqual(await style(".inner", ["backgroundColor"]), [HOVER_TINT]);
    assert.deepEqual(await style("#close", ["backgroundColor"]), ["rgba(0, 0, 0, 0)"]);
    await page.hover("#close");
    assert.deepEqual(await style("#close", ["backgroundColor", "color"]), ["rgb(224, 242, 254)", "rgb(15, 23, 42)"]);
    await page.mouse.move(0, 0);
    assert.deepEqual(await style(".inner", ["backgroundColor"]), ["rgba(0, 0, 0, 0)"]);
    // The card's own focus ring is drawn inside its edge.
    await page.keyboard.press("Tab");
    assert.deepEqual(await style(".inner", ["boxShadow"]), [`${DEFAULT_FILL} 0px 0px 0px 2px inset`]);
    assert.deepEqual(await style("#card", ["outlineStyle"]), ["none"]);
    await page.keyboard.press("Tab");
    assert.deepEqual(await style("#close", ["outlineStyle", "outlineWidth", "outlineColor"]), ["solid", "2px", DEFAULT_FILL]);
  });

  const motion = [
    [
      "no-preference",
      [
        [0, "translateY(14px)", "0", "ease-out"],
        [1, "none", "1", "ease-out"],
      ],
      220,
    ],
    ["reduce", null, null],
  ];
  for (const [reducedMotion, frames, timing] of motion) {
    test(`entrance with reduced motion ${reducedMotion}`, LIMIT, async (t) => {
      const { page } = await setup(t, { payload: toast(), reducedMotion });
      const anims = await page.locator(".content").evaluate((content) =>
        content.getAnimations().map((a) => ({
          frames: a.effect.getKeyframes().map((k) => [k.offset, k.transform, k.opacity, k.easing]),
          timing: a.effect.getTiming().duration,
        })),
      );
      assert.deepEqual(anims, frames ? [{ frames, timing }] : []);
    });
  }
});

describe("drawing", () => {
  const message = {
    row: "Ana dice:",
    name: "Ana",
    badge: null,
    what: "dice:",
    line: "",
    letter: "A",
    fill: DEFAULT_FILL,
    picture: "none",
    ring: MESSAGE_RING,
    label: "Ana dice: . Clic para abrir el chat",
    bar: false,
  };
  const fallback = {
    ...message,
    row: "Tu contacto dice:",
    name: "Tu contacto",
    letter: "?",
    ring: ONLINE_RING,
    label: "Tu contacto dice: . Clic para abrir el chat",
  };
  // A message card for `name` with no text: the texts that follow from the name.
  const named = (name, letter) => ({
    ...message,
    row: `${name} dice:`,
    name,
    letter,
    label: `${name} dice: . Clic para abrir el chat`,
  });
  const quoted = 'data:image/svg+xml,<svg xmlns="http://www.w3.org/2000/svg"/>';
  const cases = [
    [
      "online card",
      toast({ kind: "online", name: "Luis", text: "ignorado", color: "#22c55e", count: 5 }),
      {
        ...message,
        row: `Luis ${ONLINE}`,
        name: "Luis",
        what: ONLINE,
        letter: "L",
        fill: "rgb(34, 197, 94)",
        ring: ONLINE_RING,
        label: "Luis acaba de iniciar sesión",
        bar: true,
      },
    ],
    [
      "message card",
      toast({ text: "Hola, ¿qué tal?", color: "#ABC" }),
      {
        ...message,
        line: "Hola, ¿qué tal?",
        fill: "rgb(170, 187, 204)",
        label: "Ana dice: Hola, ¿qué tal?. Clic para abrir el chat",
      },
    ],
    ["count 2 shows the badge", toast({ count: 2 }), { ...message, row: "Ana2 dice:", badge: "2" }],
    ["count 137", toast({ count: 137 }), { ...message, row: "Ana137 dice:", badge: "137" }],
    ["count 0 counts as 1", toast({ count: 0 }), message],
    ["count missing counts as 1", { kind: "message", name: "Ana" }, message],
    ["no payload at all", undefined, fallback],
    ["empty payload", {}, fallback],
    ["payload that is not an object", "hola", fallback],
    ["empty name", toast({ name: "" }), { ...fallback, ring: MESSAGE_RING }],
    ["name that is not text", toast({ name: 42 }), { ...fallback, ring: MESSAGE_RING }],
    ["letter after trimming blanks, in upper case", toast({ name: " \u00a0ñandú" }), named(" \u00a0ñandú", "Ñ")],
    ["letter of a name that starts with an emoji", toast({ name: "😀 Sol" }), named("😀 Sol", "😀")],
    ["name of blanks only", toast({ name: "  " }), named("  ", "?")],
    ["other kind: a message without its ring", toast({ kind: "typing" }), { ...message, ring: ONLINE_RING }],
    ["four-digit colour", toast({ color: "#abcd" }), { ...message, fill: "rgba(170, 187, 204, 0.867)" }],
    ["eight-digit colour", toast({ color: "#12345678" }), { ...message, fill: "rgba(18, 52, 86, 0.47)" }],
    ["five digits pass the test but are no colour", toast({ color: "#12345" }), message],
    ["seven digits pass the test but are no colour", toast({ color: "#1234567" }), message],
    ["colour name", toast({ color: "red" }), message],
    ["two digits", toast({ color: "#ab" }), message],
    ["nine digits", toast({ color: "#123456789" }), message],
    ["not hexadecimal", toast({ color: "#ggg" }), message],
    ["colour with more behind it", toast({ color: "#fff;background:red" }), message],
    ["picture", toast({ avatar: PNG }), { ...message, letter: "", picture: `url("${PNG}")` }],
    [
      "picture with its double quotes removed",
      toast({ avatar: quoted }),
      { ...message, letter: "", picture: `url("${quoted.replaceAll('"', "")}")` },
    ],
    ["avatar that is a web address", toast({ avatar: "https://example.org/a.png" }), message],
    ["avatar of another media type", toast({ avatar: "data:text/html,<b>x</b>" }), message],
    ["avatar prefix in upper case", toast({ avatar: PNG.replace("data:image/", "DATA:IMAGE/") }), message],
    ["empty avatar", toast({ avatar: "" }), message],
  ];
  for (const [name, payload, expected] of cases) {
    test(name, LIMIT, async (t) => {
      const { page } = await setup(t, { payload });
      assert.deepEqual(await drawn(page), expected);
    });
  }

  test("a picture whose quotes are removed cannot leave its style value", LIMIT, async (t) => {
    const avatar = 'data:image/png,x"); background-color: rgb(255, 0, 0); x: url("y';
    const { page } = await setup(t, { payload: toast({ avatar }) });
    const got = await drawn(page);
    assert.equal(got.picture, `url("${avatar.replaceAll('"', "")}")`);
    assert.equal(got.fill, DEFAULT_FILL);
  });

  const markup = '<img src=x onerror="window.__qvHit=1">';
  const updates = [
    ["at load", (page) => page.goto(TOAST)],
    ["by qvUpdate", (page) => page.evaluate((m) => window.qvUpdate({ kind: "message", name: m, text: `<b>${m}</b>` }), markup)],
  ];
  for (const [name, render] of updates) {
    test(`markup in a name or text is shown as text, ${name}`, LIMIT, async (t) => {
      const { page } = await setup(t, { payload: toast({ name: markup, text: `<b>${markup}</b>` }) });
      await render(page);
      const got = await page.evaluate(() => ({
        elements: ["name", "line", "what", "av", "badge"].map((id) => document.getElementById(id).childElementCount),
        images: document.images.length,
        bold: document.querySelectorAll("b").length,
      }));
      assert.deepEqual(got, { elements: [0, 0, 0, 0, 0], images: 1, bold: 0 });
      const shown = await drawn(page);
      assert.equal(shown.name, markup);
      assert.equal(shown.line, `<b>${markup}</b>`);
      assert.equal(shown.letter, "<");
      assert.equal(shown.label, `${markup} dice: <b>${markup}</b>. Clic para abrir el chat`);
    });
  }
});

describe("redraw", () => {
  test("qvUpdate redraws without the entrance animation and without a bar", LIMIT, async (t) => {
    const first = toast({ name: "Ana", text: "Hola", color: "#f00" });
    const { page, sent } = await setup(t, { payload: first });
    await finishEntrance(page);
    // Each step redraws the same page; the fill keeps a refused colour's predecessor.
    const steps = [
      [toast({ text: "¿Vienes?", color: "#f00", count: 2 }), { badge: "2", line: "¿Vienes?", fill: "rgb(255, 0, 0)" }],
      [toast({ text: "¿Vienes?", color: "#12345", count: 3 }), { badge: "3", fill: "rgb(255, 0, 0)" }],
      [toast({ text: "Ya", color: "red", count: 4, avatar: PNG }), { badge: "4", line: "Ya", letter: "", picture: `url("${PNG}")` }],
      [toast({ text: "Ya", color: "red", count: 5 }), { badge: "5", letter: "A", picture: "none", fill: DEFAULT_FILL }],
      [toast({ kind: "online", name: "Luis" }), { name: "Luis", what: ONLINE, line: "", badge: null, ring: ONLINE_RING, bar: false }],
      [toast({ count: 1, text: "Fin" }), { name: "Ana", what: "dice:", line: "Fin", badge: null, ring: MESSAGE_RING }],
    ];
    for (const [payload, expected] of steps) {
      await page.evaluate((d) => window.qvUpdate(d), payload);
      const got = await drawn(page);
      const picked = Object.fromEntries(Object.keys(expected).map((k) => [k, got[k]]));
      assert.deepEqual(picked, expected, JSON.stringify(payload));
      assert.deepEqual(await page.evaluate(() => document.getAnimations().filter((a) => a instanceof CSSAnimation).length), 0);
    }
    assert.deepEqual(await sent(), []);
  });
});

describe("online timer", () => {
  // [name, payload at load, redraw at 5 s or null, closes by itself]
  const cases = [
    ["online card", toast({ kind: "online", name: "Luis" }), null, true],
    ["redrawn online card keeps its first timer", toast({ kind: "online" }), toast({ kind: "online" }), true],
    ["redraw as a message does not stop it", toast({ kind: "online" }), toast({ count: 2 }), true],
    ["message card", toast(), null, false],
    ["message redrawn as online starts nothing", toast(), toast({ kind: "online" }), false],
    ["no payload", undefined, null, false],
  ];
  for (const [name, payload, redraw, closes] of cases) {
    test(name, LIMIT, async (t) => {
      const { page, sent } = await setup(t, { payload });
      // Nothing reads the page before the first frame, as in the program's window.
      await page.clock.runFor(100);
      const bar = await page.locator("#bar").evaluate((b) => ({
        shown: b.checkVisibility(),
        running: b.getAnimations().map((a) => ({
          property: a.transitionProperty,
          widths: a.effect.getKeyframes().map((k) => k.width),
          timing: [a.effect.getTiming().duration, a.effect.getTiming().easing],
        })),
      }));
      const running = { property: "width", widths: ["100%", "0px"], timing: [10000, "linear"] };
      assert.deepEqual(bar, closes ? { shown: true, running: [running] } : { shown: false, running: [] });

      await page.clock.runFor(4900);
      if (redraw) await page.evaluate((d) => window.qvUpdate(d), redraw);
      await page.clock.runFor(4999);
      assert.deepEqual(await sent(), []);
      await page.clock.runFor(1);
      assert.deepEqual(await sent(), closes ? [CLOSE] : []);
      await page.clock.runFor(60000);
      assert.deepEqual(await sent(), closes ? [CLOSE] : []);
    });
  }
});

describe("input", () => {
  const tab = (n, id) => async (page) => {
    for (let i = 0; i < n; i += 1) await page.keyboard.press("Tab");
    assert.equal(await page.evaluate(() => document.activeElement.id), id);
  };
  const click = (sel) => (page) => page.click(sel);
  const key = (k) => (page) => page.keyboard.press(k);
  const wait = (ms) => (page) => page.clock.runFor(ms);

  // [name, kind, steps, commands sent]
  const cases = [
    ["click on the card", "message", [click("#av")], [CLICK]],
    ["click on the header", "message", [click("img")], [CLICK]],
    ["close button", "message", [click("#close")], [CLOSE]],
    ["click, then the close button", "message", [click("#card"), click("#close")], [CLICK]],
    ["close button, then the card", "message", [click("#close"), click("#card")], [CLOSE]],
    ["double click", "message", [(page) => page.dblclick("#card")], [CLICK]],
    ["Enter on the card", "message", [tab(1, "card"), key("Enter")], [CLICK]],
    ["Space on the card", "message", [tab(1, "card"), key("Space")], [CLICK]],
    ["Escape on the card", "message", [tab(1, "card"), key("Escape")], [CLOSE]],
    ["Enter on the close button", "message", [tab(2, "close"), key("Enter")], [CLICK]],
    ["Space on the close button", "message", [tab(2, "close"), key("Space")], [CLICK]],
    ["Escape on the close button", "message", [tab(2, "close"), key("Escape")], [CLOSE]],
    ["Escape after a click", "message", [click("#card"), key("Escape")], [CLICK]],
    ["Enter after Escape", "message", [tab(1, "card"), key("Escape"), key("Enter")], [CLOSE]],
    ["other keys do nothing", "message", [tab(1, "card"), key("a"), key("Delete"), key("ArrowDown")], []],
    ["keys outside the card do nothing", "message", [key("Escape"), key("Enter")], []],
    ["click before the timer ends", "online", [click("#card"), wait(10000)], [CLICK]],
    ["close button before the timer ends", "online", [click("#close"), wait(10000)], [CLOSE]],
    ["Enter after the timer", "online", [wait(10000), tab(1, "card"), key("Enter")], [CLOSE]],
  ];
  for (const [name, kind, steps, expected] of cases) {
    test(name, LIMIT, async (t) => {
      const { page, sent, errors } = await setup(t, { payload: toast({ kind }) });
      await finishEntrance(page);
      for (const step of steps) await step(page);
      assert.deepEqual(await sent(), expected);
      assert.deepEqual(errors, []);
    });
  }

  // Whether the key's own default action (a button press, a scroll) is suppressed.
  const defaults = [
    [1, "Enter", true],
    [1, "Space", true],
    [2, "Enter", true],
    [2, "Space", true],
    [1, "Escape", false],
  ];
  for (const [tabs, k, prevented] of defaults) {
    const where = tabs === 1 ? "on the card" : "on the close button";
    test(`${k} ${prevented ? "suppresses" : "keeps"} its default action, focus ${where}`, LIMIT, async (t) => {
      const { page } = await setup(t, { payload: toast() });
      await page.evaluate(() => {
        window.__qvKeys = [];
        window.addEventListener("keydown", (e) => window.__qvKeys.push(e.defaultPrevented));
      });
      for (let i = 0; i < tabs; i += 1) await page.keyboard.press("Tab");
      await page.keyboard.press(k);
      assert.deepEqual(await page.evaluate((n) => window.__qvKeys.slice(n), tabs), [prevented]);
    });
  }

  const failing = [
    ["refused call", { shell: true, reply: (cmd) => ({ err: `Command ${cmd} not allowed by ACL` }) }],
    ["no script interface", { shell: false }],
  ];
  for (const [name, options] of failing) {
    test(`${name}: dropped quietly, the card reacts no more`, LIMIT, async (t) => {
      const { page, sent, errors } = await setup(t, { payload: toast({ kind: "online" }), ...options });
      await page.click("#card");
      await page.click("#close");
      await page.keyboard.press("Escape");
      await page.clock.runFor(10000);
      if (options.shell) assert.deepEqual(await sent(), [CLICK]);
      else assert.equal(await page.evaluate(() => window.__QV_SHELL__), undefined);
      assert.deepEqual(errors, []);
      assert.equal(await page.locator("#card").isVisible(), true);
    });
  }
});
