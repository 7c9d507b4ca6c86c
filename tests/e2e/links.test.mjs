// Links to other sites go to the user's default handler for their scheme, exactly
// as given and without a shell; anything but web and mail links is refused.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';
import { useDesktop } from './support/fixture.mjs';
import { programMissing } from './support/program.mjs';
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

  const open = (program, url) =>
    program.evalIn('main', `return await window.__QV_SHELL__.commands.invoke("qv_open_external", ${JSON.stringify({ url })});`);

  test('web and mail links reach the default handler byte for byte, through no shell', async () => {
    const { program, handler } = await ready();
    const pwned = path.join(ctx.tmp, 'pwned');
    const cases = [
      `https://example.com/a?b=1&c=$(touch ${pwned});'x'`,
      `http://example.com/"\`touch ${pwned}\`"|x>y<z\\n%20 *`,
      'mailto:ana@example.com',
      'HTTPS://EXAMPLE.COM/',
      'MailTo:luis@example.com?subject=Hola%20y%20adi%C3%B3s',
      'http://',
    ];
    for (const [i, url] of cases.entries()) {
      assert.equal(await open(program, url), null, url);
      assert.deepEqual(await handler.waitForLaunch(i), [url]);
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
});
