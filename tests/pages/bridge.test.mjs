// The bridge script in Chromium: server hosts by request interception, a recording
// stand-in for the shell's script interfaces, real input for the link cases.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { LOCAL_ORIGIN, PRIMARY_HOST, ROOT, SECONDARY_HOST, configured, launchBrowser } from "./support/browser.mjs";

const P = `https://${PRIMARY_HOST}`;
const S = `https://${SECONDARY_HOST}`;
const ELSEWHERE = "https://elsewhere.test";
const SOURCE = readFileSync(join(ROOT, "src", "bridge", "bridge.js"), "utf8");
const BRIDGE = configured(join("src", "bridge", "bridge.js"), {
  QORVA_PRIMARY_HOST: PRIMARY_HOST,
  QORVA_SECONDARY_HOST: SECONDARY_HOST,
});
const MAX_U32 = 4294967295;
const ARG_FAILURE =
  "invalid args `count` for command `qv_unread`: number out of range for an unsigned 32-bit integer";

// A fault must fail the test, not hang the run.
const LIMIT = { timeout: 15000 };

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

// Answers as the program would: qv_unread refuses counts it cannot take, the rest succeed.
function programLike(cmd, args) {
  if (cmd === "qv_unread" && !(Number.isInteger(args?.count) && args.count >= 0 && args.count <= MAX_U32)) {
    return { err: ARG_FAILURE };
  }
  return { ok: null };
}

const refuseAll = (cmd) => ({ err: `Command ${cmd} not allowed by ACL` });

function html({ title = "Qorva Messenger", head = "", body = "" } = {}) {
  return `<!DOCTYPE html><html lang="es"><head><meta charset="utf-8"><title>${title}</title>${head}</head><body>${body}</body></html>`;
}

// Runs in the page before the bridge: the shell's interfaces as recording fakes that
// hand every call to the test. `global` and `internal` say which exist at the start;
// window.__qvTestShell adds either later.
function fakeShell({ global, internal }) {
  const make = (via) => (cmd, args) =>
    new Promise((ok, fail) => {
      window.__qvTestCall(via, cmd, args).then((r) => ("err" in r ? fail(r.err) : ok(r.ok)));
    });
  const define = (name, value) => Object.defineProperty(window, name, { value, configurable: true });
  const add = {
    global: () => define("__QV_SHELL__", { commands: { invoke: make("global") } }),
    internal: () => define("__QV_SHELL_PRIVATE__", { invoke: make("internal") }),
  };
  Object.defineProperty(window, "__qvTestShell", { value: add });
  // Calls reach the test in order: once this one has, every earlier one has too.
  Object.defineProperty(window, "__qvTestFlush", { value: () => window.__qvTestCall("flush", "", null) });
  if (global) add.global();
  if (internal) add.internal();
}

// A fresh context for one test: `pages` maps "origin/path" to HTML (any other page
// gets a plain document), `before` are scripts that run ahead of the bridge.
async function setup(t, { reply = programLike, pages = {}, shell = { global: true }, before = [], bridge = true, storage } = {}) {
  const context = await browser.newContext(storage ? { storageState: storage } : {});
  t.after(() => context.close());
  const calls = [];
  await context.exposeBinding("__qvTestCall", (_source, via, cmd, args) => {
    if (via === "flush") return null;
    calls.push({ via, cmd, args });
    return reply(cmd, args);
  });
  await context.addInitScript(fakeShell, { global: false, internal: false, ...shell });
  for (const script of before) await context.addInitScript(script);
  if (bridge) await context.addInitScript({ content: BRIDGE });
  await context.route("**/*", (route) => {
    const url = new URL(route.request().url());
    const body = pages[url.origin + url.pathname] ?? html({ title: url.hostname });
    return route.fulfill({ status: 200, contentType: "text/html; charset=utf-8", body });
  });
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  // The calls made since `mark`, once every call made so far has reached the test.
  const since = async (mark = 0, on = page) => {
    await on.evaluate(() => window.__qvTestFlush());
    return calls.slice(mark).map(({ via, cmd, args }) => (via === "global" ? { cmd, args } : { via, cmd, args }));
  };
  return { context, page, calls, since, errors };
}

const unreadReports = (list) => list.filter((c) => c.cmd === "qv_unread").map((c) => c.args.count);

