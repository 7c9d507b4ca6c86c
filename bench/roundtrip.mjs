// Command round trip, measured by page script in the program's main window: the
// bridge's qv_app_info from the page world, beside a bare echo through the same
// script message handler from the shell's private world (where alone it exists).
//
// Replies cannot be awaited inside a private-world evaluation, so every loop is
// started without waiting and hands its figures to the page world as the string
// detail of a DOM event, which a page-world evaluation awaits. Both contenders go
// through that same path.

const LABEL = 'main';
let handoffs = 0;

// The two contenders: how to make one call and how to tell its reply is right.
export const PATHS = {
  bridge: {
    world: 'Eval',
    setup: `const inv = window.__QV_SHELL__.commands.invoke;
      const once = () => inv("qv_app_info", {});
      const good = (r) => r !== null && typeof r === "object" && typeof r.version === "string";`,
  },
  // The real call posted straight to the handler: the bridge without its page relay.
  direct: {
    world: 'EvalPrivate',
    setup: `const handler = window.webkit.messageHandlers.qv;
      const msg = location.href + "\\n" + JSON.stringify({ id: 1, cmd: "qv_app_info", args: {} });
      const once = () => handler.postMessage(msg);
      const good = (r) => { const v = JSON.parse(r); return v.ok === true && typeof v.value.version === "string"; };`,
  },
  // A command the access rules refuse, posted the same way: decoding and the access
  // check without any handler.
  refused: {
    world: 'EvalPrivate',
    setup: `const handler = window.webkit.messageHandlers.qv;
      const msg = location.href + "\\n" + JSON.stringify({ id: 1, cmd: "qv_bench_refused", args: {} });
      const once = () => handler.postMessage(msg);
      const good = (r) => JSON.parse(r).ok === false;`,
  },
  echo: {
    world: 'EvalPrivate',
    // The same text the bridge's relay sends, behind the echo prefix.
    setup: `const handler = window.webkit.messageHandlers.qv;
      const msg = "echo:" + location.href + "\\n" + JSON.stringify({ id: 1, cmd: "qv_app_info", args: {} });
      const once = () => handler.postMessage(msg);
      const good = (r) => r === msg;`,
  },
};

// Runs `body` (an async function body that may use `once` and `good`) in the world of
// `path` and returns its value.
export async function runIn(program, path, body, ms) {
  const ev = JSON.stringify(`qv-bench-${process.pid}-${++handoffs}`);
  await program.evalIn(
    LABEL,
    `window[${ev}] = new Promise((resolve) =>
       document.addEventListener(${ev}, (e) => resolve(e.detail), { once: true }));
     return true;`,
  );
  const { world, setup } = PATHS[path];
  await program.call(
    world,
    'ss',
    [
      LABEL,
      `(async () => { ${setup}
         ${body} })()
         .then((value) => ({ ok: true, value }), (e) => ({ ok: false, error: String(e) }))
         .then((r) => document.dispatchEvent(new CustomEvent(${ev}, { detail: JSON.stringify(r) })));
       return true;`,
    ],
  );
  const detail = await program.evalIn(LABEL, `const d = await window[${ev}]; delete window[${ev}]; return d;`, ms);
  const result = JSON.parse(detail);
  if (!result.ok) throw new Error(`${path} loop failed: ${result.error}`);
  return result.value;
}

// Smallest step of performance.now() in the page, in ms (engines coarsen it).
export async function clockStep(program) {
  return program.evalIn(
    LABEL,
    `let last = performance.now();
     const end = last + 200;
     let step = Infinity;
     for (let seen = 0; seen < 20;) {
       const t = performance.now();
       if (t !== last) { step = Math.min(step, t - last); last = t; seen++; }
       if (t > end) break;
     }
     return step;`,
  );
}

// `calls` sequential calls; returns the total time in ms.
export function warmUp(program, path, calls, ms) {
  return runIn(
    program,
    path,
    `const r = await once();
     if (!good(r)) throw new Error("unexpected reply " + JSON.stringify(r));
     const s = performance.now();
     for (let i = 0; i < ${calls}; i++) await once();
     return performance.now() - s;`,
    ms,
  );
}

// Sequential calls in `groups` groups of `size`: the mean latency of each group in ms.
// With a coarse clock a group spans many clock steps, so its mean is still precise.
export function sequential(program, path, groups, size, ms) {
  return runIn(
    program,
    path,
    `const out = [];
     let bad = 0;
     for (let g = 0; g < ${groups}; g++) {
       const s = performance.now();
       for (let i = 0; i < ${size}; i++) if (!good(await once())) bad++;
       out.push((performance.now() - s) / ${size});
     }
     if (bad) throw new Error(bad + " unexpected replies");
     return out;`,
    ms,
  );
}

// `calls` calls in flight at once; returns the time until the last reply in ms.
export function inFlight(program, path, calls, ms) {
  return runIn(
    program,
    path,
    `const s = performance.now();
     const all = await Promise.all(Array.from({ length: ${calls} }, () => once()));
     const took = performance.now() - s;
     const bad = all.filter((r) => !good(r)).length;
     if (bad) throw new Error(bad + " unexpected replies");
     return took;`,
    ms,
  );
}
