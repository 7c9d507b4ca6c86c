// Mundo privado del shell (solo documento superior): recibe las llamadas de la
// página y las pasa al manejador de mensajes, que solo existe en este mundo.
(() => {
  "use strict";
  const handler = window.webkit.messageHandlers.qv;
  document.addEventListener("__qv_call", (event) => {
    let call;
    try {
      call = JSON.parse(event.detail);
    } catch (_) {
      return;
    }
    const answer = (reply) =>
      document.dispatchEvent(
        new CustomEvent("__qv_reply", { detail: JSON.stringify(Object.assign({ id: call.id }, reply)) })
      );
    handler
      .postMessage(JSON.stringify({ cmd: call.cmd, args: call.args, href: location.href }))
      .then((text) => answer(JSON.parse(text)))
      .catch((error) => answer({ ok: false, error: String(error) }));
  });
})();
