// Guion puente de Qorva Messenger: une la aplicación web con el escritorio.
// Se ejecuta en el documento superior de la ventana principal en cada carga, antes
// que los guiones de la página. Solo actúa en las páginas de los dos servidores; en
// cualquier otra no deja rastro. Todo su estado vive dentro de esta función.
(() => {
  "use strict";

  // 1. Guarda de servidor.
  const HOSTS = ["@QORVA_PRIMARY_HOST@", "@QORVA_SECONDARY_HOST@"];
  if (!HOSTS.includes(location.hostname)) return;

  const PRODUCT = "@QORVA_PRODUCT_NAME@";
  // Copias propias: la página puede cambiar los globales después.
  const PromiseCtor = Promise;
  const URLCtor = URL;
  const nativeOpen = window.open;

  // 2. Llamada a un comando. Las interfaces del shell se buscan en cada llamada, así
  // funciona en cuanto exista cualquiera de las dos.
  function call(cmd, args) {
    const input = args === undefined ? {} : args;
    try {
      const shell = window.__QV_SHELL__;
      if (shell && shell.commands && typeof shell.commands.invoke === "function") {
        return PromiseCtor.resolve(shell.commands.invoke(cmd, input));
      }
      const internal = window.__QV_SHELL_PRIVATE__;
      if (internal && typeof internal.invoke === "function") {
        return PromiseCtor.resolve(internal.invoke(cmd, input));
      }
    } catch (error) {
      return PromiseCtor.reject(error);
    }
    return PromiseCtor.reject(new Error("Shell de escritorio no disponible"));
  }

  // Llamadas cuyo resultado no necesita nadie: el fallo se descarta sin rastro.
  function quietly(cmd, args) {
    call(cmd, args).then(undefined, () => {});
  }

  // 3. Objeto de escritorio, asignado para que la página pueda cambiarlo.
  window.QorvaDesktop = {
    platform: "windows",
    invoke: (cmd, args) => call(cmd, args),
    alert: (alert) => call("qv_alert", { alert }),
    openChat: null,
  };
  // Al crearse el documento puede no haber aún elemento raíz: se marca en cuanto el
  // analizador lo inserta, antes de que se ejecute cualquier guion de la página.
  const markRoot = () => {
    const root = document.documentElement;
    if (root) root.setAttribute("data-qv-desktop", "1");
    return Boolean(root);
  };
  if (!markRoot()) {
    const rootWatch = new MutationObserver(() => {
      if (markRoot()) rootWatch.disconnect();
    });
    rootWatch.observe(document, { childList: true });
  }

  // 4. Preferencia de avisos: activada salvo que la página ya tenga una.
  try {
    if (localStorage.getItem("qv_notify") === null) localStorage.setItem("qv_notify", "1");
  } catch (_) {
    // Almacenamiento desactivado o lleno: la preferencia queda sin fijar.
  }

  // 5. Los avisos del navegador pasan a ser avisos del escritorio.
  const textOf = (value) => (value === undefined || value === null ? "" : String(value));

  class QvNotification {
    constructor(title, options) {
      const opts = options === undefined || options === null ? {} : options;
      const heading = textOf(title);
      this.title = heading === "" ? PRODUCT : heading;
      this.body = textOf(opts.body);
      this.tag = opts.tag === undefined || opts.tag === null || opts.tag === "" ? "" : opts.tag;
      this.onclick = null;
      this.onclose = null;
      // Solo título y cuerpo; a la página no le llega nada del resultado.
      quietly("qv_notify", { title: this.title, body: this.body });
    }

    static requestPermission(callback) {
      if (typeof callback === "function") callback("granted");
      return PromiseCtor.resolve("granted");
    }

    close() {}

    addEventListener() {}

    removeEventListener() {}
  }
  QvNotification.permission = "granted";

  try {
    Object.defineProperty(window, "Notification", {
      value: QvNotification,
      writable: true,
      configurable: true,
      enumerable: false,
    });
  } catch (_) {
    window.Notification = QvNotification;
  }

  // 6. Vigilancia de no leídos: la cuenta va entre paréntesis al principio del título.
  const COUNT = /^\(([0-9]+)\)/;
  let lastSent = -1;

  // El título tal como lo escribió la página, sin el recorte de espacios de
  // document.title: un espacio delante del paréntesis ya no es una cuenta.
  function titleText() {
    const element = document.querySelector("title");
    return element ? element.textContent : "";
  }

  function checkUnread() {
    const match = COUNT.exec(titleText());
    const count = match ? Number(match[1]) : 0;
    if (count === lastSent) return;
    // Cuenta como enviada aunque falle: no se reintenta hasta que cambie.
    lastSent = count;
    quietly("qv_unread", { count });
  }

  function watchUnread() {
    const target = document.head || document.documentElement;
    new MutationObserver(checkUnread).observe(target, { childList: true, characterData: true, subtree: true });
    checkUnread();
  }

  if (document.readyState === "loading") {
    document.addEventListener("DOMContentLoaded", watchUnread, { once: true });
  } else {
    watchUnread();
  }

  // Externo: http, https o mailto fuera de los dos servidores. Lo que no se puede
  // resolver no es externo y se deja a la página.
  function resolve(text) {
    try {
      return new URLCtor(text, location.href);
    } catch (_) {
      return null;
    }
  }

  function isExternal(url) {
    if (url === null) return false;
    const scheme = url.protocol;
    if (scheme !== "http:" && scheme !== "https:" && scheme !== "mailto:") return false;
    return !HOSTS.includes(url.hostname);
  }

  // 7. Enlaces, en la fase de captura para ir antes que los manejadores de la página.
  const XLINK = "http://www.w3.org/1999/xlink";

  // La dirección de un enlace HTML o SVG (href, o xlink:href en SVG); null si no lo es.
  function linkAddress(node) {
    if (!node || node.nodeType !== 1) return null;
    const name = node.localName;
    if (name !== "a" && name !== "area") return null;
    if (node.hasAttribute("href")) return node.getAttribute("href");
    if (name === "a" && node.namespaceURI !== "http://www.w3.org/1999/xhtml" && node.hasAttributeNS(XLINK, "href")) {
      return node.getAttributeNS(XLINK, "href");
    }
    return null;
  }

  // El enlace más interior del recorrido del evento: desde el documento, el destino de
  // un clic dentro de una raíz de sombra es su anfitrión, no el enlace.
  function clickedLink(event) {
    const path = typeof event.composedPath === "function" ? event.composedPath() : [];
    for (const node of path.length > 0 ? path : [event.target]) {
      const raw = linkAddress(node);
      if (raw !== null) return { link: node, raw };
    }
    return null;
  }

  function onClick(event) {
    if (event.defaultPrevented || (event.button !== 0 && event.button !== 1)) return;
    const found = clickedLink(event);
    if (!found || found.link.hasAttribute("download")) return;
    const { link, raw } = found;
    if (raw === "" || raw.startsWith("#")) return;
    const url = resolve(raw);
    if (!isExternal(url)) {
      // Los enlaces propios se quedan en la única ventana, también los de "_blank".
      if (url !== null && link.getAttribute("target") === "_blank") {
        event.preventDefault();
        location.assign(url.href);
      }
      return;
    }
    // Solo se evita la acción por defecto; el clic sigue llegando a la página.
    event.preventDefault();
    quietly("qv_open_external", { url: url.href });
  }

  document.addEventListener("click", onClick, true);
  // El botón central llega como auxclick en los navegadores actuales.
  document.addEventListener(
    "auxclick",
    (event) => {
      if (event.button === 1) onClick(event);
    },
    true,
  );

  // 8. Las ventanas de otros sitios se abren en el navegador; la página no recibe ventana.
  window.open = function open(...args) {
    if (args.length > 0 && args[0] !== undefined) {
      const text = String(args[0]);
      if (text !== "") {
        const url = resolve(text);
        if (isExternal(url)) {
          quietly("qv_open_external", { url: url.href });
          return null;
        }
      }
    }
    return nativeOpen.apply(window, args);
  };
})();