describe("bridge source", () => {
  test("the host list and the product name are all the build fills in", LIMIT, () => {
    assert.deepEqual(SOURCE.match(/@[A-Za-z0-9_./+-]+@/g), [
      "@QORVA_PRIMARY_HOST@",
      "@QORVA_SECONDARY_HOST@",
      "@QORVA_PRODUCT_NAME@",
    ]);
    assert.ok(SOURCE.includes('["@QORVA_PRIMARY_HOST@", "@QORVA_SECONDARY_HOST@"]'));
    assert.ok(SOURCE.includes('const PRODUCT = "@QORVA_PRODUCT_NAME@";'));
  });
});

describe("host guard", () => {
  // What a page can see of the bridge; `names` are the window's own property names.
  const TRACES = () => ({
    desktop: typeof window.QorvaDesktop,
    attribute: document.documentElement.getAttribute("data-qv-desktop"),
    notification: String(Notification).includes("[native code]"),
    open: String(window.open).includes("[native code]"),
    stored: localStorage.getItem("qv_notify"),
    names: Object.getOwnPropertyNames(window),
  });
  const INERT = { desktop: "undefined", attribute: null, notification: true, open: true, stored: null };

  const cases = [
    ["the primary host", `${P}/`, true],
    ["the secondary host", `${S}/chats?x=1`, true],
    ["a server host written in capitals", `https://${PRIMARY_HOST.toUpperCase()}/`, true],
    ["another site", `${ELSEWHERE}/`, false],
    ["a subdomain of a server host", `https://www.${PRIMARY_HOST}/`, false],
    ["a host that merely ends with a server host", `https://no${PRIMARY_HOST}/`, false],
    ["the local page", `${LOCAL_ORIGIN}/index.html`, false],
  ];
  for (const [name, url, active] of cases) {
    test(`${active ? "acts" : "leaves no trace"} on ${name}`, LIMIT, async (t) => {
      const title = "(3) Qorva Messenger";
      const target = new URL(url);
      const pages = { [target.origin + target.pathname]: html({ title }) };
      const plain = await setup(t, { pages, bridge: false });
      await plain.page.goto(url);
      const without = await plain.page.evaluate(TRACES);
      const { page, since } = await setup(t, { pages });
      await page.goto(url);
      const { names, ...traces } = await page.evaluate(TRACES);
      const added = names.filter((n) => !without.names.includes(n));
      const calls = await since();
      if (active) {
        assert.deepEqual(traces, { desktop: "object", attribute: "1", notification: false, open: false, stored: "1" });
        // The page sees only the desktop object; the bridge's own state stays inside it.
        assert.deepEqual(added, ["QorvaDesktop"]);
        assert.deepEqual(calls, [{ cmd: "qv_unread", args: { count: 3 } }]);
      } else {
        assert.deepEqual(traces, INERT);
        assert.deepEqual(added, []);
        assert.deepEqual(calls, []);
      }
    });
  }

  test("window openings and notifications stay the browser's on another site", LIMIT, async (t) => {
    const { page, since } = await setup(t);
    await page.goto(`${ELSEWHERE}/`);
    const popup = page.waitForEvent("popup");
    const opened = await page.evaluate(() => window.open("https://third.test/") !== null);
    await popup;
    assert.equal(opened, true);
    assert.equal(await page.evaluate(() => Notification.permission), "default");
    assert.deepEqual(await since(), []);
  });
});

