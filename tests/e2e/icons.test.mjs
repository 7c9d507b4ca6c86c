// The program's icons as the desktop takes them: the main window's icon list, the
// tray item's pixmaps before and after an unread change, and the icon of the
// start-at-login entry. Each size must be the image drawn for it, not a scaled one.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, test } from 'node:test';
import { useDesktop } from './support/fixture.mjs';
import { argbNetworkOrder, readPng } from './support/png.mjs';
import { APP_ID, programMissing } from './support/program.mjs';
import { TrayHost, entryOf } from './support/tray-host.mjs';

const ROOT = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const ICONS = path.join(ROOT, 'icons');
const WINDOW_SIZES = [16, 22, 24, 32, 48, 64, 128];
const TRAY_SIZES = [16, 22, 24, 32, 48];

const png = (folder, size) => readPng(path.join(ICONS, folder, `${size}x${size}.png`));

// A PNG's pixels as _NET_WM_ICON holds them: one 0xAARRGGBB number a pixel.
function cardinals({ rgba }) {
  const out = [];
  for (let i = 0; i < rgba.length; i += 4) {
    out.push(((rgba[i + 3] << 24) | (rgba[i] << 16) | (rgba[i + 1] << 8) | rgba[i + 2]) >>> 0);
  }
  return out;
}

// Both pictures at every size differ, so a wrong image cannot pass for a right one.
function trayPictures(folder) {
  return TRAY_SIZES.map((size) => ({ size, argb: argbNetworkOrder(png(folder, size)) }));
}
const NORMAL = trayPictures('tray');
const UNREAD = trayPictures('tray-unread');

describe('icons at the sizes desktops ask for', { skip: programMissing() ?? false, timeout: 120000 }, () => {
  const ctx = useDesktop();
  let started;
  // One first start for every test; a failed start fails them at once.
  const ready = () =>
    (started ??= (async () => {
      const profile = ctx.profile();
      const program = await ctx.start({ env: profile });
      await program.waitForPageLoaded('main', `https://${ctx.hosts.primary}/`);
      await program.waitForShown('main');
      return { profile, program };
    })());

  test('the sized images are what the tests compare against', () => {
    for (const size of WINDOW_SIZES) {
      const image = png('sizes', size);
      assert.deepEqual([image.width, image.height], [size, size], `icons/sizes/${size}x${size}.png`);
    }
    for (const [i, { size, argb }] of NORMAL.entries()) {
      assert.equal(argb.length, size * size * 4);
      assert.ok(!argb.equals(UNREAD[i].argb), `the two tray pictures at ${size} px are the same`);
    }
  });

  test('the main window offers its icon at every size, each image the one drawn for it', async () => {
    const { program } = await ready();
    const icons = await ctx.desktop.windowIcons(await program.xWindow());
    assert.deepEqual(
      icons.map((i) => `${i.width}x${i.height}`),
      WINDOW_SIZES.map((s) => `${s}x${s}`),
    );
    for (const icon of icons) {
      assert.deepEqual(icon.argb, cardinals(png('sizes', icon.width)), `the ${icon.width} px icon`);
    }
  });

  test('the tray item offers both pictures at every panel size, and switches all of them', async (t) => {
    const { program } = await ready();
    const host = await TrayHost.connect(ctx.desktop);
    t.after(() => host.close());
    const item = await host.item(ctx.desktop, entryOf(program));
    const report = (count) =>
      program.evalIn('main', `return await window.__QV_SHELL__.commands.invoke("qv_unread", {count: ${count}});`);

    const shows = async (pictures, what) => {
      const pixmaps = await item.pixmaps();
      assert.deepEqual(
        pixmaps.map((p) => `${p.width}x${p.height}`),
        TRAY_SIZES.map((s) => `${s}x${s}`),
        what,
      );
      for (const [i, p] of pixmaps.entries()) {
        assert.ok(p.argb.equals(pictures[i].argb), `${what}: the picture at ${p.width} px`);
      }
    };

    await shows(NORMAL, 'at start');
    for (const [count, pictures] of [[5, UNREAD], [0, NORMAL]]) {
      const since = item.mark();
      assert.equal(await report(count), null);
      await item.waitForItemSignal('NewIcon', { since });
      await shows(pictures, `after ${count} unread`);
    }
  });

  test('the start-at-login entry carries the installed icon, as the desktop entry does', async () => {
    const { profile } = await ready();
    // A first run turns start at login on before the main window exists.
    const entry = fs.readFileSync(path.join(profile.XDG_CONFIG_HOME, 'autostart', `${APP_ID}.desktop`), 'utf8');
    const icon = (text) => text.split('\n').filter((l) => l.startsWith('Icon='));
    assert.deepEqual(icon(entry), [`Icon=${APP_ID}`], entry);
    const desktopEntry = fs.readFileSync(path.join(ROOT, 'packaging', `${APP_ID}.desktop`), 'utf8');
    assert.deepEqual(icon(entry), icon(desktopEntry));
  });
});
