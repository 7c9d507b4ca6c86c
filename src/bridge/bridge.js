// Guion puente de Qorva Messenger: une la aplicación web con el escritorio.
// Solo actúa en las páginas de los dos servidores; en cualquier otra no deja rastro.
(() => {
  "use strict";
  const HOSTS = ["@QORVA_PRIMARY_HOST@", "@QORVA_SECONDARY_HOST@"];
  if (!HOSTS.includes(location.hostname)) return;
})();
