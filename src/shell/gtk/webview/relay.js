// Mundo privado del shell (solo documento superior): recibe las llamadas de la
// página y las pasa al manejador de mensajes, que solo existe en este mundo.
// La dirección va delante, separada por un salto de línea que ninguna URL contiene,
// así la página no puede cambiarla; el texto de la llamada pasa tal cual.
(() => {
  "use strict";
  const handler = window.webkit.messageHandlers.qv;
  const answer = (text) => document.dispatchEvent(new CustomEvent("__qv_reply", { detail: text }));
  relayCalls(answer, (detail) => {
    handler.postMessage(location.href + "\n" + detail).then(answer, (error) => {
      let id = null;
      try {
        id = JSON.parse(detail).id;
      } catch (_) {
        return;
      }
      answer(JSON.stringify({ id, ok: false, error: String(error) }));
    });
  });
})();
