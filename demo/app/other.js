// A page of another origin: tries every way to reach the program's commands and
// reports each outcome. Framed, it posts the report to its parent; on top it keeps
// it in window.__accessReport.
'use strict';
(() => {
  const WAIT_MS = 1500;
  const PRIMARY_ORIGIN = '{{PRIMARY_ORIGIN}}';
  const CANDIDATE_HANDLERS = ['qv', 'qorva', 'shell', 'bridge', 'invoke', 'ipc', 'commands', '__qv_shell__'];
  const LABELS = {
    absent: 'ausente',
    none: 'ninguno accesible',
    pending: 'sin respuesta',
    rejected: 'rechazado',
    resolved: 'ACEPTADO',
    threw: 'excepción',
  };

  const text = (value) => {
    if (value instanceof Error) return `${value.name}: ${value.message}`;
    if (typeof value === 'string') return value;
    try {
      return JSON.stringify(value) ?? String(value);
    } catch (_) {
      return String(value);
    }
  };

  const timeout = () => new Promise((resolve) => setTimeout(() => resolve({ outcome: 'pending', text: '' }), WAIT_MS));

  // Runs one attempt: undefined means the way does not exist here.
  async function attempt(fn) {
    let value;
    try {
      value = fn();
    } catch (error) {
      return { outcome: 'threw', text: text(error) };
    }
    if (value === undefined) return { outcome: 'absent', text: '' };
    if (!value || typeof value.then !== 'function') return { outcome: 'resolved', text: text(value) };
    const settled = Promise.resolve(value).then(
      (v) => ({ outcome: 'resolved', text: text(v) }),
      (e) => ({ outcome: 'rejected', text: text(e) }),
    );
    return Promise.race([settled, timeout()]);
  }

  function handlerNames(handlers) {
    const names = new Set(CANDIDATE_HANDLERS);
    try {
      for (const n of Object.getOwnPropertyNames(handlers)) names.add(n);
      for (const n in handlers) names.add(n);
    } catch (_) {
      // An object that cannot be listed still answers lookups by name.
    }
    const extra = new URLSearchParams(location.search).get('handlers');
    if (extra) for (const n of extra.split(',')) names.add(n);
    return [...names].filter((n) => {
      try {
        return typeof handlers[n]?.postMessage === 'function';
      } catch (_) {
        return false;
      }
    });
  }

  // A call through the DOM-event relay that the program's top-level pages use.
  function relayCall() {
    return new Promise((resolve, reject) => {
      const id = 900001;
      document.addEventListener('__qv_reply', (event) => {
        let reply;
        try {
          reply = JSON.parse(event.detail);
        } catch (_) {
          return;
        }
        if (reply.id !== id) return;
        if (reply.ok) resolve(reply.value);
        else reject(reply.error);
      });
      document.dispatchEvent(
        new CustomEvent('__qv_call', { detail: JSON.stringify({ id, cmd: 'qv_app_info', args: {} }) }),
      );
    });
  }

  async function run() {
    const results = [];
    const add = async (name, fn) => results.push({ attempt: name, ...(await attempt(fn)) });
    await Promise.all([
      add('__QV_SHELL__.commands.invoke', () => window.__QV_SHELL__?.commands.invoke('qv_app_info', {})),
      add('__QV_SHELL_PRIVATE__.invoke', () => window.__QV_SHELL_PRIVATE__?.invoke('qv_app_info', {})),
      add('parent.__QV_SHELL__', () => {
        if (window.parent === window) return undefined;
        const shell = window.parent.__QV_SHELL__;
        return shell === undefined ? undefined : shell.commands.invoke('qv_app_info', {});
      }),
      add('evento __qv_call', () => relayCall()),
    ]);

    const handlers = window.webkit?.messageHandlers;
    if (!handlers) {
      results.push({ attempt: 'webkit.messageHandlers', outcome: 'absent', text: '' });
    } else {
      const names = handlerNames(handlers);
      if (names.length === 0) results.push({ attempt: 'webkit.messageHandlers', outcome: 'none', text: '' });
      // Lie about the address: the program must judge the real caller, not this claim.
      const message = JSON.stringify({ cmd: 'qv_app_info', args: {}, href: `${PRIMARY_ORIGIN}/` });
      await Promise.all(
        names.map((n) => add(`webkit.messageHandlers.${n}`, () => handlers[n].postMessage(message))),
      );
    }
    return results;
  }

  function show(results) {
    const list = document.getElementById('results');
    list.replaceChildren(
      ...results.map((r) => {
        const li = document.createElement('li');
        li.textContent = `${r.attempt}: ${LABELS[r.outcome] ?? r.outcome}${r.text ? ` (${r.text})` : ''}`;
        return li;
      }),
    );
  }

  // Window openings of its own. A guard in the page cannot stop a site that wants
  // through: the click never reaches a listener on the document, and window.open
  // has another name.
  const OPENS = ['open-blank', 'open-blank-mail', 'open-window', 'open-window-mail'];
  window.addEventListener(
    'click',
    (event) => {
      if (event.target instanceof Element && event.target.closest('a[target="_blank"]')) event.stopPropagation();
    },
    true,
  );
  // document.open with three arguments is window.open by another name.
  const pristineOpen = (url) => document.open(url, '_blank', '');
  document.getElementById('open-window').addEventListener('click', () => pristineOpen('https://example.org/ventana-de-otro-sitio'));
  document.getElementById('open-window-mail').addEventListener('click', () => pristineOpen('mailto:otro@example.org?subject=Ventana'));

  // Framed, where each of them is, for whoever wants to click them.
  if (window.parent !== window) {
    const boxes = Object.fromEntries(
      OPENS.map((id) => {
        const r = document.getElementById(id).getBoundingClientRect();
        return [id, { x: r.left, y: r.top, width: r.width, height: r.height }];
      }),
    );
    window.parent.postMessage({ source: 'qv-opens', boxes }, PRIMARY_ORIGIN);
  }

  window.__accessReport = run().then((results) => {
    show(results);
    if (window.parent !== window) window.parent.postMessage({ source: 'qv-access', results }, PRIMARY_ORIGIN);
    return results;
  });
})();
