// Links to other sites go to the user's default handler for their scheme, what the
// URL syntax does not allow percent-encoded, and without a shell; anything but web
// and mail links is refused.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';
import { useDesktop } from './support/fixture.mjs';
import { programMissing } from './support/program.mjs';
import { centre, clickAt, screenPoint } from './support/pointer.mjs';
import { installUrlHandler } from './support/url-handler.mjs';

const REFUSED = 'Enlace no permitido';

describe('external links', { skip: programMissing() ?? false, timeout: 120000 }, () => {
  const ctx = useDesktop();
  let started;
  const ready = () =>
    (started ??= (async () => {
      const profile = ctx.profile();
      const handler = installUrlHandler({
        dataHome: profile.XDG_DATA_HOME,
        configHome: profile.XDG_CONFIG_HOME,
        dir: path.join(ctx.tmp, 'links'),
      });
      const program = await ctx.start({ env: profile });
      await program.waitForPageLoaded('main', `https://${ctx.hosts.primary}/`);
      return { program, handler };
    })());

  async function go(program, url) {
    const since = program.mark();
    await program.evalIn('main', `location.href = ${JSON.stringify(url)}; return true;`);
    await program.waitForPageLoaded('main', url, { since });
  }

  const open = (program, url) =>
    program.evalIn('main', `return await window.__QV_SHELL__.commands.invoke("qv_open_external", ${JSON.stringify({ url })});`);

  test('web and mail links reach the default handler encoded, through no shell', async () => {
    const { program, handler } = await ready();
    const pwned = path.join(ctx.tmp, 'pwned');
    const cases = [
      [`https://example.com/a?b=1&c=$(touch ${pwned});'x'`, `https://example.com/a?b=1&c=$(touch%20${pwned});'x'`],
      [
        `http://example.com/"\`touch ${pwned}\`"|x>y<z\\n%20 *#a{b}`,
        `http://example.com/%22%60touch%20${pwned}%60%22%7Cx%3Ey%3Cz%5Cn%20%20*#a%7Bb%7D`,
      ],
      ['mailto:ana@example.com', 'mailto:ana@example.com'],
      ['HTTPS://EXAMPLE.COM/', 'HTTPS://EXAMPLE.COM/'],
      ['MailTo:luis@example.com?subject=Hola y adiós', 'MailTo:luis@example.com?subject=Hola%20y%20adi%C3%B3s'],
      ['http://', 'http://'],
    ];
    for (const [i, [url, handed]] of cases.entries()) {
      assert.equal(await open(program, url), null, url);
      assert.deepEqual(await handler.waitForLaunch(i), [handed]);
    }
    assert.equal(handler.launches().length, cases.length);
    assert.equal(fs.existsSync(pwned), false, 'a shell ran the link');
  });

  test('other links are refused and open nothing', async () => {
    const { program, handler } = await ready();
    const before = handler.launches().length;
    const refused = [
      'javascript:alert(1)',
      'file:///etc/passwd',
      'ftp://x',
      'tel:1',
      '//example.com',
      ' https://x',
      'example.com/a',
      'https:/x',
      'mailto',
      'https\u200b://x',
      '',
      // The handler would get what the check did not see: a link cut at the NUL, or
      // one with a line or control character in it.
      'https://exa\u0000mple.org/',
      'https://example.org/\u0000',
      'https://exa\u0001mple.org/',
      'https://example.org/\n',
      'https://example.org/\r\nX: y',
      'https://example.org/\t',
      'https://example.org/\u001f',
      'https://example.org/\u007f',
      'https://example.org/\u0085',
      'mailto:ana@example.com\u000b',
    ];
    for (const url of refused) {
      await assert.rejects(open(program, url), { message: REFUSED }, JSON.stringify(url));
    }
    // The next link opened is the next one recorded: none of the refused came through.
    const sentinel = 'https://example.com/despues';
    assert.equal(await open(program, sentinel), null);
    assert.deepEqual(await handler.waitForLaunch(before), [sentinel]);
    assert.equal(handler.launches().length, before + 1);
  });

  // The other site's own window openings (two links with target="_blank" that no
  // document listener sees, two window.open under another name), for web and mail.
  const OPENINGS = ['open-blank', 'open-blank-mail', 'open-window', 'open-window-mail'];

  test('window openings of pages the rules refuse reach no browser or mail program', async () => {
    const { program, handler } = await ready();
    const { primary } = ctx.hosts;
    const before = handler.launches().length;

    // Another site as the main window's page, one click on each.
    await go(program, `https://${primary}:8443/`);
    for (const id of OPENINGS) await clickAt(ctx.desktop, program, `#${id}`);

    // The same site framed in a page of the web application.
    await go(program, `https://${primary}/framed`);
    const { frame, boxes } = await program.evalIn(
      'main',
      `if (!window.__frameOpens) {
         await new Promise((resolve) => {
           const seen = () => {
             if (!window.__frameOpens) return;
             window.removeEventListener('message', seen);
             resolve();
           };
           window.addEventListener('message', seen);
         });
       }
       const f = document.getElementById('other');
       const r = f.getBoundingClientRect();
       return { frame: { x: r.left + f.clientLeft, y: r.top + f.clientTop }, boxes: window.__frameOpens };`,
    );
    for (const id of OPENINGS) {
      const b = boxes[id];
      const at = await screenPoint(ctx.desktop, program, 'main', centre({ ...b, x: frame.x + b.x, y: frame.y + b.y }));
      await ctx.desktop.x('xdotool', 'mousemove', '--sync', String(at.x), String(at.y));
      await ctx.desktop.x('xdotool', 'click', '1');
    }

    // The web application's own opening, past the bridge as those were, is the next
    // launch and the only one.
    await go(program, `https://${primary}/`);
    const own = 'https://example.org/desde-la-aplicacion';
    await program.evalIn(
      'main',
      `document.body.insertAdjacentHTML('afterbegin', '<a id="own-opening" href="${own}" target="_blank">enlace</a>');
       window.addEventListener('click', (e) => { if (e.target.closest('#own-opening')) e.stopPropagation(); }, true);
       return true;`,
    );
    await clickAt(ctx.desktop, program, '#own-opening');
    assert.deepEqual(await handler.waitForLaunch(before), [own]);
    assert.deepEqual(handler.launches().slice(before), [[own]]);
    assert.deepEqual(await program.windows(), ['main']);
  });
});
