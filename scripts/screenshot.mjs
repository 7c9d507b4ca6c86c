// The software centres' screenshot: the real program (a test-hook build) with the demo
// web application on a private test desktop, one chat open, its main window with the
// window manager's frame cut out of the screen.
//   node scripts/screenshot.mjs --bin build/qorva-messenger [--out FILE]
// (FILE: packaging/screenshots/main-window.png by default; the hosts are the build's
// defaults unless QORVA_PRIMARY_HOST and QORVA_SECONDARY_HOST say otherwise).
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';
import { startServers } from '../demo/servers.mjs';
import { startDesktop } from '../tests/e2e/support/desktop.mjs';
import { startProgram } from '../tests/e2e/support/program.mjs';

const REPO = path.dirname(path.dirname(fileURLToPath(import.meta.url)));
const { values } = parseArgs({ options: { bin: { type: 'string' }, out: { type: 'string' } } });
if (!values.bin) {
  process.stderr.write('screenshot: falta --bin RUTA del programa (una compilación con QORVA_TEST_HOOKS=ON)\n');
  process.exit(2);
}
process.env.QORVA_BIN = path.resolve(values.bin);
const primaryHost = process.env.QORVA_PRIMARY_HOST ?? 'app.qorva.example';
const secondaryHost = process.env.QORVA_SECONDARY_HOST ?? 'backup.qorva.example';
const out = path.resolve(values.out ?? path.join(REPO, 'packaging', 'screenshots', 'main-window.png'));

const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-screenshot-'));
let servers = null;
let desktop = null;
let program = null;
try {
  servers = await startServers({ primaryHost, secondaryHost, dir: path.join(tmp, 'servers') });
  desktop = await startDesktop({ tmp });
  program = await startProgram(desktop, servers);
  await program.waitForPageLoaded('main', `https://${primaryHost}/`);
  const info = await program.waitForShown('main');
  // A chat open, then two animation frames: the page has been painted as it is now.
  await program.evalIn(
    'main',
    `document.querySelector('#contacts button').click();
     await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
     return true;`,
  );
  // The pointer off the window; the location query is answered once the move is done.
  await desktop.x('xdotool', 'mousemove', '0', '0');
  await desktop.x('xdotool', 'getmouselocation');
  const f = await desktop.frameExtents(await program.xWindow());
  desktop.screenshot(out, {
    x: info.x,
    y: info.y,
    width: info.width + f.left + f.right,
    height: info.height + f.top + f.bottom,
  });
  process.stdout.write(`${path.relative(process.cwd(), out)}\n`);
} finally {
  await program?.stop().catch(() => program.kill());
  await desktop?.stop();
  await servers?.close();
  fs.rmSync(tmp, { recursive: true, force: true });
}
