import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import {
  LOCAL_ORIGIN,
  PRIMARY_HOST,
  ROOT,
  SECONDARY_HOST,
  START_TIME,
  answer,
  installFakeShell,
  launchBrowser,
  openContext,
  release,
} from "./support/browser.mjs";

const P = `https://${PRIMARY_HOST}`;
const S = `https://${SECONDARY_HOST}`;
const INDEX = `${LOCAL_ORIGIN}/index.html`;
const BLANK = `${LOCAL_ORIGIN}/blank.html`;

// A fault must fail the test, not hang the run.
const LIMIT = { timeout: 10000 };

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

// A fresh context for one test, closed when the test ends.
async function setup(t, options = {}) {
  const env = await openContext(browser, options);
  t.after(() => env.context.close());
  if (options.shell) env.shell = await installFakeShell(env.context, options.shell);
  env.page = await env.context.newPage();
  return env;
}

// Loads the connection page, with "qv_server" set first when `stored` is given.
async function load(page, stored) {
  if (stored !== undefined) {
    await page.goto(BLANK);
    await page.evaluate((v) => localStorage.setItem("qv_server", v), stored);
  }
  await page.goto(INDEX);
}

async function storedServer(context) {
  const probe = await context.newPage();
  await probe.goto(BLANK);
  const value = await probe.evaluate(() => localStorage.getItem("qv_server"));
  await probe.close();
  return value;
}

// Which of the two blocks is visible: "loading", "offline", or a fault.
function shown(page) {
  return page.evaluate(() => {
    const on = ["loading", "offline"].filter((id) => document.getElementById(id).checkVisibility());
    return on.length === 1 ? on[0] : `visible: [${on}]`;
  });
}

function secs(page) {
  return page.textContent("#secs");
}

async function untilOffline(page) {
  await page.locator("#offline").waitFor({ state: "visible" });
}

