// The demo messenger: a few contacts and their chats, kept in memory.
'use strict';
(() => {
  const contacts = [
    { id: 'ana', name: 'Ana García', color: '#f97316', messages: ['¡Hola! ¿Quedamos mañana?'] },
    { id: 'luis', name: 'Luis Martín', color: '#22c55e', messages: ['Te envío el documento luego.'] },
    { id: 'marta', name: 'Marta Ruiz', color: '#a855f7', messages: [] },
  ];
  const $ = (id) => document.getElementById(id);
  let current = null;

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

  // Opens the chat with that contact id; an unknown id changes nothing.
  function openChat(id) {
    const contact = contacts.find((c) => c.id === String(id));
    if (!contact) return false;
    current = contact;
    $('placeholder').hidden = true;
    $('conversation').hidden = false;
    $('chat-name').textContent = contact.name;
    renderContacts();
    renderMessages();
    $('text').focus();
    return true;
  }

  $('composer').addEventListener('submit', (event) => {
    event.preventDefault();
    const text = $('text').value.trim();
    if (!text || !current) return;
    current.messages.push(text);
    $('text').value = '';
    renderMessages();
  });

  window.openChat = openChat;
  if (window.QorvaDesktop && typeof window.QorvaDesktop === 'object') window.QorvaDesktop.openChat = openChat;
  renderContacts();
})();
