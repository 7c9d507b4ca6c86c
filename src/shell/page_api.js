// Interfaz de guion del shell en el mundo de la página (solo documento superior).
// Las llamadas viajan por eventos del DOM al mundo privado, que las entrega al
// programa; aquí no hay ningún acceso directo al programa.
(() => {
  "use strict";
  if (window.__QV_SHELL__) return;
  const dispatch = EventTarget.prototype.dispatchEvent;
  const listen = EventTarget.prototype.addEventListener;
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const Custom = CustomEvent;
  const PromiseCtor = Promise;
  const doc = document;
  const pending = new Map();
  let next = 1;

  listen.call(doc, "__qv_reply", (event) => {
    let reply;
    try {
      reply = parse(event.detail);
    } catch (_) {
      return;
    }
    const waiter = pending.get(reply.id);
    if (!waiter) return;
    pending.delete(reply.id);
    if (reply.ok) waiter.resolve(reply.value);
    else waiter.reject(reply.error);
  });

  function invoke(cmd, args) {
    return new PromiseCtor((resolve, reject) => {
      let detail;
      try {
        detail = stringify({ id: next, cmd: String(cmd), args: args === undefined ? {} : args });
      } catch (error) {
        reject(String(error));
        return;
      }
      pending.set(next, { resolve, reject });
      next += 1;
      dispatch.call(doc, new Custom("__qv_call", { detail }));
    });
  }

  const frozen = (o) => Object.freeze(o);
  Object.defineProperty(window, "__QV_SHELL__", {
    value: frozen({ commands: frozen({ invoke }) }),
    enumerable: false,
    configurable: false,
    writable: false,
  });
  Object.defineProperty(window, "__QV_SHELL_PRIVATE__", {
    value: frozen({ invoke }),
    enumerable: false,
    configurable: false,
    writable: false,
  });
})();