describe("page source", () => {
  const source = readFileSync(join(ROOT, "web", "index.html"), "utf8");

  test("the identity and the server list are all the build fills in", LIMIT, () => {
    // The same token syntax the build's configure step replaces.
    assert.deepEqual(source.match(/@[A-Za-z0-9_./+-]+@/g), [
      "@QORVA_PRODUCT_NAME@",
      "@QORVA_PRODUCT_BRAND@",
      "@QORVA_PRODUCT_REST@",
      "@QORVA_PRODUCT_NAME@",
      "@QORVA_PRIMARY_HOST@",
      "@QORVA_SECONDARY_HOST@",
    ]);
    assert.ok(source.includes('const SERVERS = ["https://@QORVA_PRIMARY_HOST@", "https://@QORVA_SECONDARY_HOST@"];'));
  });

  test("loads nothing but the logo", LIMIT, () => {
    const refs = [...source.matchAll(/\b(?:src|href)\s*=\s*["']?([^"'\s>]+)/gi)].map((m) => m[1]);
    assert.deepEqual(refs, ["logo.png"]);
    assert.doesNotMatch(source, /@import|url\(/);
  });
});

describe("document", () => {
  test("texts, elements and roles", LIMIT, async (t) => {
    const { page } = await setup(t, { primary: answer.hang() });
    await load(page);
    const facts = await page.evaluate(() => {
      const $ = (sel) => document.querySelector(sel);
      const logo = $("img");
      return {
        lang: document.documentElement.lang,
        charset: document.characterSet,
        title: document.title,
        viewport: $('meta[name="viewport"]')?.content.replace(/\s/g, ""),
        logoSrc: logo.getAttribute("src"),
        logoAlt: logo.getAttribute("alt"),
        heading: $("h1").textContent,
        brand: $("h1 b, h1 strong, h1 span")?.textContent,
        loading: $("#loading p").textContent,
        dots: $("#loading [aria-hidden='true']")?.children.length,
        offlineRole: $("#offline").getAttribute("role"),
        offline: [...document.querySelectorAll("#offline p")].map((p) => p.textContent),
        retry: [$("#retry").type, $("#retry").textContent, $("#offline").contains($("#retry"))],
        ver: $("#ver").textContent,
        order: [...$("h1").parentElement.children].map((e) => e.id || e.tagName.toLowerCase()),
      };
    });
    assert.deepEqual(facts, {
      lang: "es",
      charset: "UTF-8",
      title: "Qorva Messenger",
      viewport: "width=device-width,initial-scale=1",
      logoSrc: "logo.png",
      logoAlt: "",
      heading: "Qorva Messenger",
      brand: "Qorva",
      loading: "Conectando\u2026",
      dots: 3,
      offlineRole: "alert",
      offline: ["No hay conexión con Qorva Messenger.", "Revisa tu Internet. Volveremos a intentar en 15 s."],
      retry: ["button", "Reintentar ahora", true],
      ver: "",
      order: ["img", "h1", "loading", "offline", "ver"],
    });
    assert.equal(await shown(page), "loading");
  });

  const FONT = '"Segoe UI", system-ui, sans-serif';
  test("key styles", LIMIT, async (t) => {
    const { page } = await setup(t, { primary: answer.fail(), secondary: answer.fail() });
    await load(page);
    await untilOffline(page);
    const cases = [
      ["body", "color", "rgb(51, 65, 85)"],
      ["body", "margin", "0px"],
      ["body", "userSelect", "none"],
      ["body", "colorScheme", "light"],
      ["#retry", "boxSizing", "border-box"],
      ["h1", "fontSize", "26px"],
      ["h1", "letterSpacing", "-0.3px"],
      ["h1", "margin", "14px 0px 2px"],
      ["h1 b", "color", "rgb(2, 132, 199)"],
      ["p", "fontSize", "14px"],
      ["p", "color", "rgb(100, 116, 139)"],
      ["#retry", "backgroundColor", "rgb(14, 165, 233)"],
      ["#retry", "padding", "10px 22px"],
      ["#retry", "fontWeight", "600"],
      ["body", "fontFamily", FONT],
      ["#retry", "fontFamily", FONT],
      ["body", "backgroundImage", "linear-gradient(rgb(224, 242, 254) 0%, rgb(255, 255, 255) 60%)"],
      ["img", "filter", "drop-shadow(rgba(3, 105, 161, 0.25) 0px 6px 10px)"],
      ["#retry", "boxShadow", "rgba(14, 165, 233, 0.35) 0px 4px 10px 0px"],
      ["#retry", "cursor", "pointer"],
      ["#ver", "fontSize", "11px"],
      ["#ver", "marginTop", "22px"],
      ["#ver", "color", "rgb(148, 163, 184)"],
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

  test("box centred in the window, logo 112 px", LIMIT, async (t) => {
    const { page } = await setup(t, {
      primary: answer.hang(),
      contextOptions: { viewport: { width: 440, height: 760 } },
    });
    await load(page);
    await page.locator("img").evaluate((img) => img.decode());
    const geo = await page.evaluate(() => {
      const r = document.querySelector("h1").parentElement.getBoundingClientRect();
      const img = document.querySelector("img").getBoundingClientRect();
      return { cx: r.left + r.width / 2, cy: r.top + r.height / 2, w: r.width, img: [img.width, img.height] };
    });
    assert.deepEqual(geo.img, [112, 112]);
    assert.equal(geo.w, 340);
    assert.ok(Math.abs(geo.cx - 220) <= 0.5, `centre x ${geo.cx}`);
    assert.ok(Math.abs(geo.cy - 380) <= 0.5, `centre y ${geo.cy}`);
  });

  const PULSE = [
    [0, "scale(0.6)", "0.5"],
    [0.4, "scale(1)", "1"],
    [0.8, "scale(0.6)", "0.5"],
    [1, "scale(0.6)", "0.5"],
  ];
  const motion = [
    ["no-preference", [PULSE, PULSE, PULSE], ["0s", "0.15s", "0.3s"]],
    ["reduce", [[], [], []], null],
  ];
  for (const [reducedMotion, frames, delays] of motion) {
    test(`dots with reduced motion ${reducedMotion}`, LIMIT, async (t) => {
      const { page } = await setup(t, { primary: answer.hang() });
      await page.emulateMedia({ reducedMotion });
      await load(page);
      const dots = await page.$$eval("#loading [aria-hidden='true'] > *", (els) =>
        els.map((e) => {
          const cs = getComputedStyle(e);
          const [anim] = e.getAnimations();
          return {
            frames: anim ? anim.effect.getKeyframes().map((k) => [k.offset, k.transform, k.opacity]) : [],
            delay: cs.animationDelay,
            rest: [
              cs.animationDuration,
              cs.animationIterationCount,
              cs.animationTimingFunction,
              cs.width,
              cs.height,
              cs.borderRadius,
              cs.backgroundColor,
            ],
          };
        }),
      );
      assert.deepEqual(dots.map((d) => d.frames), frames);
      if (delays) {
        assert.deepEqual(dots.map((d) => d.delay), delays);
        for (const d of dots) {
          assert.deepEqual(d.rest, ["1s", "infinite", "ease-in-out", "9px", "9px", "50%", "rgb(56, 189, 248)"]);
        }
      }
    });
  }
});

describe("probing", () => {
  // Both servers unreachable, so the whole order is seen; the stored value is
  // left alone when nothing succeeds.
  const orders = [
    ["nothing stored", undefined, [PRIMARY_HOST, SECONDARY_HOST]],
    ["primary stored", P, [PRIMARY_HOST, SECONDARY_HOST]],
    ["secondary stored", S, [SECONDARY_HOST, PRIMARY_HOST]],
    ["trailing slash", `${S}/`, [PRIMARY_HOST, SECONDARY_HOST]],
    ["other scheme", `http://${SECONDARY_HOST}`, [PRIMARY_HOST, SECONDARY_HOST]],
    ["explicit port", `${S}:443`, [PRIMARY_HOST, SECONDARY_HOST]],
    ["upper case", S.toUpperCase(), [PRIMARY_HOST, SECONDARY_HOST]],
    ["unknown host", "https://old.qorva.test", [PRIMARY_HOST, SECONDARY_HOST]],
  ];
  for (const [name, stored, order] of orders) {
    test(`order with ${name}`, LIMIT, async (t) => {
      const { page, context, log } = await setup(t, { primary: answer.fail(), secondary: answer.fail() });
      await load(page, stored);
      await untilOffline(page);
      assert.deepEqual(log, order);
      assert.equal(await storedServer(context), stored ?? null);
    });
  }

  test("probe request", LIMIT, async (t) => {
    const { page, servers } = await setup(t, { primary: answer.hang() });
    await load(page);
    await servers.primary.untilProbes(1);
    const [probe] = servers.primary.probes;
    assert.equal(probe.method, "GET");
    assert.equal(probe.url.pathname + probe.url.search, `/manifest.webmanifest?ping=${START_TIME}`);
    // A request that needs cross-origin permission would carry the page's origin.
    assert.equal(probe.headers.origin, undefined);
  });

  const reachable = [
    ["primary 200", undefined, answer.status(200), answer.fail(), P, [PRIMARY_HOST]],
    ["primary 404", undefined, answer.status(404), answer.fail(), P, [PRIMARY_HOST]],
    ["primary 500", undefined, answer.status(500), answer.fail(), P, [PRIMARY_HOST]],
    ["primary down", undefined, answer.fail(), answer.status(200), S, [PRIMARY_HOST, SECONDARY_HOST]],
    ["secondary stored, 503", S, answer.status(200), answer.status(503), S, [SECONDARY_HOST]],
    ["secondary stored but down", S, answer.status(200), answer.fail(), P, [SECONDARY_HOST, PRIMARY_HOST]],
    ["unknown stored", "https://old.qorva.test", answer.status(200), answer.status(200), P, [PRIMARY_HOST]],
  ];
  for (const [name, stored, primary, secondary, target, order] of reachable) {
    test(`goes to the first reachable server: ${name}`, LIMIT, async (t) => {
      const { page, context, servers, log } = await setup(t, { primary, secondary });
      await load(page, stored);
      await page.waitForURL(`${target}/`);
      assert.deepEqual(log, order);
      const chosen = target === P ? servers.primary : servers.secondary;
      const other = target === P ? servers.secondary : servers.primary;
      assert.deepEqual(chosen.loads, ["/"]);
      assert.deepEqual(other.loads, []);
      assert.equal(await storedServer(context), target);
    });
  }

  test("a server silent for 7 s is skipped at once, even if it answers later", LIMIT, async (t) => {
    const { page, servers } = await setup(t, { primary: answer.hang(), secondary: answer.status(200) });
    await load(page);
    await servers.primary.untilProbes(1);
    await page.clock.runFor(7000);
    await servers.secondary.untilProbes(1);
    await release(servers.primary.routes[0], answer.status(200));
    await page.waitForURL(`${S}/`);
    assert.deepEqual(servers.primary.pings(), [START_TIME]);
    assert.deepEqual(servers.secondary.pings(), [START_TIME + 7000]);
    assert.deepEqual(servers.primary.loads, []);
  });

  test("the page leaves no history entry", LIMIT, async (t) => {
    const { page, servers } = await setup(t, { primary: answer.hang() });
    await page.goto(BLANK);
    await page.goto(INDEX);
    // Answer after the load event: the engine turns any navigation during
    // loading into a replacement by itself.
    await servers.primary.untilProbes(1);
    await release(servers.primary.routes[0], answer.status(200));
    await page.waitForURL(`${P}/`);
    await page.goBack();
    assert.equal(page.url(), BLANK);
  });
});

describe("after a server page failed to load", () => {
  // The shell names the servers that failed in the attempt so far; those are not
  // probed again in it. Both hosts answer, so any probe of a named one shows.
  const cases = [
    ["the primary", "?failed=primary", undefined, [SECONDARY_HOST], S],
    ["the secondary, stored", "?failed=secondary", S, [PRIMARY_HOST], P],
    ["the primary, with the secondary stored", "?failed=primary", S, [SECONDARY_HOST], S],
    ["an empty list", "?failed=", undefined, [PRIMARY_HOST], P],
    ["an unknown name", "?failed=tertiary", undefined, [PRIMARY_HOST], P],
    ["a server address", `?failed=${encodeURIComponent(P)}`, undefined, [PRIMARY_HOST], P],
    ["a host name", `?failed=${PRIMARY_HOST}`, undefined, [PRIMARY_HOST], P],
    ["another case", "?failed=PRIMARY", undefined, [PRIMARY_HOST], P],
    ["another parameter", "?skip=primary", undefined, [PRIMARY_HOST], P],
  ];
  for (const [name, query, stored, order, target] of cases) {
    test(`names ${name}`, LIMIT, async (t) => {
      const { page, log } = await setup(t, { primary: answer.status(200), secondary: answer.status(200) });
      if (stored !== undefined) {
        await page.goto(BLANK);
        await page.evaluate((v) => localStorage.setItem("qv_server", v), stored);
      }
      await page.goto(INDEX + query);
      await page.waitForURL(`${target}/`);
      assert.deepEqual(log, order);
    });
  }

  for (const query of ["?failed=primary,secondary", "?failed=secondary,primary", "?failed=primary,x,secondary"]) {
    test(`with both named (${query}) the notice shows at once, and the countdown's attempt tries both`, LIMIT, async (t) => {
      const { page, servers, log } = await setup(t, { primary: answer.fail(), secondary: answer.fail() });
      await page.goto(INDEX + query);
      await untilOffline(page);
      assert.equal(await secs(page), "15");
      assert.deepEqual(log, []);

      servers.primary.probe = answer.hang();
      await page.clock.runFor(15000);
      await servers.primary.untilProbes(1);
      assert.equal(await shown(page), "loading");
      await page.clock.runFor(7000);
      await untilOffline(page);
      assert.deepEqual(log, [PRIMARY_HOST, SECONDARY_HOST]);
    });
  }

  // The address the page leaves from is what the shell reads should the server's
  // page fail too.
  const leaving = [
    ["the primary failed", "?failed=primary", answer.status(200), `${S}/`, "?failed=primary"],
    ["the secondary failed", "?failed=secondary", answer.status(200), `${P}/`, "?failed=secondary"],
    ["none failed", "", answer.status(200), `${P}/`, ""],
    ["an unknown name", "?failed=x", answer.status(200), `${P}/`, ""],
    ["both failed, after the countdown", "?failed=primary,secondary", answer.fail(), `${S}/`, ""],
  ];
  for (const [name, query, primary, target, named] of leaving) {
    test(`the address names the failed servers when the page leaves: ${name}`, LIMIT, async (t) => {
      const { page, context, servers } = await setup(t, { primary, secondary: answer.status(200) });
      const leftFrom = [];
      await context.exposeBinding("__qvLeftFrom", (_source, href) => leftFrom.push(href));
      await context.addInitScript(() => {
        addEventListener("beforeunload", () => window.__qvLeftFrom(location.href));
      });
      await page.goto(INDEX + query);
      if (query.includes("primary,secondary")) {
        await untilOffline(page);
        servers.primary.probe = answer.fail();
        await page.clock.runFor(15000);
      }
      await page.waitForURL(target);
      assert.deepEqual(leftFrom, [INDEX + named]);
    });
  }

  const fresh = [
    ["a reload", (page) => page.reload()],
    ["the retry button", (page) => page.click("#retry")],
    ["the online event", (page) => page.evaluate(() => window.dispatchEvent(new Event("online")))],
  ];
  for (const [name, trigger] of fresh) {
    test(`${name} starts a new attempt that asks every server`, LIMIT, async (t) => {
      const { page, servers, log } = await setup(t, { primary: answer.fail(), secondary: answer.fail() });
      await page.goto(`${INDEX}?failed=primary,secondary`);
      await untilOffline(page);
      servers.primary.probe = answer.hang();
      await trigger(page);
      await servers.primary.untilProbes(1);
      assert.equal(await shown(page), "loading");
      assert.deepEqual(log, [PRIMARY_HOST]);
    });
  }
});

describe("offline", () => {
  test("counts down from 15 to 0, then tries again; a silent pair takes 14 s", LIMIT, async (t) => {
    const { page, servers, log } = await setup(t, { primary: answer.fail(), secondary: answer.fail() });
    await load(page);
    await untilOffline(page);
    assert.equal(await secs(page), "15");
    const seen = [];
    for (let i = 14; i >= 1; i -= 1) {
      await page.clock.runFor(1000);
      seen.push([await secs(page), await shown(page)]);
    }
    assert.deepEqual(seen, Array.from({ length: 14 }, (_, i) => [String(14 - i), "offline"]));

    servers.primary.probe = answer.hang();
    servers.secondary.probe = answer.hang();
    await page.clock.runFor(1000);
    await servers.primary.untilProbes(2);
    assert.equal(await secs(page), "0");
    assert.equal(await shown(page), "loading");
    assert.equal(servers.primary.pings()[1], START_TIME + 15000);

    await page.clock.runFor(7000);
    await servers.secondary.untilProbes(2);
    assert.equal(await shown(page), "loading");
    await page.clock.runFor(7000);
    await untilOffline(page);
    assert.equal(await secs(page), "15");
    assert.deepEqual(log, [PRIMARY_HOST, SECONDARY_HOST, PRIMARY_HOST, SECONDARY_HOST]);
  });

  const triggers = [
    ["online event", (page) => page.evaluate(() => window.dispatchEvent(new Event("online")))],
    ["retry click", (page) => page.click("#retry")],
  ];
  for (const [name, trigger] of triggers) {
    test(`${name} during the notice tries again at once and stops the countdown`, LIMIT, async (t) => {
      const { page, servers } = await setup(t, { primary: answer.fail(), secondary: answer.fail() });
      await load(page);
      await untilOffline(page);
      await page.clock.runFor(3000);
      assert.equal(await secs(page), "12");

      servers.primary.probe = answer.hang();
      await trigger(page);
      await servers.primary.untilProbes(2);
      assert.equal(await shown(page), "loading");
      assert.equal(servers.primary.pings()[1], START_TIME + 3000);

      // Past the old countdown's end, still inside the new probe's time limit.
      await page.clock.runFor(6500);
      assert.equal(await secs(page), "12");
      assert.equal(await shown(page), "loading");
      assert.equal(servers.primary.probes.length, 2);
    });
  }
});

describe("online during an attempt", () => {
  const online = (page) => page.evaluate(() => window.dispatchEvent(new Event("online")));

  test("leads to one navigation", LIMIT, async (t) => {
    const { page, servers } = await setup(t, { primary: answer.hang(), secondary: answer.status(200) });
    await load(page);
    await servers.primary.untilProbes(1);
    const dropped = page.waitForEvent("requestfailed", (r) => r.url().includes("/manifest.webmanifest"));
    await online(page);
    await servers.primary.untilProbes(2);
    // The older probe is given up, so probes never overlap.
    assert.equal(await dropped, servers.primary.routes[0].request());
    await release(servers.primary.routes[0], answer.status(200));
    await release(servers.primary.routes[1], answer.status(200));
    await page.waitForURL(`${P}/`);
    await page.waitForLoadState("load");
    assert.deepEqual(servers.primary.loads, ["/"]);
    assert.deepEqual(servers.secondary.loads, []);
  });

  test("leads to one countdown", LIMIT, async (t) => {
    const { page, servers, log } = await setup(t, { primary: answer.hang(), secondary: answer.fail() });
    await load(page);
    await servers.primary.untilProbes(1);
    await online(page);
    await servers.primary.untilProbes(2);
    await release(servers.primary.routes[0], answer.fail());
    await release(servers.primary.routes[1], answer.fail());
    await untilOffline(page);
    await servers.secondary.untilProbes(1);
    assert.equal(await secs(page), "15");
    await page.clock.runFor(1000);
    assert.equal(await secs(page), "14");
    await page.clock.runFor(14000);
    await servers.primary.untilProbes(3);
    assert.equal(await shown(page), "loading");
    // The superseded attempt never went on to the secondary server.
    assert.deepEqual(log, [PRIMARY_HOST, PRIMARY_HOST, SECONDARY_HOST, PRIMARY_HOST]);
  });
});

describe("version line", () => {
  const cases = [
    ["shown from the reply", { ok: { version: "1.0.0", autostart: true } }, "Versión 1.0.0"],
    ["any version text", { ok: { version: "2.3.4-rc.1+7", autostart: false } }, "Versión 2.3.4-rc.1+7"],
    ["empty on a refused call", { err: "Command qv_app_info not allowed by ACL" }, ""],
    ["empty without the script interface", null, ""],
  ];
  for (const [name, reply, expected] of cases) {
    test(name, LIMIT, async (t) => {
      const { page, shell } = await setup(t, {
        primary: answer.fail(),
        secondary: answer.fail(),
        shell: reply && (() => reply),
      });
      await load(page);
      // The attempt runs whatever the version call does.
      await untilOffline(page);
      if (shell) {
        await shell.settled(1);
        assert.equal(shell.calls.length, 1);
        assert.equal(shell.calls[0].cmd, "qv_app_info");
        assert.deepEqual(Object.keys(shell.calls[0].args ?? {}), []);
      }
      assert.equal(await page.textContent("#ver"), expected);
    });
  }
});
