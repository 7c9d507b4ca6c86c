// The icons `cmake --install` puts into the hicolor theme, installed into a scratch
// prefix and checked against the theme's own index: every icon in a folder the
// theme lists, each PNG of its folder's size, and the scalable logo there too.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';

const ROOT = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const BUILD = process.env.QORVA_BUILD_DIR ?? '';
const CMAKE = process.env.QORVA_CMAKE ?? 'cmake';
const THEME_INDEX = '/usr/share/icons/hicolor/index.theme';
const APP_ID = 'com.mirtalo.messenger';
const PNG_SIZES = [16, 22, 24, 32, 48, 64, 128, 256, 512];

function missing() {
  if (!BUILD) return 'QORVA_BUILD_DIR is not set (the CTest test "installed_icons" sets it)';
  if (!fs.existsSync(path.join(BUILD, 'cmake_install.cmake'))) return `${BUILD} is not a configured build`;
  if (!fs.existsSync(THEME_INDEX)) return `${THEME_INDEX} is missing (scripts/install-deps.sh installs it)`;
  return null;
}

// The theme's folders: {"16x16/apps": {Size: "16", Type: "Threshold", ...}, ...}, only
// those its Directories key lists.
function themeFolders(text) {
  const groups = {};
  let group = null;
  for (const raw of text.split('\n')) {
    const line = raw.trim();
    if (!line || line.startsWith('#')) continue;
    const header = /^\[(.+)\]$/.exec(line);
    if (header) {
      group = groups[header[1]] = {};
      continue;
    }
    const eq = line.indexOf('=');
    if (group && eq > 0) group[line.slice(0, eq).trim()] = line.slice(eq + 1).trim();
  }
  const listed = (groups['Icon Theme']?.Directories ?? '').split(',').filter(Boolean);
  return Object.fromEntries(listed.map((d) => [d, groups[d] ?? {}]));
}

// Width and height from a PNG's header.
function pngSize(file) {
  const head = Buffer.alloc(24);
  const fd = fs.openSync(file, 'r');
  try {
    fs.readSync(fd, head, 0, 24, 0);
  } finally {
    fs.closeSync(fd);
  }
  const signature = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  assert.ok(head.subarray(0, 8).equals(signature), `${file} is not a PNG`);
  assert.equal(head.toString('latin1', 12, 16), 'IHDR', `${file} has no header first`);
  return [head.readUInt32BE(16), head.readUInt32BE(20)];
}

function filesUnder(dir) {
  return fs.readdirSync(dir, { recursive: true, withFileTypes: true })
    .filter((e) => e.isFile())
    .map((e) => path.relative(dir, path.join(e.parentPath ?? e.path, e.name)))
    .sort();
}

describe('installed icons', { skip: missing() ?? false }, () => {
  let prefix;
  let hicolor;
  const folders = themeFolders(fs.existsSync(THEME_INDEX) ? fs.readFileSync(THEME_INDEX, 'utf8') : '');

  before(() => {
    prefix = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-install-'));
    execFileSync(CMAKE, ['--install', BUILD, '--prefix', prefix], { stdio: ['ignore', 'ignore', 'inherit'] });
    hicolor = path.join(prefix, 'share', 'icons', 'hicolor');
  });
  after(() => {
    if (prefix) fs.rmSync(prefix, { recursive: true, force: true });
  });

  test('every icon sits in a folder the theme lists, as a PNG of that size or the scalable SVG', () => {
    // The theme as this test reads it: no folder for 20 or 40 pixels.
    for (const folder of ['16x16/apps', '22x22/apps', '512x512/apps', 'scalable/apps']) {
      assert.ok(folder in folders, `${folder} is not in ${THEME_INDEX}`);
    }
    assert.equal(folders['scalable/apps'].Type, 'Scalable');
    for (const folder of ['20x20/apps', '40x40/apps']) assert.ok(!(folder in folders), folder);

    const files = filesUnder(hicolor);
    assert.ok(files.length > 0, 'no icons installed');
    for (const file of files) {
      const folder = path.dirname(file);
      const info = folders[folder];
      assert.ok(info, `${file}: ${folder} is no folder of the hicolor theme`);
      if (file.endsWith('.svg')) {
        assert.equal(info.Type, 'Scalable', `${file}: an SVG in a folder of fixed size`);
        assert.equal(path.basename(file), `${APP_ID}.svg`, file);
      } else {
        assert.equal(path.basename(file), `${APP_ID}.png`, file);
        const size = Number(info.Size) * Number(info.Scale ?? 1);
        assert.deepEqual(pngSize(path.join(hicolor, file)), [size, size], file);
      }
    }
    const sizes = files.filter((f) => f.endsWith('.png')).map((f) => Number(folders[path.dirname(f)].Size));
    assert.deepEqual(sizes.sort((a, b) => a - b), PNG_SIZES);
    assert.deepEqual(files.filter((f) => f.endsWith('.svg')), [`scalable/apps/${APP_ID}.svg`]);
  });

  test('the scalable icon is the logo, and an SVG renderer draws it at any size', () => {
    const svg = path.join(hicolor, 'scalable', 'apps', `${APP_ID}.svg`);
    assert.ok(fs.readFileSync(svg).equals(fs.readFileSync(path.join(ROOT, 'icons', 'src', 'logo.svg'))));
    for (const size of [20, 40, 96]) {
      const out = path.join(prefix, `rendered-${size}.png`);
      execFileSync('rsvg-convert', ['--width', String(size), '--height', String(size), svg, '--output', out]);
      assert.deepEqual(pngSize(out), [size, size]);
    }
  });
});
