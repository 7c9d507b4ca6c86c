// The demo: the program against the demo web application on loopback servers,
// with folders of its own under .demo/ (never the user's profile or autostart).
//   node demo/run.mjs --bin build-demo/qorva-messenger [--minimized] [--dir FOLDER]
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';
import { startServers } from './servers.mjs';
import { startDesktop } from '../tests/e2e/support/desktop.mjs';
import { startProgram } from '../tests/e2e/support/program.mjs';
import { endLeader, exitOf, spawnTracked } from '../tests/e2e/support/procs.mjs';

const REPO = path.dirname(path.dirname(fileURLToPath(import.meta.url)));

const { values } = parseArgs({
  options: {
    bin: { type: 'string' },
    primary: { type: 'string' },
    secondary: { type: 'string' },
    minimized: { type: 'boolean', default: false },
    dir: { type: 'string' },
  },
});
const DEMO = path.resolve(values.dir ?? path.join(REPO, '.demo'));

function fail(text) {
  process.stderr.write(`demo: ${text}\n`);
  process.exit(2);
}

if (!values.bin) fail('falta --bin RUTA del programa (por ejemplo build-demo/qorva-messenger)');
const bin = path.resolve(values.bin);
if (!fs.existsSync(bin)) fail(`no existe el programa ${bin}`);

// The hosts the binary was built with: its build folder's CMake cache knows them.
function cachedHost(name) {
  try {
    const cache = fs.readFileSync(path.join(path.dirname(bin), 'CMakeCache.txt'), 'utf8');
    return new RegExp(`^${name}:[A-Z]+=(.*)$`, 'm').exec(cache)?.[1]?.trim() || undefined;
  } catch {
    return undefined;
  }
}
const primaryHost =
  values.primary ?? process.env.QORVA_PRIMARY_HOST ?? cachedHost('QORVA_PRIMARY_HOST') ?? 'app.qorva.example';
const secondaryHost =
  values.secondary ?? process.env.QORVA_SECONDARY_HOST ?? cachedHost('QORVA_SECONDARY_HOST') ?? 'backup.qorva.example';
process.env.QORVA_BIN = bin;
process.env.QORVA_PRIMARY_HOST = primaryHost;
process.env.QORVA_SECONDARY_HOST = secondaryHost;

const say = (text) => process.stdout.write(`${text}\n`);
const args = values.minimized ? ['--minimized'] : [];

let servers = null;
let desktop = null;
let child = null;
let ending = false;

async function end(code) {
  if (ending) return;
  ending = true;
  if (child) await endLeader(child, 10000);
  await desktop?.stop();
  await servers?.close();
  process.exit(code);
}
for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP']) {
  process.on(signal, () => {
    say('\nCerrando la demostración…');
    end(0);
  });
}

async function main() {
  fs.mkdirSync(DEMO, { recursive: true });
  servers = await startServers({ primaryHost, secondaryHost, dir: path.join(DEMO, 'servers') });
  say(`Servidores de demostración: https://${primaryHost}/ y https://${secondaryHost}/`);
  say(`(solo a través del proxy de pruebas ${servers.proxyUrl})`);

  if (process.env.DISPLAY) {
    const dirs = {
      XDG_DATA_HOME: path.join(DEMO, 'data'),
      XDG_CONFIG_HOME: path.join(DEMO, 'config'),
      XDG_CACHE_HOME: path.join(DEMO, 'cache'),
      XDG_RUNTIME_DIR: path.join(DEMO, 'runtime'),
    };
    for (const d of Object.values(dirs)) fs.mkdirSync(d, { recursive: true });
    fs.chmodSync(dirs.XDG_RUNTIME_DIR, 0o700);
    const env = {
      ...process.env,
      ...dirs,
      QORVA_TEST_PROXY: servers.proxyUrl,
      QORVA_TEST_CERT: servers.certPath,
    };
    // The session bus is found through the user's runtime folder when its address
    // is not given; the program's runtime folder is another one.
    const userBus = process.env.XDG_RUNTIME_DIR && path.join(process.env.XDG_RUNTIME_DIR, 'bus');
    if (!env.DBUS_SESSION_BUS_ADDRESS && userBus && fs.existsSync(userBus)) {
      env.DBUS_SESSION_BUS_ADDRESS = `unix:path=${userBus}`;
    }
    child = spawnTracked('qorva-messenger', bin, args, { env, stdio: ['ignore', 'inherit', 'pipe'] });
    child.stderr.pipe(process.stderr);
    say(`Qorva Messenger (proceso ${child.pid}) en la pantalla ${process.env.DISPLAY}. Pulsa Ctrl-C para terminar.`);
  } else {
    fs.rmSync(path.join(DEMO, 'desktop'), { recursive: true, force: true });
    desktop = await startDesktop({ tmp: DEMO });
    say(`Sin pantalla: escritorio de pruebas propio en ${desktop.display}.`);
    const program = await startProgram(desktop, servers, { args });
    child = program.child;
    child.stderr.pipe(process.stderr);
    const url = await program.waitForPageLoaded('main', (u) => u.startsWith('https://'), { ms: 60000 });
    // Two animation frames: the loaded page has been painted.
    await program.evalIn('main', 'await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))); return true;');
    const shot = desktop.screenshot(path.join(DEMO, 'screenshot.png'));
    say(`Qorva Messenger (proceso ${child.pid}): página cargada ${url}`);
    say(`Captura de pantalla: ${path.relative(process.cwd(), shot)}`);
    say('Pulsa Ctrl-C para terminar.');
  }

  const { code, signal } = await exitOf(child);
  if (!ending) {
    say(`Qorva Messenger terminó (${signal ? `señal ${signal}` : `código ${code}`}).`);
    await end(code ?? 1);
  }
}

main().catch(async (error) => {
  process.stderr.write(`demo: ${error.message}\n`);
  await end(1);
});

