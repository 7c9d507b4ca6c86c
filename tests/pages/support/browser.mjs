// Shared harness for the page tests: the system Chromium through playwright-core,
// the program's pages served at a fake local origin, fake servers for the two
// hosts, and a recording stand-in for the shell's global script interface.
import { accessSync, constants, existsSync, readFileSync } from "node:fs";
import { delimiter, dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

export const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), "../../..");
export const LOCAL_ORIGIN = "https://local.test";
export const PRIMARY_HOST = "primary.qorva.test";
export const SECONDARY_HOST = "secondary.qorva.test";
// Paused fake time the tests start from; probes carry it in their ping.
export const START_TIME = Date.UTC(2030, 0, 2, 3, 4, 5);

// 1x1 transparent PNG, used while web/logo.png does not exist yet.
const TINY_PNG = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==",
  "base64",
);

export function chromiumPath() {
  for (const dir of (process.env.PATH ?? "").split(delimiter)) {
    if (!dir) continue;
    const candidate = join(dir, "chromium");
    try {
      accessSync(candidate, constants.X_OK);
      return candidate;
    } catch {
      // not in this directory
    }
  }
  throw new Error("chromium not found on PATH");
}

export function launchBrowser() {
  return chromium.launch({
    executablePath: chromiumPath(),
    args: [
      "--disable-gpu",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--no-first-run",
    ],
  });
}

// The identity the build fills in: the name, and for the connection page's heading
// its first word and the rest.
export const IDENTITY = {
  QORVA_PRODUCT_NAME: "Qorva Messenger",
  QORVA_PRODUCT_BRAND: "Qorva",
  QORVA_PRODUCT_REST: " Messenger",
};

// A source file (a path under the repository) with the build-time tokens replaced as
// the build would: the identity, and `tokens` besides.
export function configured(path, tokens = {}) {
  let text = readFileSync(join(ROOT, path), "utf8");
  for (const [token, value] of Object.entries({ ...IDENTITY, ...tokens })) {
    text = text.split(`@${token}@`).join(value);
  }
  return text;
}

// A page of web/, configured.
export function webPage(name, tokens = {}) {
  return configured(join("web", name), tokens);
}

export function connectionPage(primary = PRIMARY_HOST, secondary = SECONDARY_HOST) {
  return webPage("index.html", { QORVA_PRIMARY_HOST: primary, QORVA_SECONDARY_HOST: secondary });
}

function logo() {
  const file = join(ROOT, "web", "logo.png");
  return existsSync(file) ? readFileSync(file) : TINY_PNG;
}

// Serves `pages` ({ "/path": html }) and /logo.png at LOCAL_ORIGIN; any other
// path gets a 404. "/blank.html" is always there, for setting local storage
// before the page under test loads.
export async function serveLocal(context, pages) {
  const all = { "/blank.html": "<!DOCTYPE html><title>blank</title>", ...pages };
  const png = logo();
  await context.route(
    (url) => url.origin === LOCAL_ORIGIN,
    (route) => {
      const path = new URL(route.request().url()).pathname;
      if (path === "/logo.png") return route.fulfill({ status: 200, contentType: "image/png", body: png });
      if (path in all) return route.fulfill({ status: 200, contentType: "text/html; charset=utf-8", body: all[path] });
      return route.fulfill({ status: 404, body: "" });
    },
  );
}

// Ways a fake server answers a request: a function (route, request) => void.
export const answer = {
  status: (code) => (route) => route.fulfill({ status: code, contentType: "text/plain", body: "" }),
  fail: () => (route) => route.abort("connectionrefused"),
  // Never answered: the request stays open until the page gives up on it.
  hang: () => () => {},
};