describe("desktop object", () => {
  test("is there before the page's own scripts, and the page may change it", LIMIT, async (t) => {
    const seen = `<script>window.__seen = { attribute: document.documentElement.getAttribute("data-qv-desktop"),
      members: Object.entries(QorvaDesktop).map(([k, v]) => [k, typeof v === "function" ? "function" : v]),
      permission: Notification.permission };</script>`;
    const { page } = await setup(t, { pages: { [`${P}/`]: html({ head: seen }) } });
    await page.goto(`${P}/`);
    assert.deepEqual(await page.evaluate(() => window.__seen), {
      attribute: "1",
      members: [["platform", "windows"], ["invoke", "function"], ["alert", "function"], ["openChat", null]],
      permission: "granted",
    });
    const changed = await page.evaluate(() => {
      const descriptor = Object.getOwnPropertyDescriptor(window, "QorvaDesktop");
      QorvaDesktop.openChat = (id) => id;
      const kept = typeof QorvaDesktop.openChat;
      window.QorvaDesktop = 5;
      return { writable: descriptor.writable, enumerable: descriptor.enumerable, kept, now: window.QorvaDesktop };
    });
    assert.deepEqual(changed, { writable: true, enumerable: true, kept: "function", now: 5 });
  });

  test("alert and invoke hand results and failures to the page", LIMIT, async (t) => {
    const replies = {
      qv_alert: (args) => (args.alert?.kind === "online" ? { ok: null } : { err: "Tipo de aviso desconocido" }),
      qv_app_info: () => ({ ok: { version: "1.0.0", autostart: true } }),
      qv_toast_click: () => ({ err: "Command qv_toast_click not allowed by ACL" }),
    };
    const { page, since } = await setup(t, { reply: (cmd, args) => (replies[cmd] ?? (() => ({ ok: cmd })))(args) });
    await page.goto(`${P}/`);
    const mark = (await since()).length;
    const request = { kind: "online", id: "ana", name: "Ana", text: "", color: "#f97316", avatar: "" };
    const outcomes = await page.evaluate(async (request) => {
      const settle = (p) => p.then((value) => ({ value }), (error) => ({ error }));
      return [
        await settle(QorvaDesktop.alert(request)),
        await settle(QorvaDesktop.alert({ kind: "typing" })),
        await settle(QorvaDesktop.invoke("qv_app_info")),
        await settle(QorvaDesktop.invoke("qv_toast_click", { x: 1 })),
        await settle(QorvaDesktop.invoke("qv_set_autostart", { enabled: false })),
      ];
    }, request);
    assert.deepEqual(outcomes, [
      { value: null },
      { error: "Tipo de aviso desconocido" },
      { value: { version: "1.0.0", autostart: true } },
      { error: "Command qv_toast_click not allowed by ACL" },
      { value: "qv_set_autostart" },
    ]);
    assert.deepEqual((await since()).slice(mark), [
      { cmd: "qv_alert", args: { alert: request } },
      { cmd: "qv_alert", args: { alert: { kind: "typing" } } },
      { cmd: "qv_app_info", args: {} },
      { cmd: "qv_toast_click", args: { x: 1 } },
      { cmd: "qv_set_autostart", args: { enabled: false } },
    ]);
  });

  // Which interface a call takes, looked up at each call.
  const INVOKE = async () => {
    try {
      return { value: await QorvaDesktop.invoke("qv_app_info") };
    } catch (error) {
      return { error: error instanceof Error ? `Error: ${error.message}` : error };
    }
  };
  const shells = [
    ["the global interface", { global: true, internal: true }, "global"],
    ["the internal interface when the global one is missing", { internal: true }, "internal"],
  ];
  for (const [name, shell, via] of shells) {
    test(`calls go through ${name}`, LIMIT, async (t) => {
      const { page, calls } = await setup(t, { shell, reply: () => ({ ok: "hecho" }) });
      await page.goto(`${P}/`);
      assert.deepEqual(await page.evaluate(INVOKE), { value: "hecho" });
      assert.deepEqual(calls.at(-1), { via, cmd: "qv_app_info", args: {} });
    });
  }

  test("without either interface calls reject until one appears", LIMIT, async (t) => {
    const { page, calls, errors } = await setup(t, { shell: {}, reply: () => ({ ok: "hecho" }) });
    await page.goto(`${P}/`);
    const missing = await page.evaluate(INVOKE);
    assert.match(missing.error, /^Error: \S.* no disponible$/);
    assert.deepEqual(
      await page.evaluate(() => QorvaDesktop.alert({ kind: "online" }).then(() => "resolved", (e) => e.message)),
      missing.error.slice("Error: ".length),
    );
    // The bridge's own calls fail quietly meanwhile.
    await page.evaluate(() => {
      new Notification("Hola");
      document.title = "(2) Qorva Messenger";
    });
    assert.deepEqual(calls, []);
    await page.evaluate(() => window.__qvTestShell.internal());
    assert.deepEqual(await page.evaluate(INVOKE), { value: "hecho" });
    await page.evaluate(() => window.__qvTestShell.global());
    assert.deepEqual(await page.evaluate(INVOKE), { value: "hecho" });
    assert.deepEqual(calls.map((c) => c.via), ["internal", "global"]);
    assert.deepEqual(errors, []);
  });
});

