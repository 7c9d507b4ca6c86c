// A recording default handler for web and mail links: a desktop entry that the
// user's mimeapps.list makes the default for http, https and mailto, whose
// command appends every argument it gets to a log, byte for byte.
import fs from 'node:fs';
import path from 'node:path';
import { whenFileSays } from './desktop.mjs';

const ENTRY = 'qv-test-url-handler.desktop';
const SCHEMES = ['http', 'https', 'mailto'];

// Quotes an argument of an Exec line (Desktop Entry rules).
function execQuote(arg) {
  return `"${arg.replace(/(["`$\\])/g, '\\$1')}"`;
}

// Installs the handler into the data and config folders that the program will use
// (`dataHome`, `configHome`); the recorder and its log live in `dir`.
export function installUrlHandler({ dataHome, configHome, dir }) {
  fs.mkdirSync(dir, { recursive: true });
  const log = path.join(dir, 'opened.log');
  fs.writeFileSync(log, '');
  // printf writes each argument unchanged; each launch is "<argc>\0<arg>\0...".
  // Its environment goes to another log, each one ended by an empty entry.
  const recorder = path.join(dir, 'record-url');
  const envLog = path.join(dir, 'environments.log');
  fs.writeFileSync(envLog, '');
  const sh = (p) => `'${p.replace(/'/g, `'\\''`)}'`;
  fs.writeFileSync(
    recorder,
    `#!/bin/sh\nenv -0 >> ${sh(envLog)}\nprintf '\\0' >> ${sh(envLog)}\nprintf '%s\\0' "$#" "$@" >> ${sh(log)}\n`,
    { mode: 0o755 },
  );

  const apps = path.join(dataHome, 'applications');
  fs.mkdirSync(apps, { recursive: true });
  fs.writeFileSync(
    path.join(apps, ENTRY),
    [
      '[Desktop Entry]',
      'Type=Application',
      'Name=Registro de enlaces',
      `Exec=${execQuote(recorder)} %u`,
      'NoDisplay=true',
      `MimeType=${SCHEMES.map((s) => `x-scheme-handler/${s}`).join(';')};`,
      '',
    ].join('\n'),
  );
  fs.mkdirSync(configHome, { recursive: true });
  const defaults = SCHEMES.map((s) => `x-scheme-handler/${s}=${ENTRY}`).join('\n');
  fs.writeFileSync(
    path.join(configHome, 'mimeapps.list'),
    `[Default Applications]\n${defaults}\n\n[Added Associations]\n${defaults.replace(/\.desktop$/gm, '.desktop;')}\n`,
  );

  // Every complete launch so far, each as the list of its arguments.
  const launches = () => {
    // The last part follows the last NUL: empty once a record is complete.
    const parts = fs.readFileSync(log).toString('utf8').split('\0');
    const out = [];
    for (let i = 0; i < parts.length - 1; ) {
      const argc = Number(parts[i]);
      if (i + 1 + argc > parts.length - 1) break;
      out.push(parts.slice(i + 1, i + 1 + argc));
      i += 1 + argc;
    }
    return out;
  };

  // The environment of every complete launch, as objects.
  const environments = () => {
    const out = [];
    let current = {};
    for (const entry of fs.readFileSync(envLog).toString('utf8').split('\0').slice(0, -1)) {
      if (entry === '') {
        out.push(current);
        current = {};
        continue;
      }
      const eq = entry.indexOf('=');
      current[entry.slice(0, eq)] = entry.slice(eq + 1);
    }
    return out;
  };

  return {
    log,
    launches,
    environments,
    // Resolves with the arguments of launch number `index` (0-based) once it is recorded.
    waitForLaunch(index, ms = 20000) {
      return whenFileSays(log, () => launches()[index], ms, `waiting for link launch #${index + 1}`);
    },
  };
}
