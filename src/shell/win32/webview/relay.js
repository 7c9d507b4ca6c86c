// Relevo del motor de Windows (solo documento superior): lleva las llamadas de la
// página al programa por el canal de mensajes del motor y reparte sus respuestas.
// La dirección va delante, separada por un salto de línea que ninguna URL contiene;
// el programa la compara con la que el motor le da del remitente.
(() => {
  "use strict";
  const channel = window.chrome && window.chrome.webview;
  if (!channel) return;
  const post = channel.postMessage.bind(channel);
  const dispatch = EventTarget.prototype.dispatchEvent;
  const Custom = CustomEvent;
  const doc = document;
  const answer = (text) => dispatch.call(doc, new Custom("__qv_reply", { detail: text }));
  channel.addEventListener("message", (event) => {
    if (typeof event.data === "string") answer(event.data);
  });
  relayCalls(answer, (detail) => post(location.href + "\n" + detail));
})();