describe("unread watch", () => {
  // How a case changes the title: by document.title, by the title's text node, by a
  // new title element, or by removing it.
  const change = ([how, title]) => {
    const element = document.querySelector("title");
    if (how === "title") document.title = title;
    else if (how === "text") element.firstChild.data = title;
    else if (how === "element") {
      const next = document.createElement("title");
      next.textContent = title;
      element.replaceWith(next);
    } else element.remove();
  };

  test("reports each change of the title's count once", LIMIT, async (t) => {
    // [how, title, count reported or null for none]; the page starts at "Qorva Messenger".
    const cases = [
      ["title", "(3) Qorva Messenger", 3],
      ["title", "(3) Inicio", null],
      ["title", "Qorva Messenger", 0],
      ["title", "(12)", 12],
      ["title", " (3) Qorva Messenger", 0],
      ["title", "(5) Qorva Messenger", 5],
      ["title", "[3] Qorva Messenger", 0],
      ["title", "(007)", 7],
      ["title", "(0) Qorva Messenger", 0],
      ["title", "(8)Qorva", 8],
      ["title", "() Qorva Messenger", 0],
      ["text", "(4) Qorva Messenger", 4],
      ["title", "Qorva Messenger (4)", 0],
      ["element", "(6) Qorva Messenger", 6],
      ["title", "(\u0664) Qorva Messenger", 0],
      ["title", "(4294967295) Qorva Messenger", MAX_U32],
      ["title", "(1 2) Qorva Messenger", 0],
      ["title", "(9", null],
      ["title", "\u00a0(9) Qorva Messenger", null],
      ["title", "(2) Qorva Messenger", 2],
      ["remove", "", 0],
    ];
    const { page, since } = await setup(t);
    await page.goto(`${P}/`);
    assert.deepEqual(unreadReports(await since()), [0]);
    for (const c of cases) {
      const mark = (await since()).length;
      await page.evaluate(change, c);
      const reports = unreadReports((await since()).slice(mark));
      assert.deepEqual(reports, c[2] === null ? [] : [c[2]], `${c[0]} ${JSON.stringify(c[1])}`);
    }
  });

  test("each page load reports its count afresh, 0 included", LIMIT, async (t) => {
    const pages = {
      [`${P}/`]: html({ title: "Qorva Messenger" }),
      [`${P}/otra`]: html({ title: "Otra" }),
      [`${S}/`]: html({ title: "(4) Qorva Messenger" }),
    };
    const { page, since } = await setup(t, { pages });
    await page.goto(`${P}/`);
    await page.goto(`${P}/otra`);
    await page.reload();
    await page.goto(`${S}/`);
    await page.reload();
    assert.deepEqual(unreadReports(await since()), [0, 0, 0, 4, 4]);
  });

  test("starts when the document has been parsed", LIMIT, async (t) => {
    // A script in the body changes the title before parsing ends: only its count is reported.
    const body = `<script>document.title = "(5) Qorva Messenger";</script>`;
    const { page, since } = await setup(t, { pages: { [`${P}/`]: html({ title: "(2) Qorva Messenger", body }) } });
    await page.goto(`${P}/`);
    assert.deepEqual(unreadReports(await since()), [5]);
  });

  test("a count the program refuses fails quietly and is not sent again", LIMIT, async (t) => {
    const { page, since, errors } = await setup(t);
    await page.goto(`${P}/`);
    await page.evaluate(() => {
      window.__rejections = 0;
      window.addEventListener("unhandledrejection", () => window.__rejections++);
      document.title = "(4294967296) Qorva Messenger";
    });
    await page.evaluate(() => {
      document.title = "(4294967296) Chats";
    });
    await page.evaluate(() => {
      document.title = "(4294967295) Qorva Messenger";
    });
    assert.deepEqual(unreadReports(await since()), [0, MAX_U32 + 1, MAX_U32]);
    // A macrotask later every rejection has been handled or reported.
    assert.equal(await page.evaluate(() => new Promise((r) => setTimeout(() => r(window.__rejections)))), 0);
    assert.deepEqual(errors, []);
  });

  test("10 000 changes of the head that leave the count alone make no call", LIMIT, async (t) => {
    const { page, since } = await setup(t, { pages: { [`${P}/`]: html({ title: "(3) Qorva Messenger" }) } });
    await page.goto(`${P}/`);
    const batches = await page.evaluate(async () => {
      let seen = 0;
      new MutationObserver(() => seen++).observe(document.head, { childList: true, characterData: true, attributes: true, subtree: true });
      const title = document.querySelector("title");
      for (let i = 0; i < 10000; i++) {
        switch (i % 4) {
          case 0: document.title = `(3) Chat ${i}`; break;
          case 1: title.firstChild.data = `(03) Chat ${i}`; break;
          case 2: document.head.append(Object.assign(document.createElement("meta"), { name: `m${i}` })); break;
          default: document.head.lastElementChild.setAttribute("content", String(i));
        }
        // One batch per change.
        await null;
      }
      return seen;
    });
    assert.equal(batches, 10000);
    await page.evaluate(() => {
      document.title = "(4) Qorva Messenger";
    });
    assert.deepEqual(unreadReports(await since()), [3, 4]);
  });

  test("watches the root element of a document without a head", LIMIT, async (t) => {
    const svg = `<svg xmlns="http://www.w3.org/2000/svg"><title>(2) Qorva Messenger</title></svg>`;
    const { context, page, since } = await setup(t);
    await context.route(`${P}/dibujo.svg`, (route) => route.fulfill({ status: 200, contentType: "image/svg+xml", body: svg }));
    await page.goto(`${P}/dibujo.svg`);
    await page.evaluate(() => {
      document.querySelector("title").textContent = "(7) Qorva Messenger";
    });
    assert.deepEqual(unreadReports(await since()), [2, 7]);
  });
});

