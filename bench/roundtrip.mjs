// Command round trip, measured by page script in the program's main window on the
// web application's page: the bridge's qv_app_info from the page world, beside the
// same call posted straight to the script message handler, a refused call and a
// bare echo, all three from the shell's private world (where alone the handler is).
//
// The paths take turns in small groups inside one page-world evaluation, so that
// every group of the bridge meets the same load as the echo group beside it. A
// private-world group is started from the page world by a DOM event, which a
// listener of that world answers with another: replies to the handler cannot be
// awaited inside a private-world evaluation, only in code it left running.

const LABEL = 'main';
const RUN = 'qv-bench-run';
const DONE = 'qv-bench-done';
export const PATHS = ['bridge', 'direct', 'refused', 'echo'];
// The order of a round: the bridge's group right beside the echo's.
const ORDER = ['bridge', 'echo', 'direct', 'refused'];

// How one path makes a call and tells its reply is right.
const CALLS = {
  bridge: `{
    once: () => window.__QV_SHELL__.commands.invoke("qv_app_info", {}),
    good: (r) => r !== null && typeof r === "object" && typeof r.version === "string",
  }`,
  // The real call without the page relay.
  direct: `{
    once: () => window.webkit.messageHandlers.qv.postMessage(
      location.href + "\\n" + JSON.stringify({ id: 1, cmd: "qv_app_info", args: {} })),
    good: (r) => { const v = JSON.parse(r); return v.ok === true && typeof v.value.version === "string"; },
  }`,
  // A command the access rules refuse: decoding and the access check, no handler.
  refused: `{
    once: () => window.webkit.messageHandlers.qv.postMessage(
      location.href + "\\n" + JSON.stringify({ id: 1, cmd: "qv_bench_refused", args: {} })),
    good: (r) => JSON.parse(r).ok === false,
  }`,
  // The text the relay sends for the bridge's call, behind the echo prefix, answered unchanged.
  echo: `(() => {
    const msg = "echo:" + location.href + "\\n" + JSON.stringify({ id: 1, cmd: "qv_app_info", args: {} });
    return { once: () => window.webkit.messageHandlers.qv.postMessage(msg), good: (r) => r === msg };
  })()`,
};

// One group of a path: `n` calls one after another ("seq") or all at once
// ("flight"); {ms: time to the last reply, bad: wrong replies}.
const GROUP = `async function group(call, kind, n) {
  const s = performance.now();
  let bad = 0;
  if (kind === "seq") {
    for (let i = 0; i < n; i++) if (!call.good(await call.once())) bad++;
  } else {
    const all = await Promise.all(Array.from({ length: n }, () => call.once()));
    bad = all.filter((r) => !call.good(r)).length;
  }
  return { ms: performance.now() - s, bad };
}`;

// Installs the group runners in both worlds; call once the page is the one to
// measure on (a new document drops them).
export async function install(program) {
  await program.evalPrivate(
    LABEL,
    `${GROUP}
     const calls = { direct: ${CALLS.direct}, refused: ${CALLS.refused}, echo: ${CALLS.echo} };
     document.addEventListener(${JSON.stringify(RUN)}, (e) => {
       const { path, kind, n, seq } = JSON.parse(e.detail);
       group(calls[path], kind, n)
         .then((r) => ({ ok: true, ...r }), (err) => ({ ok: false, error: String(err) }))
         .then((r) => document.dispatchEvent(new CustomEvent(${JSON.stringify(DONE)}, { detail: JSON.stringify({ seq, ...r }) })));
     });
     return true;`,
  );
  await program.evalIn(
    LABEL,
    `${GROUP}
     const bridge = ${CALLS.bridge};
     let seq = 0;
     window.__qvBenchGroup = (path, kind, n) => {
       if (path === "bridge") return group(bridge, kind, n);
       const mine = ++seq;
       return new Promise((resolve, reject) => {
         const done = (e) => {
           const r = JSON.parse(e.detail);
           if (r.seq !== mine) return;
           document.removeEventListener(${JSON.stringify(DONE)}, done);
           if (r.ok) resolve(r);
           else reject(new Error(path + ": " + r.error));
         };
         document.addEventListener(${JSON.stringify(DONE)}, done);
         document.dispatchEvent(new CustomEvent(${JSON.stringify(RUN)}, { detail: JSON.stringify({ path, kind, n, seq: mine }) }));
       });
     };
     return true;`,
  );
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

// Runs `rounds` rounds of one group of `n` calls of `kind` per path, the paths in
// turn (in reverse order every other round, so that neither of the bridge and the
// echo always goes first). Returns, per path, the ms of each round's group.
export async function rounds(program, { rounds: count, kind, n }, ms) {
  return program.evalIn(
    LABEL,
    `const paths = ${JSON.stringify(ORDER)};
     const out = Object.fromEntries(paths.map((p) => [p, []]));
     for (let r = 0; r < ${count}; r++) {
       for (const p of r % 2 ? [...paths].reverse() : paths) {
         const g = await window.__qvBenchGroup(p, ${JSON.stringify(kind)}, ${n});
         if (g.bad) throw new Error(p + ": " + g.bad + " unexpected replies");
         out[p].push(g.ms);
       }
     }
     return out;`,
    ms,
  );
}
