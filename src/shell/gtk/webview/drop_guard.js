// Mundo privado del shell (todos los marcos): soltar un archivo o un enlace nunca
// navega. La página sigue recibiendo sus eventos; lo que ningún manejador suyo
// recoge se descarta en vez de sustituir a la página. Va en la fase de captura de la
// ventana, antes que cualquier manejador de la página.
(() => {
  "use strict";
  const TEXT_TYPES = ["text", "search", "url", "tel", "email", "password", "number"];
  let lastTarget = null;

  // Los campos donde el motor deja lo soltado: texto en los editables, archivos en
  // los de archivo.
  function takesDrops(node) {
    if (!node || node.nodeType !== 1) return false;
    if (node.isContentEditable) return true;
    const name = node.localName;
    if (node.namespaceURI !== "http://www.w3.org/1999/xhtml" || node.disabled) return false;
    if (name === "textarea") return !node.readOnly;
    if (name !== "input") return false;
    if (node.type === "file") return true;
    return TEXT_TYPES.includes(node.type) && !node.readOnly;
  }

  function guard(event) {
    const path = event.composedPath();
    const target = path.length > 0 ? path[0] : event.target;
    if (event.type !== "drop") lastTarget = target;
    if (takesDrops(target)) return;
    event.preventDefault();
  }

  // El motor toma por aceptado un dragenter cancelado igual que un dragover.
  window.addEventListener("dragenter", guard, true);
  window.addEventListener("dragover", guard, true);
  window.addEventListener("drop", guard, true);

  if (window !== window.top) return;

  function bytes(base64) {
    const text = atob(base64);
    const out = new Uint8Array(text.length);
    for (let i = 0; i < text.length; i++) out[i] = text.charCodeAt(i);
    return out;
  }

  // Si node está dentro de outer, también a través de raíces de sombra.
  function within(outer, node) {
    for (let n = node; n; n = n.parentNode || n.host) if (n === outer) return true;
    return false;
  }

  // Los archivos que otro programa soltó aquí, que el motor no da a las páginas: el
  // programa los entrega en un drop propio sobre el elemento donde cayeron (el último
  // que vio el arrastre, que puede estar en una raíz de sombra). Lo que cae sobre un
  // marco no se entrega.
  window.__qvDeliverDrop = ({ x, y, files }) => {
    const hit = document.elementFromPoint(x, y);
    if (!hit || hit.localName === "iframe" || hit.localName === "frame") return false;
    const target = lastTarget && lastTarget.isConnected && within(hit, lastTarget) ? lastTarget : hit;
    const data = new DataTransfer();
    for (const f of files) data.items.add(new File([bytes(f.data)], f.name, { type: f.type }));
    const drop = new DragEvent("drop", {
      bubbles: true,
      cancelable: true,
      composed: true,
      clientX: x,
      clientY: y,
      dataTransfer: data,
    });
    target.dispatchEvent(drop);
    return true;
  };
})();
