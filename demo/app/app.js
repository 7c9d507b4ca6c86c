// The demo messenger: a few contacts and their chats, kept in memory, and the tools
// that exercise the desktop program by hand: unread count in the title, browser
// notifications, toast cards, links and window openings.
'use strict';
(() => {
  const PRODUCT = 'Qorva Messenger';
  const PRIMARY = '{{PRIMARY}}';
  const SECONDARY = '{{SECONDARY}}';
  const OTHER_HOST = location.hostname === PRIMARY ? SECONDARY : PRIMARY;
  // A small picture as a data address: a blue circle with a white smile.
  const AVATAR =
    'data:image/svg+xml;base64,' +
    btoa(
      '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 64 64">' +
        '<circle cx="32" cy="32" r="32" fill="#0369a1"/>' +
        '<circle cx="22" cy="26" r="4" fill="#fff"/><circle cx="42" cy="26" r="4" fill="#fff"/>' +
        '<path d="M18 38 Q32 52 46 38" stroke="#fff" stroke-width="5" fill="none" stroke-linecap="round"/>' +
        '</svg>',
    );
  const LONG_TEXT =
    'Te escribo para contarte con todo detalle lo que pasó ayer en la reunión, porque ' +
    'creo que es importante que lo sepas antes de que hablemos con el resto del equipo ' +
    'mañana por la mañana, y así no haya sorpresas para nadie.';
  const contacts = [
    { id: 'ana', name: 'Ana García', color: '#f97316', messages: ['¡Hola! ¿Quedamos mañana?'], unread: 0 },
    { id: 'luis', name: 'Luis Martín', color: '#22c55e', messages: ['Te envío el documento luego.'], unread: 0 },
    { id: 'marta', name: 'Marta Ruiz', color: '#a855f7', messages: [], unread: 0 },
    // A contact with a picture, for cards that show it instead of the initial.
    { id: 'sofia', name: 'Sofía', color: '#0ea5e9', avatar: AVATAR, messages: [], unread: 0 },
    // A long name and long texts, for cards that must cut them.
    {
      id: 'maximiliano',
      name: 'Maximiliano Alejandro de la Fuente Villanueva',
      color: '#e11d48',
      messages: [],
      unread: 0,
    },
  ];
  const incoming = ['¿Tienes un momento?', 'Ya he llegado.', '¡Qué buena noticia!', 'Te llamo en cinco minutos.'];
  const $ = (id) => document.getElementById(id);
  let current = null;
  let received = 0;

  const status = (text) => {
    $('status').textContent = text;
  };

  // The count of unread messages goes at the start of the title: "(3) Qorva Messenger".
  function renderTitle() {
    const unread = contacts.reduce((sum, c) => sum + c.unread, 0);
    document.title = unread > 0 ? `(${unread}) ${PRODUCT}` : PRODUCT;
  }

  function renderContacts() {
    const list = $('contacts');
    list.replaceChildren();
    for (const c of contacts) {
      const li = document.createElement('li');
      const button = document.createElement('button');
      button.type = 'button';
      button.dataset.id = c.id;
      button.className = c.id === current?.id ? 'contact active' : 'contact';
      const avatar = document.createElement('span');
      avatar.className = 'avatar';
      avatar.style.background = c.color;
      avatar.textContent = c.name[0];
      button.append(avatar, c.name);
      if (c.unread > 0) {
        const badge = document.createElement('span');
        badge.className = 'unread';
        badge.textContent = String(c.unread);
        badge.setAttribute('aria-label', c.unread === 1 ? '1 mensaje sin leer' : `${c.unread} mensajes sin leer`);
        button.append(badge);
      }
      button.addEventListener('click', () => openChat(c.id));
      li.append(button);
      list.append(li);
    }
  }

  function renderMessages() {
    const list = $('messages');
    list.replaceChildren();
    for (const m of current.messages) {
      const li = document.createElement('li');
      li.textContent = m;
      list.append(li);
    }
  }

  // Opens the chat with that contact id and marks it read; an unknown id changes nothing.
  function openChat(id) {
    const contact = contacts.find((c) => c.id === String(id));
    if (!contact) return false;
    current = contact;
    contact.unread = 0;
    $('placeholder').hidden = true;
    $('conversation').hidden = false;
    $('chat-name').textContent = contact.name;
    renderContacts();
    renderMessages();
    renderTitle();
    $('text').focus();
    return true;
  }

  // Notifications as the web application shows them: only with permission and with
  // its own preference on ("qv_notify", which the desktop program turns on).
  function wantsNotifications() {
    try {
      return Notification.permission === 'granted' && localStorage.getItem('qv_notify') === '1';
    } catch (_) {
      return false;
    }
  }

  // A message from a contact: unread unless its chat is open, and a notification.
  function receive(id) {
    const contact = contacts.find((c) => c.id === id);
    if (!contact) return;
    const text = incoming[received % incoming.length];
    received += 1;
    contact.messages.push(text);
    if (contact !== current) contact.unread += 1;
    if (contact === current) renderMessages();
    renderContacts();
    renderTitle();
    if (wantsNotifications()) new Notification(contact.name, { body: text, tag: `chat-${contact.id}` });
    status(`Mensaje de ${contact.name}: ${text}`);
  }

  async function notifyNow() {
    if (typeof Notification === 'undefined') return status('Este navegador no tiene avisos.');
    const permission = Notification.permission === 'granted' ? 'granted' : await Notification.requestPermission();
    if (permission !== 'granted') return status('Los avisos no están permitidos.');
    new Notification(PRODUCT, { body: 'Esto es un aviso de prueba.' });
    return status('Aviso enviado.');
  }

  // Toast cards through the desktop object; the outcome is shown either way.
  async function toast(kind) {
    const desktop = window.QorvaDesktop;
    if (!desktop || typeof desktop.alert !== 'function') return status('Las tarjetas solo existen en el escritorio.');
    const c = contacts.find((x) => x.id === $('sender').value) ?? contacts[0];
    const text = kind === 'message' ? (c.id === 'maximiliano' ? LONG_TEXT : incoming[received % incoming.length]) : '';
    try {
      await desktop.alert({ kind, id: c.id, name: c.name, text, color: c.color, avatar: c.avatar ?? null });
      return status(kind === 'message' ? `Tarjeta de mensaje de ${c.name} pedida.` : `Tarjeta de ${c.name} conectada pedida.`);
    } catch (error) {
      return status(`No se pudo mostrar la tarjeta: ${error instanceof Error ? error.message : error}`);
    }
  }

  function openWindow(url) {
    const opened = window.open(url, '_blank');
    status(opened === null ? `${url}: se abrió fuera de esta ventana.` : `${url}: abierto por el navegador.`);
  }

  $('composer').addEventListener('submit', (event) => {
    event.preventDefault();
    const text = $('text').value.trim();
    if (!text || !current) return;
    current.messages.push(text);
    $('text').value = '';
    renderMessages();
  });

  for (const c of contacts) $('sender').append(new Option(c.name, c.id));
  $('receive').addEventListener('click', () => receive($('sender').value));
  $('notify').addEventListener('click', () => notifyNow());
  $('toast-online').addEventListener('click', () => toast('online'));
  $('toast-message').addEventListener('click', () => toast('message'));
  $('open-external').addEventListener('click', () => openWindow('https://example.org/ventana'));
  $('open-other-host').addEventListener('click', () => openWindow(`https://${OTHER_HOST}/`));
  for (const id of ['link-other-host', 'link-other-host-blank']) $(id).href = `https://${OTHER_HOST}/`;

  window.openChat = openChat;
  if (window.QorvaDesktop && typeof window.QorvaDesktop === 'object') window.QorvaDesktop.openChat = openChat;
  renderContacts();
  renderTitle();
})();
