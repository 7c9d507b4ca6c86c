// The Windows engine's document script in Chromium: the page interface and this
// engine's relay over a recording stand-in of the engine's message channel, wrapped
// as the Windows shell wraps them (inert outside the top frame).
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { LOCAL_ORIGIN, ROOT, launchBrowser } from "./support/browser.mjs";

const MAX_BYTES = 4 * 1024 * 1024;
const PAGE_API = readFileSync(join(ROOT, "src", "shell", "page_api.js"), "utf8");
const RELAY_COMMON = readFileSync(join(ROOT, "src", "shell", "relay_common.js"), "utf8").replace(
  "__QV_MAX_CALL_TEXT_BYTES__",
  String(MAX_BYTES),
);
const ENGINE_RELAY = readFileSync(join(ROOT, "src", "shell", "win32", "webview", "relay.js"), "utf8");
// As relay_script() and document_script() write them.
const RELAY = `(() => {\n"use strict";\n${RELAY_COMMON}\n;\n${ENGINE_RELAY}\n;\n})();\n`;
const DOCUMENT_SCRIPT = `(function () {\nif (window !== window.top) return;\n${PAGE_API}\n;\n${RELAY}\n;\n})();\n`;
const LIMIT = { timeout: 15000 };

// The engine's channel: what the page posts is recorded, and the test answers as the
// program's PostWebMessageAsString would.
function fakeChannel() {
  const listeners = [];
  window.__posted = [];
  window.chrome = {
    webview: {
      postMessage: (message) => window.__posted.push(message),
      addEventListener: (type, listener) => type === "message" && listeners.push(listener),
    },
  };
  window.__answer = (text) => listeners.forEach((listener) => listener({ data: text }));
}

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

async function open(t, body = "") {
  const context = await browser.newContext();
  t.after(() => context.close());
  await context.addInitScript(fakeChannel);
  await context.addInitScript({ content: DOCUMENT_SCRIPT });
  await context.route("**/*", (route) =>
    route.fulfill({
      status: 200,
      contentType: "text/html; charset=utf-8",
      body: `<!DOCTYPE html><html><head><meta charset="utf-8"></head><body>${body}</body></html>`,
    }),
  );
  const page = await context.newPage();
  await page.goto(`${LOCAL_ORIGIN}/index.html`);
  return page;
}

describe("Windows relay", () => {
  test("a call goes out with the page's address in front and its reply settles it", LIMIT, async (t) => {
    const page = await open(t);
    const outcome = await page.evaluate(async () => {
      const first = window.__QV_SHELL__.commands.invoke("qv_ping", { n: 1 });
      const second = window.__QV_SHELL_PRIVATE__.invoke("qv_fail");
      const posted = [...window.__posted];
      // Out of order, and one the page never made: each reply finds its own call.
      window.__answer(JSON.stringify({ id: 99, ok: true, value: "nadie" }));
      window.__answer(JSON.stringify({ id: 2, ok: false, error: "no permitido" }));
      window.__answer(JSON.stringify({ id: 1, ok: true, value: { pong: 1 } }));
      window.__answer({ id: 1 });
      const failure = await second.then(
        () => "resolved",
        (error) => error,
      );
      return { posted, value: await first, failure };
    });
    const address = `${LOCAL_ORIGIN}/index.html`;
    assert.deepEqual(outcome.posted, [
      `${address}\n{"id":1,"cmd":"qv_ping","args":{"n":1}}`,
      `${address}\n{"id":2,"cmd":"qv_fail","args":{}}`,
    ]);
    assert.deepEqual(outcome.value, { pong: 1 });
    assert.equal(outcome.failure, "no permitido");
  });

  test("a call larger than the program reads is refused before it leaves the page", LIMIT, async (t) => {
    const page = await open(t);
    const outcome = await page.evaluate(async (max) => {
      const failure = await window.__QV_SHELL__.commands.invoke("qv_big", { text: "x".repeat(max) }).then(
        () => "resolved",
        (error) => error,
      );
      return { failure, posted: window.__posted.length };
    }, MAX_BYTES);
    assert.equal(outcome.posted, 0);
    assert.match(outcome.failure, /^llamada demasiado grande: \d+ bytes \(el máximo es 4194304\)$/);
  });

  test("a frame inside the page gets neither the interface nor the channel's relay", LIMIT, async (t) => {
    const page = await open(t, `<iframe src="${LOCAL_ORIGIN}/frame.html"></iframe>`);
    const frame = page.frames().find((f) => f.url().endsWith("/frame.html"));
    assert.ok(frame);
    await frame.waitForLoadState();
    const inFrame = await frame.evaluate(() => {
      document.dispatchEvent(new CustomEvent("__qv_call", { detail: '{"id":1,"cmd":"qv_x","args":{}}' }));
      return { shell: typeof window.__QV_SHELL__, internal: typeof window.__QV_SHELL_PRIVATE__, posted: window.__posted.length };
    });
    assert.deepEqual(inFrame, { shell: "undefined", internal: "undefined", posted: 0 });
    assert.equal(await page.evaluate(() => typeof window.__QV_SHELL__), "object");
  });
});
