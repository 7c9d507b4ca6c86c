// Lo que el relevo de cada motor hace igual, unido delante del suyo en una misma
// función (relay_script()): el relevo del motor llama a relayCalls con cómo
// contesta a la página y cómo manda al programa el texto de una llamada.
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
const relayCalls = (answer, send) => {
  document.addEventListener("__qv_call", (event) => {
    const detail = event.detail;
    if (typeof detail !== "string") return;
    if (detail.length > MAX_BYTES) {
      const id = /^\{"id":(-?(?:0|[1-9]\d{0,17}))[,}]/.exec(detail.slice(0, 32));
      answer(
        JSON.stringify({
          ok: false,
          error: `llamada demasiado grande: ${utf8Length(detail)} bytes (el máximo es ${MAX_BYTES})`,
          id: id ? Number(id[1]) : null,
        }),
      );
      return;
    }
    // Una mitad de suplente suelta en el texto llegaría al programa como texto no
    // válido y la llamada perdería su id: se lee como U+FFFD, como en el resto.
    send(detail.toWellFormed());
  });
};