describe("notifications", () => {
  const CONSTRUCT = (args) => {
    const n = new Notification(...args);
    return {
      fields: { title: n.title, body: n.body, tag: n.tag, onclick: n.onclick, onclose: n.onclose },
      instance: n instanceof Notification,
      // The methods do nothing and return nothing.
      methods: [n.close(), n.addEventListener("click", () => {}), n.removeEventListener("click", () => {})].map((v) => v === undefined),
    };
  };
  // [constructor arguments, title, body, tag]
  const cases = [
    [["Ana", { body: "¿Quedamos mañana?", tag: "chat-ana", icon: "/ana.png", silent: true }], "Ana", "¿Quedamos mañana?", "chat-ana"],
    [[""], "Qorva Messenger", "", ""],
    [[], "Qorva Messenger", "", ""],
    [["", { body: "" , tag: "" }], "Qorva Messenger", "", ""],
    [["Luis", {}], "Luis", "", ""],
    [["Luis", null], "Luis", "", ""],
    [[42, { body: 7, tag: 9 }], "42", "7", 9],
    [["Marta", { body: "línea 1\nlínea 2" }], "Marta", "línea 1\nlínea 2", ""],
  ];
  for (const [args, title, body, tag] of cases) {
    test(`new Notification(${JSON.stringify(args).slice(1, -1)})`, LIMIT, async (t) => {
      const { page, since } = await setup(t, { reply: refuseAll });
      await page.goto(`${P}/`);
      const mark = (await since()).length;
      const made = await page.evaluate(CONSTRUCT, args);
      assert.deepEqual(made, {
        fields: { title, body, tag, onclick: null, onclose: null },
        instance: true,
        methods: [true, true, true],
      });
      // Only title and body travel; the refusal never reaches the page.
      assert.deepEqual((await since()).slice(mark), [{ cmd: "qv_notify", args: { title, body } }]);
    });
  }

  test("permission is granted without asking, with a callback or a promise", LIMIT, async (t) => {
    const { page } = await setup(t);
    await page.goto(`${P}/`);
    const asked = await page.evaluate(async () => {
      const order = [];
      const promise = Notification.requestPermission((p) => order.push(`callback ${p}`));
      order.push("returned");
      order.push(`promise ${await promise}`);
      order.push(`no callback ${await Notification.requestPermission()}`);
      order.push(`not a function ${await Notification.requestPermission("granted")}`);
      const d = Object.getOwnPropertyDescriptor(window, "Notification");
      return {
        order,
        permission: Notification.permission,
        descriptor: [d.writable, d.enumerable, d.configurable],
        listed: Object.keys(window).includes("Notification"),
      };
    });
    assert.deepEqual(asked, {
      order: ["callback granted", "returned", "promise granted", "no callback granted", "not a function granted"],
      permission: "granted",
      descriptor: [true, false, true],
      listed: false,
    });
    // Re-definable: the page can put its own in place.
    assert.equal(await page.evaluate(() => (Object.defineProperty(window, "Notification", { get: () => 1 }), Notification)), 1);
  });

  test("falls back to plain assignment when the property cannot be redefined", LIMIT, async (t) => {
    const pinned = () => Object.defineProperty(window, "Notification", { value: Notification, writable: true, configurable: false });
    const { page, since } = await setup(t, { before: [pinned] });
    await page.goto(`${P}/`);
    const mark = (await since()).length;
    assert.equal(await page.evaluate(() => (new Notification("Hola", { body: "b" }), Notification.permission)), "granted");
    assert.deepEqual((await since()).slice(mark), [{ cmd: "qv_notify", args: { title: "Hola", body: "b" } }]);
  });

  // [name, stored before, storage broken before the bridge, "qv_notify" after]
  const storage = [
    ["a missing preference becomes 1", undefined, null, "1"],
    ["an existing 0 stays", "0", null, "0"],
    ["an existing empty value stays", "", null, ""],
    ["any existing value stays", "no, gracias", null, "no, gracias"],
    ["disabled storage is ignored", undefined, "disabled", undefined],
    ["full storage is ignored", undefined, "full", null],
  ];
  const BREAK = {
    disabled: () =>
      Object.defineProperty(window, "localStorage", {
        get() {
          throw new DOMException("El acceso al almacenamiento está desactivado", "SecurityError");
        },
      }),
    full: () => {
      Storage.prototype.setItem = () => {
        throw new DOMException("Lleno", "QuotaExceededError");
      };
    },
  };
  for (const [name, stored, broken, expected] of storage) {
    test(`"qv_notify": ${name}`, LIMIT, async (t) => {
      const state =
        stored === undefined ? undefined : { cookies: [], origins: [{ origin: P, localStorage: [{ name: "qv_notify", value: stored }] }] };
      const { page, since } = await setup(t, { storage: state, before: broken ? [BREAK[broken]] : [] });
      await page.goto(`${P}/`);
      const after = await page.evaluate(() => {
        try {
          return localStorage.getItem("qv_notify");
        } catch {
          return undefined;
        }
      });
      assert.equal(after, expected);
      // The steps after it still ran.
      assert.equal(await page.evaluate(() => Notification.permission), "granted");
      assert.deepEqual(unreadReports(await since()), [0]);
    });
  }
});

