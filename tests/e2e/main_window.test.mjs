// The main window as the window manager sees it on a first start.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { useDesktop } from './support/fixture.mjs';
import { programMissing } from './support/program.mjs';

const SCREEN = { width: 1280, height: 1024 };

describe('main window at first start', { skip: programMissing() ?? false, timeout: 120000 }, () => {
  const ctx = useDesktop();
  let started;
  // Later tests build on the first start; a failed start fails them at once.
  const ready = () =>
    (started ??= (async () => {
      const program = await ctx.start({ env: ctx.profile() });
      const info = await program.waitForWindow('main', (i) => i.visible && i.mapped && i.focused, {
        what: 'shown and focused',
      });
      return { program, info, xid: await program.xWindow() };
    })());

  test('is shown, focused and titled with the product name', async () => {
    const { program, info, xid } = await ready();
    assert.equal(info.exists, true);
    assert.equal(info.minimized, false);
    assert.equal(info.maximized, false);
    assert.deepEqual(await program.windows(), ['main']);
    const managed = (await ctx.desktop.clientWindows()).find((w) => w.id === xid);
    assert.equal(managed.title, 'Qorva Messenger');
  });

  test('is 440 × 760 inside and centred on the screen', async () => {
    const { program, xid } = await ready();
    const info = await program.windowInfo('main');
    assert.deepEqual([info.width, info.height], [440, 760]);
    const geometry = await ctx.desktop.x('xwininfo', '-id', xid);
    assert.match(geometry, /Width: 440\b/);
    assert.match(geometry, /Height: 760\b/);
    // Centred with or without the frame: either way the window's centre is off the
    // screen's by no more than half the frame.
    const f = await ctx.desktop.frameExtents(xid);
    const cx = info.x + (info.width + f.left + f.right) / 2;
    const cy = info.y + (info.height + f.top + f.bottom) / 2;
    assert.ok(Math.abs(cx - SCREEN.width / 2) <= (f.left + f.right) / 2 + 1, `centre x ${cx} (frame ${JSON.stringify(f)})`);
    assert.ok(Math.abs(cy - SCREEN.height / 2) <= (f.top + f.bottom) / 2 + 1, `centre y ${cy} (frame ${JSON.stringify(f)})`);
  });

  test('cannot be made smaller than 360 × 520', async () => {
    const { program, xid } = await ready();
    const since = program.mark();
    await ctx.desktop.x('xdotool', 'windowsize', xid, '100', '100');
    await program.waitForWindowEvent('main', 'resized', { since });
    const info = await program.windowInfo('main');
    assert.deepEqual([info.width, info.height], [360, 520]);
  });
});