// A fake server for one host. Probes (GET /manifest.webmanifest) are answered
// by `probe`, which may be replaced at any time; other requests are page loads
// and get a small HTML document. Every request is recorded; probes also go to
// `log` (shared between servers, so a test sees the order across them).
export class FakeServer {
  constructor(host, probe = answer.status(200), log = []) {
    this.host = host;
    this.log = log;
    this.origin = `https://${host}`;
    this.probe = probe;
    this.probes = [];
    this.loads = [];
    this.routes = [];
    this.waiters = [];
  }

  async attach(context) {
    await context.route(
      (url) => url.host === this.host,
      (route, request) => this.#handle(route, request),
    );
    return this;
  }

  #handle(route, request) {
    const url = new URL(request.url());
    if (url.pathname === "/manifest.webmanifest") {
      this.probes.push({ url, method: request.method(), headers: request.headers() });
      this.routes.push(route);
      this.log.push(this.host);
      this.#wake();
      return Promise.resolve(this.probe(route, request)).catch(() => {});
    }
    this.loads.push(url.pathname + url.search);
    this.#wake();
    return route.fulfill({
      status: 200,
      contentType: "text/html; charset=utf-8",
      body: `<!DOCTYPE html><title>${this.host}</title>`,
    });
  }

  #wake() {
    this.waiters = this.waiters.filter((w) => !w());
  }

  // Resolves once `pred(this)` holds; checked on every request.
  until(pred) {
    return new Promise((resolveWait) => {
      const check = () => (pred(this) ? (resolveWait(), true) : false);
      if (!check()) this.waiters.push(check);
    });
  }

  untilProbes(n) {
    return this.until((s) => s.probes.length >= n);
  }

  // The ping value (page time in ms) of each probe.
  pings() {
    return this.probes.map((p) => Number(p.url.searchParams.get("ping")));
  }
}

// Answers a held route, ignoring the error if the page already dropped it.
export async function release(route, how) {
  try {
    await how(route);
  } catch {
    // request was cancelled by the page
  }
}

// Records every call the page makes through window.__QV_SHELL__.commands.invoke
// and answers with `reply(cmd, args)`: { ok: value } resolves, { err: "text" }
// rejects with the plain string. `settled(n)` resolves after the page's own
// handlers of the first n calls have run.
export async function installFakeShell(context, reply) {
  const calls = [];
  let done = 0;
  let waiters = [];
  await context.exposeBinding("__qvFakeShellCall", (_source, cmd, args) => {
    calls.push({ cmd, args });
    return reply(cmd, args);
  });
  await context.exposeBinding("__qvFakeShellDone", () => {
    done += 1;
    waiters = waiters.filter((w) => !w());
  });
  await context.addInitScript(() => {
    // A macrotask after settling runs after every promise reaction of the page.
    const afterReactions = (fn) => {
      const ch = new MessageChannel();
      ch.port1.onmessage = fn;
      ch.port2.postMessage(null);
    };
    const invoke = (cmd, args) =>
      new Promise((ok, fail) => {
        window.__qvFakeShellCall(cmd, args).then((r) => {
          if ("err" in r) fail(r.err);
          else ok(r.ok);
          afterReactions(() => window.__qvFakeShellDone());
        });
      });
    Object.defineProperty(window, "__QV_SHELL__", { value: { commands: { invoke } } });
  });
  return {
    calls,
    settled(n = 1) {
      return new Promise((resolveWait) => {
        const check = () => (done >= n ? (resolveWait(), true) : false);
        if (!check()) waiters.push(check);
      });
    },
  };
}

// A fresh context with paused fake time, the local pages and the two servers.
export async function openContext(browser, { pages, primary, secondary, contextOptions = {} } = {}) {
  const context = await browser.newContext(contextOptions);
  await context.clock.install({ time: START_TIME - 1000 });
  await context.clock.pauseAt(START_TIME);
  await serveLocal(context, pages ?? { "/index.html": connectionPage() });
  const log = [];
  const servers = {
    primary: await new FakeServer(PRIMARY_HOST, primary, log).attach(context),
    secondary: await new FakeServer(SECONDARY_HOST, secondary, log).attach(context),
  };
  return { context, servers, log };
}
