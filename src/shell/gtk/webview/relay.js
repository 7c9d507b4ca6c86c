// Mundo privado del shell (solo documento superior): recibe las llamadas de la
// página y las pasa al manejador de mensajes, que solo existe en este mundo.
// La dirección va delante, separada por un salto de línea que ninguna URL contiene,
// así la página no puede cambiarla; el texto de la llamada pasa tal cual.
(() => {
  "use strict";
  const handler = window.webkit.messageHandlers.qv;
  const answer = (text) => document.dispatchEvent(new CustomEvent("__qv_reply", { detail: text }));
  // El programa no lee llamadas de más bytes que estos; una unidad UTF-16 es al menos
  // un byte, así que una más larga se rechaza aquí, sin copiarla al programa.
  const MAX_BYTES = __QV_MAX_CALL_TEXT_BYTES__;
  const utf8Length = (text) => {
    let bytes = 0;
    for (let i = 0; i < text.length; i += 1) {
      const unit = text.charCodeAt(i);
      if (unit < 0x80) bytes += 1;
      else if (unit < 0x800) bytes += 2;
      else if (unit >= 0xd800 && unit < 0xdc00 && (text.charCodeAt(i + 1) & 0xfc00) === 0xdc00) {
        bytes += 4;
        i += 1;
      } else bytes += 3;
    }
    return bytes;
  };
  document.addEventListener("__qv_call", (event) => {
    const detail = event.detail;
    if (typeof detail !== "string") return;
    if (detail.length > MAX_BYTES) {
      const id = /^\{"id":(-?(?:0|[1-9]\d{0,17}))[,}]/.exec(detail.slice(0, 32));
      const bytes = utf8Length(detail);
      answer(
        JSON.stringify({
          ok: false,
          error: `llamada demasiado grande: ${bytes} bytes (el máximo es ${MAX_BYTES})`,
          id: id ? Number(id[1]) : null,
        }),
      );
      return;
    }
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
