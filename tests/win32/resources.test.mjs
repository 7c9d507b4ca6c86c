// The Windows executable's resources, read back with wrestool: version block,
// manifest and program icon.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

const exe = process.env.QORVA_EXE;
const root = fileURLToPath(new URL('../..', import.meta.url));

function resource(type, name) {
  return execFileSync('wrestool', ['-x', '--raw', `--type=${type}`, `--name=${name}`, exe], {
    maxBuffer: 1 << 24,
  });
}

function listing() {
  return execFileSync('wrestool', ['-l', exe], { encoding: 'utf8' })
    .trim()
    .split('\n')
    .map((line) => Object.fromEntries([...line.matchAll(/--(\w+)=(\S+)/g)].map((m) => [m[1], m[2]])));
}

// One node of a version resource: length, value length, type, key, value, children.
function versionNode(buf, at) {
  const length = buf.readUInt16LE(at);
  const valueLength = buf.readUInt16LE(at + 2);
  const type = buf.readUInt16LE(at + 4);
  let p = at + 6;
  let key = '';
  for (;;) {
    const unit = buf.readUInt16LE(p);
    p += 2;
    if (unit === 0) break;
    key += String.fromCharCode(unit);
  }
  p = (p + 3) & ~3;
  const valueBytes = type === 1 ? valueLength * 2 : valueLength;
  const value = buf.subarray(p, p + valueBytes);
  p = (p + valueBytes + 3) & ~3;
  const children = [];
  while (p < at + length) {
    const child = versionNode(buf, p);
    children.push(child);
    p = (p + child.length + 3) & ~3;
  }
  return { length, type, key, value, children };
}

function text(value) {
  return value.toString('utf16le').replace(/\0+$/, '');
}

test('version block: language neutral, Unicode, the identity and 1.0.0.0', () => {
  const entries = listing().filter((e) => e.type === '16');
  assert.equal(entries.length, 1);
  assert.equal(entries[0].language, '0');
  const info = versionNode(resource(16, entries[0].name), 0);
  assert.equal(info.key, 'VS_VERSION_INFO');

  const fixed = info.value;
  assert.equal(fixed.readUInt32LE(0), 0xfeef04bd);
  const version = (ms, ls) => [ms >>> 16, ms & 0xffff, ls >>> 16, ls & 0xffff].join('.');
  assert.equal(version(fixed.readUInt32LE(8), fixed.readUInt32LE(12)), '1.0.0.0');
  assert.equal(version(fixed.readUInt32LE(16), fixed.readUInt32LE(20)), '1.0.0.0');

  const strings = info.children.find((c) => c.key === 'StringFileInfo');
  assert.deepEqual(strings.children.map((t) => t.key), ['000004b0']);
  const table = Object.fromEntries(strings.children[0].children.map((s) => [s.key, text(s.value)]));
  assert.deepEqual(table, {
    CompanyName: 'Qorva',
    FileDescription: 'Qorva Messenger',
    FileVersion: '1.0.0',
    ProductName: 'Qorva Messenger',
    ProductVersion: '1.0.0',
  });

  const vars = info.children.find((c) => c.key === 'VarFileInfo');
  const translation = vars.children.find((c) => c.key === 'Translation').value;
  assert.deepEqual([translation.readUInt16LE(0), translation.readUInt16LE(2)], [0x0000, 1200]);
});

test('manifest: only the Common Controls 6.0.0.0 dependency, any processor', () => {
  const entries = listing().filter((e) => e.type === '24');
  assert.equal(entries.length, 1);
  const manifest = resource(24, entries[0].name).toString('utf8');
  assert.equal(manifest, readFileSync(`${root}/src/lib/windows/app.manifest`, 'utf8'));
  const body = manifest.replace(/<\?xml[^>]*\?>/, '').replace(/\s+/g, ' ').trim();
  assert.equal(
    body,
    '<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0"> <dependency> ' +
      '<dependentAssembly> <assemblyIdentity type="win32" name="Microsoft.Windows.Common-Controls" ' +
      'version="6.0.0.0" processorArchitecture="*" publicKeyToken="6595b64144ccf1df" language="*" ' +
      '/> </dependentAssembly> </dependency> </assembly>',
  );
});

test('icon 32512: nine 32-bit PNG images of the sizes packaging lists', () => {
  const groups = listing().filter((e) => e.type === '14');
  assert.deepEqual(groups.map((g) => g.name), ['32512']);
  const dir = resource(14, 32512);
  assert.deepEqual([dir.readUInt16LE(0), dir.readUInt16LE(2)], [0, 1]);
  const count = dir.readUInt16LE(4);
  const sizes = [];
  for (let i = 0; i < count; i++) {
    const e = 6 + i * 14;
    const size = dir[e] || 256;
    assert.equal(dir[e + 1] || 256, size);
    assert.equal(dir.readUInt16LE(e + 6), 32, 'bits per pixel');
    const png = resource(3, dir.readUInt16LE(e + 12));
    assert.deepEqual([...png.subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
    assert.equal(png.toString('latin1', 12, 16), 'IHDR');
    assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [size, size]);
    assert.deepEqual([png[24], png[25]], [8, 6], '8-bit RGBA');
    sizes.push(size);
  }
  assert.deepEqual(sizes, [16, 20, 24, 32, 40, 48, 64, 128, 256]);
});