describe("links", () => {
  // The page under test: every link in it, and the page's own handlers, which
  // record what they see and then keep the browser from acting unless the link
  // says data-browser.
  const PAGE_SCRIPT = `<script>
    const record = (e) => {
      const a = e.target.closest("a");
      window.__qvTestClick({ type: e.type, button: e.button, prevented: e.defaultPrevented });
      if (!a || !("browser" in a.dataset)) e.preventDefault();
    };
    addEventListener("click", record);
    addEventListener("auxclick", record);
    addEventListener("contextmenu", (e) => e.preventDefault());
    addEventListener("click", (e) => { if (e.target.closest("#prevented")) e.preventDefault(); }, true);
  </script>`;
  const PAGE = `${P}/chats/ana`;

  // [name, link attributes, click options, bridge prevents, sent to the browser, page goes to]
  const cases = [
    ["fragment", `href="#mensaje-3" data-browser`, {}, false, null, `${PAGE}#mensaje-3`],
    ["empty", `href=""`, {}, false, null, null],
    ["download", `href="${ELSEWHERE}/informe.pdf" download`, {}, false, null, null],
    ["download on a server host", `href="/adjunto.pdf" download="a.pdf"`, {}, false, null, null],
    ["same host", `href="/chats/luis" data-browser`, {}, false, null, `${P}/chats/luis`],
    ["other server host", `href="${S}/chats/luis?x=1" data-browser`, {}, false, null, `${S}/chats/luis?x=1`],
    ["server host on another port", `href="${P}:8443/"`, {}, false, null, null],
    ["_blank on the other host", `href="${S}/chats/marta" target="_blank"`, {}, true, null, `${S}/chats/marta`],
    ["_blank relative", `href="../grupos?id=7" target="_blank"`, {}, true, null, `${P}/grupos?id=7`],
    ["_blank fragment", `href="#arriba" target="_blank"`, {}, false, null, null],
    ["other target on a server host", `href="${S}/" target="chat"`, {}, false, null, null],
    ["external", `href="${ELSEWHERE}/a?b=1#c"`, {}, true, `${ELSEWHERE}/a?b=1#c`, null],
    ["external over http", `href="http://elsewhere.test"`, {}, true, "http://elsewhere.test/", null],
    ["external in capitals", `href="HTTPS://ELSEWHERE.TEST/Ruta"`, {}, true, `${ELSEWHERE}/Ruta`, null],
    ["external without a scheme", `href="//elsewhere.test/x"`, {}, true, `${ELSEWHERE}/x`, null],
    ["external with _blank", `href="${ELSEWHERE}/" target="_blank"`, {}, true, `${ELSEWHERE}/`, null],
    ["subdomain of a server host", `href="https://www.${PRIMARY_HOST}/"`, {}, true, `https://www.${PRIMARY_HOST}/`, null],
    ["mailto", `href="mailto:ana@example.com?subject=Hola"`, {}, true, "mailto:ana@example.com?subject=Hola", null],
    ["tel", `href="tel:+34600000000"`, {}, false, null, null],
    ["javascript", `href="javascript:void(0)"`, {}, false, null, null],
    ["ftp", `href="ftp://elsewhere.test/f"`, {}, false, null, null],
    ["unresolvable", `href="https://elsewhere.test:99999/"`, {}, false, null, null],
    ["text inside the link", `href="${ELSEWHERE}/dentro"><b>dentro</b`, {}, true, `${ELSEWHERE}/dentro`, null],
    ["Ctrl on external", `href="${ELSEWHERE}/ctrl"`, { modifiers: ["Control"] }, true, `${ELSEWHERE}/ctrl`, null],
    ["Shift on external", `href="${ELSEWHERE}/shift"`, { modifiers: ["Shift"] }, true, `${ELSEWHERE}/shift`, null],
    ["middle button on external", `href="${ELSEWHERE}/medio"`, { button: "middle" }, true, `${ELSEWHERE}/medio`, null],
    ["middle button, _blank on the other host", `href="${S}/m" target="_blank"`, { button: "middle" }, true, null, `${S}/m`],
    ["right button on external", `href="${ELSEWHERE}/derecho"`, { button: "right" }, false, null, null],
    ["default already prevented", `id="prevented" href="${ELSEWHERE}/no"`, {}, true, null, null],
  ];
  for (const [name, attrs, click, prevents, external, goes] of cases) {
    test(name, LIMIT, async (t) => {
      const body = `<p><a class="probe" ${attrs}>enlace</a></p>${PAGE_SCRIPT}`;
      const { context, page, since, errors } = await setup(t, { pages: { [PAGE]: html({ body }) }, reply: refuseAll });
      // What the page's handlers saw, kept outside the page in case it moves.
      const clicks = [];
      await context.exposeBinding("__qvTestClick", (_source, seen) => clicks.push(seen));
      await page.goto(PAGE);
      const mark = (await since()).length;
      const entries = await page.evaluate(() => history.length);
      const leaving = goes && page.waitForURL(goes);
      await page.click(".probe", click);
      await leaving;
      const calls = (await since()).slice(mark).filter((c) => c.cmd === "qv_open_external");
      assert.deepEqual(calls, external ? [{ cmd: "qv_open_external", args: { url: external } }] : []);
      assert.ok(clicks.length > 0, "the click reached the page's own handlers");
      assert.deepEqual(clicks.map((c) => c.prevented), clicks.map(() => prevents));
      assert.equal(page.url(), goes ?? PAGE);
      // A link that moves the page does so as a normal navigation, with a history entry.
      if (goes) assert.equal(await page.evaluate(() => history.length), entries + 1);
      assert.deepEqual(errors, []);
    });
  }
});

