// A click on one of the program's notifications, with the pointer on dunst's
// window (its left button runs the default action), brings the main window back:
// from the tray, minimised or behind another window. Other programs'
// notifications are not ours to act on.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import dbus from 'dbus-next';
import { coverMainWindow, useDesktop } from './support/fixture.mjs';
import { programMissing } from './support/program.mjs';
import { withTimeout } from './support/procs.mjs';

const { Message } = dbus;
const HINT_SUMMARY = 'Qorva Messenger sigue abierto';
const NOTIFICATIONS = {
  destination: 'org.freedesktop.Notifications',
  path: '/org/freedesktop/Notifications',
  interface: 'org.freedesktop.Notifications',
};

describe('clicking a notification', { skip: programMissing() ?? false, timeout: 180000 }, () => {
  const ctx = useDesktop();
  let started;
  // One program for the file, on a first run: its first close shows the hint.
  const ready = () =>
    (started ??= (async () => {
      const program = await ctx.start({ env: ctx.profile() });
      await program.waitForPageLoaded('main', `https://${ctx.hosts.primary}/`);
      await shownAndFocused(program);
      return program;
    })());

  const shownAndFocused = (program) =>
    program.waitForWindow('main', (i) => i.visible && i.mapped && i.focused, { what: 'shown and focused' });

  async function closeToTray(program) {
    await ctx.desktop.x('wmctrl', '-i', '-c', await program.xWindow());
    await program.waitForHidden('main');
  }

  const notify = (program, title, body) =>
    program.evalIn(
      'main',
      `return await window.__QV_SHELL__.commands.invoke("qv_notify", ${JSON.stringify({ title, body })});`,
    );

  // Resolves with the body of the next ActionInvoked the notification server sends.
  async function nextActionInvoked() {
    const { bus } = ctx.desktop;
    const rule = `type='signal',interface='${NOTIFICATIONS.interface}',member='ActionInvoked'`;
    const add = (member) =>
      bus.call(
        new Message({
          destination: 'org.freedesktop.DBus',
          path: '/org/freedesktop/DBus',
          interface: 'org.freedesktop.DBus',
          member,
          signature: 's',
          body: [rule],
        }),
      );
    await add('AddMatch');
    let onMessage;
    const seen = new Promise((resolve) => {
      onMessage = (msg) => {
        if (msg.interface === NOTIFICATIONS.interface && msg.member === 'ActionInvoked') resolve(msg.body);
      };
      bus.on('message', onMessage);
    });
    return {
      seen: withTimeout(seen, 10000, 'waiting for ActionInvoked').finally(() => {
        bus.off('message', onMessage);
        add('RemoveMatch').catch(() => {});
      }),
    };
  }

  test('the close-to-tray hint brings the window back', async () => {
    const program = await ready();
    await closeToTray(program);
    const hint = await ctx.desktop.waitForNotification((n) => n.summary === HINT_SUMMARY);
    await ctx.desktop.clickNotification(hint.id);
    await shownAndFocused(program);
  });

  test('a message notification brings the window back from the tray, minimised or behind another', async (t) => {
    const program = await ready();
    const cases = [
      {
        name: 'in the tray',
        async arrange() {
          await closeToTray(program);
          return async () => {};
        },
      },
      {
        name: 'minimised',
        async arrange() {
          await ctx.desktop.x('xdotool', 'windowminimize', await program.xWindow());
          await program.waitForWindow('main', (i) => i.minimized && !i.focused, { what: 'minimised' });
          return async () => {};
        },
      },
      {
        name: 'behind another window',
        async arrange() {
          return coverMainWindow(ctx, program, t);
        },
      },
    ];
    for (const c of cases) {
      await shownAndFocused(program);
      const undo = await c.arrange();
      const title = `Mensaje: ${c.name}`;
      assert.equal(await notify(program, title, 'Hola'), null);
      const n = await ctx.desktop.waitForNotification((x) => x.summary === title);
      await ctx.desktop.clickNotification(n.id);
      const info = await shownAndFocused(program);
      assert.equal(info.minimized, false, c.name);
      await undo();
    }
  });

  test("another program's notification with a default action leaves the window in the tray", async () => {
    const program = await ready();
    await shownAndFocused(program);
    await closeToTray(program);
    const reply = await ctx.desktop.bus.call(
      new Message({
        ...NOTIFICATIONS,
        member: 'Notify',
        signature: 'susssasa{sv}i',
        body: ['Otra aplicación', 0, '', 'De otra aplicación', 'Hola', ['default', ''], {}, -1],
      }),
    );
    const [id] = reply.body;
    await ctx.desktop.waitForNotification((n) => n.id === id);
    const invoked = await nextActionInvoked();
    await ctx.desktop.clickNotification(id);
    assert.deepEqual(await invoked.seen, [id, 'default']);
    // The signal reached the program before this call, which its UI thread answers
    // after handling it.
    await program.evalIn('main', 'return true;');
    const info = await program.windowInfo('main');
    assert.deepEqual([info.visible, info.mapped], [false, false]);
  });
});
