// The unread count reported by the server page, as the tray shows it: the tooltip
// text and the image, announced to the panel by signals.
import assert from 'node:assert/strict';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, test } from 'node:test';
import { useDesktop } from './support/fixture.mjs';
import { argbNetworkOrder, readPng } from './support/png.mjs';
import { programMissing } from './support/program.mjs';
import { TrayHost, entryOf } from './support/tray-host.mjs';

const ICONS = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', '..', 'icons');
const NORMAL = argbNetworkOrder(readPng(path.join(ICONS, 'tray.png')));
const UNREAD = argbNetworkOrder(readPng(path.join(ICONS, 'tray-unread.png')));
const CHANGED = ['NewIcon', 'NewToolTip'];

describe('unread count in the tray', { skip: programMissing() ?? false, timeout: 120000 }, () => {
  const ctx = useDesktop();

  test('the two tray images differ', () => {
    assert.equal(NORMAL.length, 32 * 32 * 4);
    assert.equal(UNREAD.length, 32 * 32 * 4);
    assert.ok(!NORMAL.equals(UNREAD));
  });

  test('follows each changed report, and only changed ones', async (t) => {
    const program = await ctx.start({ env: ctx.profile() });
    await program.waitForPageLoaded('main', `https://${ctx.hosts.primary}/`);
    const host = await TrayHost.connect(ctx.desktop);
    t.after(() => host.close());
    const item = await host.item(ctx.desktop, entryOf(program));

    const report = (count) =>
      program.evalIn('main', `return await window.__QV_SHELL__.commands.invoke("qv_unread", {count: ${count}});`);
    // The item's signals since `since`, once a call to it has come back: its
    // signals sent before that reply have arrived by then.
    const changesSince = async (since) => {
      await item.tooltip();
      return item
        .signals()
        .slice(since)
        .map((s) => s.member)
        .sort();
    };

    // Reports of the count the tray already shows change nothing; the report that
    // follows each of them is the only change seen.
    const cases = [
      { count: 3, before: [0], tooltip: 'Qorva Messenger: 3 mensajes sin leer', image: UNREAD },
      { count: 1, tooltip: 'Qorva Messenger: 1 mensaje sin leer', image: UNREAD },
      { count: 2, before: [1], tooltip: 'Qorva Messenger: 2 mensajes sin leer', image: UNREAD },
      { count: 1000, tooltip: 'Qorva Messenger: 1000 mensajes sin leer', image: UNREAD },
      { count: 4294967295, before: [-1, 1.5, 4294967296, 1000], tooltip: 'Qorva Messenger: 4294967295 mensajes sin leer', image: UNREAD },
      { count: 0, tooltip: 'Qorva Messenger', image: NORMAL },
    ];
    let last = 0;
    for (const c of cases) {
      const since = item.mark();
      for (const count of c.before ?? []) {
        // Refused reports leave the remembered count alone, like repeated ones.
        if (Number.isInteger(count) && count >= 0 && count <= 4294967295) {
          assert.equal(count, last, 'a "before" report must repeat the last count');
          assert.equal(await report(count), null);
        } else {
          await assert.rejects(report(count), `count ${count} was taken`);
        }
      }
      assert.equal(await report(c.count), null);
      await item.waitForItemSignal('NewToolTip', { since });
      assert.deepEqual(await changesSince(since), CHANGED, `signals for ${c.count}`);
      assert.equal(await item.tooltip(), c.tooltip);
      const pixmap = await item.pixmap();
      assert.deepEqual([pixmap.width, pixmap.height], [32, 32]);
      assert.ok(pixmap.argb.equals(c.image), `image for ${c.count}`);
      last = c.count;
    }
  });
});