describe("links the click's target hides", () => {
  // Inside a shadow root a document listener sees the host as the target; SVG links
  // may carry their address as xlink:href. Either way they behave as any other link.
  const PAGE = `${P}/chats/ana`;
  const XLINK = 'xmlns:xlink="http://www.w3.org/1999/xlink"';
  // A host whose open shadow root holds `inner` (nested hosts for depth > 1).
  const shadowed = (inner, depth = 1) => `<div id="host"></div><script>
    let root = document.getElementById("host").attachShadow({ mode: "open" });
    for (let i = 1; i < ${depth}; i++) {
      const next = document.createElement("span");
      root.append(next);
      root = next.attachShadow({ mode: "open" });
    }
    root.innerHTML = ${JSON.stringify(inner)};
  </script>`;
  const svg = (inner) => `<svg width="200" height="60" ${XLINK}>${inner}</svg>`;
  // [name, body, sent to the browser, page goes to]
  const cases = [
    ["external in a shadow root", shadowed(`<a class="probe" href="${ELSEWHERE}/sombra">enlace</a>`), `${ELSEWHERE}/sombra`, null],
    ["external three shadow roots deep", shadowed(`<p><a class="probe" href="${ELSEWHERE}/hondo"><b>enlace</b></a></p>`, 3), `${ELSEWHERE}/hondo`, null],
    ["mailto in a shadow root", shadowed(`<a class="probe" href="mailto:ana@example.com">correo</a>`), "mailto:ana@example.com", null],
    ["_blank on the other host in a shadow root", shadowed(`<a class="probe" href="${S}/chats/luis" target="_blank">enlace</a>`), null, `${S}/chats/luis`],
    [
      "the innermost link: a shadow root's link inside an outer link",
      `<a href="${ELSEWHERE}/fuera">${shadowed(`<a class="probe" href="${ELSEWHERE}/dentro">enlace</a>`)}</a>`,
      `${ELSEWHERE}/dentro`,
      null,
    ],
    ["SVG link with href", svg(`<a class="probe" href="${ELSEWHERE}/svg"><text x="10" y="30">enlace</text></a>`), `${ELSEWHERE}/svg`, null],
    ["SVG link with xlink:href", svg(`<a class="probe" xlink:href="${ELSEWHERE}/xlink"><text x="10" y="30">enlace</text></a>`), `${ELSEWHERE}/xlink`, null],
    [
      "SVG link with both: href wins",
      svg(`<a class="probe" href="${ELSEWHERE}/href" xlink:href="${ELSEWHERE}/xlink"><text x="10" y="30">enlace</text></a>`),
      `${ELSEWHERE}/href`,
      null,
    ],
    [
      "SVG _blank on the other host with xlink:href",
      svg(`<a class="probe" xlink:href="${S}/chats/marta" target="_blank"><text x="10" y="30">enlace</text></a>`),
      null,
      `${S}/chats/marta`,
    ],
    [
      "SVG link in a shadow root",
      shadowed(svg(`<a class="probe" xlink:href="${ELSEWHERE}/ambos"><text x="10" y="30">enlace</text></a>`)),
      `${ELSEWHERE}/ambos`,
      null,
    ],
  ];
  for (const [name, body, external, goes] of cases) {
    test(name, LIMIT, async (t) => {
      const page_ = `${body}<script>addEventListener("click", (e) => window.__qvTestClick(e.defaultPrevented));</script>`;
      const { context, page, since, errors } = await setup(t, { pages: { [PAGE]: html({ body: page_ }) }, reply: refuseAll });
      const clicks = [];
      await context.exposeBinding("__qvTestClick", (_source, prevented) => clicks.push(prevented));
      await page.goto(PAGE);
      const mark = (await since()).length;
      const leaving = goes && page.waitForURL(goes);
      await page.click(".probe");
      await leaving;
      const calls = (await since()).slice(mark).filter((c) => c.cmd === "qv_open_external");
      assert.deepEqual(calls, external ? [{ cmd: "qv_open_external", args: { url: external } }] : []);
      // The page's own handler still saw the click, with the browser's action taken away.
      assert.deepEqual(clicks, [true]);
      assert.equal(page.url(), goes ?? PAGE);
      assert.deepEqual(errors, []);
    });
  }
});

describe("window.open", () => {
  // Stands in for the native function the bridge keeps: records its calls.
  const nativeOpen = () => {
    window.__opened = [];
    window.open = function () {
      "use strict";
      window.__opened.push({ self: this === window, args: [...arguments] });
      return "ventana";
    };
  };
  const NATIVE = "ventana";
  // [name, arguments, returns, sent to the browser]
  const cases = [
    ["another site", [`${ELSEWHERE}/a`], null, `${ELSEWHERE}/a`],
    ["another site with a target and features", [`${ELSEWHERE}/b`, "_blank", "noopener"], null, `${ELSEWHERE}/b`],
    ["a relative address to another site", ["//elsewhere.test/c"], null, `${ELSEWHERE}/c`],
    ["a URL object", ["new URL"], null, `${ELSEWHERE}/objeto`],
    ["mailto", ["mailto:luis@example.com"], null, "mailto:luis@example.com"],
    ["the other server host", [`${S}/chats`, "chat", "width=400"], NATIVE, null],
    ["a relative address", ["/ajustes"], NATIVE, null],
    ["no address", [], NATIVE, null],
    ["an empty address", ["", "_self"], NATIVE, null],
    ["an undefined address", [undefined, "_blank"], NATIVE, null],
    ["tel", ["tel:+34600000000"], NATIVE, null],
    ["an unresolvable address", ["https://elsewhere.test:99999/"], NATIVE, null],
  ];
  for (const [name, args, returns, external] of cases) {
    test(name, LIMIT, async (t) => {
      const { page, since } = await setup(t, { before: [nativeOpen], reply: refuseAll });
      await page.goto(`${P}/`);
      const mark = (await since()).length;
      const result = await page.evaluate((args) => {
        const real = args[0] === "new URL" ? [new URL("https://elsewhere.test/objeto")] : args;
        // Arguments as given, undefined included (JSON would drop it).
        const value = window.open(...real);
        return { value, opened: window.__opened.map((o) => ({ self: o.self, args: o.args.map((a) => a ?? "<undefined>") })) };
      }, args);
      const calls = (await since()).slice(mark);
      assert.equal(result.value, returns);
      assert.deepEqual(calls, external ? [{ cmd: "qv_open_external", args: { url: external } }] : []);
      assert.deepEqual(result.opened, returns === NATIVE ? [{ self: true, args: args.map((a) => a ?? "<undefined>") }] : []);
    });
  }
});
