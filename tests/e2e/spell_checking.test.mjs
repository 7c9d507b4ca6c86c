// Spell checking in the web application's text fields: Spanish always, and the
// user's own language where a dictionary for it is installed. Seen through the
// engine: the suggestions it offers in the context menu of a word typed into the
// chat's text field, and the dictionaries it reports in use.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { useDesktop } from './support/fixture.mjs';
import { programMissing } from './support/program.mjs';

const SPELLING_ITEMS = ['spelling-guess', 'no-guesses-found', 'ignore-spelling', 'learn-spelling'];

describe('spell checking', { skip: programMissing() ?? false, timeout: 180000 }, () => {
  const ctx = useDesktop({ cleanEach: true });
  const primaryPage = () => `https://${ctx.hosts.primary}/`;

  async function startOnServer(env = {}) {
    const program = await ctx.start({ env: { ...ctx.profile(), ...env } });
    await program.waitForPageLoaded('main', primaryPage());
    return program;
  }

  // Where a word of the text field's value is drawn, in the window's coordinates:
  // measured with the field's own font from where its text starts.
  const wordCentre = (program, word) =>
    program.evalIn(
      'main',
      `const field = document.getElementById('text');
       const style = getComputedStyle(field);
       const pen = document.createElement('canvas').getContext('2d');
       pen.font = style.font;
       const box = field.getBoundingClientRect();
       const start = field.value.indexOf(${JSON.stringify(word)});
       const left = box.left + parseFloat(style.borderLeftWidth) + parseFloat(style.paddingLeft) - field.scrollLeft;
       const x = left + pen.measureText(field.value.slice(0, start)).width + pen.measureText(${JSON.stringify(word)}).width / 2;
       return { x: Math.round(x), y: Math.round(box.top + box.height / 2) };`,
    );

  // A right click on the word, as a user asks for suggestions; resolves with the
  // menu's items as the engine made them, then closes the menu.
  async function menuOn(program, word) {
    const at = await wordCentre(program, word);
    const since = program.mark();
    await ctx.desktop.x('xdotool', 'mousemove', '--window', await program.xWindow(), String(at.x), String(at.y),
      'click', '3');
    const menu = await program.waitForEvent((e) => e.member === 'EngineMenu' && e.label === 'main', {
      since,
      what: `the context menu on "${word}"`,
    });
    // The open menu holds the keyboard; Escape closes it and gives the window its focus back.
    const open = program.mark();
    await ctx.desktop.x('xdotool', 'key', 'Escape');
    await program.waitForWindowEvent('main', 'focus-in', { since: open });
    return JSON.parse(menu.value);
  }

  const spelling = (items) => items.filter((i) => SPELLING_ITEMS.includes(i.stock));

  test('a misspelt Spanish word typed in a text field gets Spanish suggestions, a right one none', async () => {
    const program = await startOnServer();
    await program.waitForWindow('main', (i) => i.visible && i.mapped && i.focused, { what: 'shown and focused' });
    // A chat opened: its text field has the keyboard.
    assert.equal(
      await program.evalIn('main', "document.querySelector('.contact').click(); return document.activeElement.id;"),
      'text',
    );
    const typed = 'hola cancion ';
    const arrived = program.evalIn(
      'main',
      `const field = document.getElementById('text');
       return await new Promise((resolve) => {
         const check = () => field.value === ${JSON.stringify(typed)} && resolve(field.value);
         field.addEventListener('input', check);
         check();
       });`,
    );
    await ctx.desktop.x('xdotool', 'type', typed);
    assert.equal(await arrived, typed);

    const wrong = spelling(await menuOn(program, 'cancion'));
    assert.ok(
      wrong.some((i) => i.stock === 'spelling-guess' && i.label === 'canción'),
      `no "canción" among ${JSON.stringify(wrong)}`,
    );
    assert.ok(wrong.some((i) => i.stock === 'ignore-spelling'), JSON.stringify(wrong));
    assert.deepEqual(spelling(await menuOn(program, 'hola')), []);
  });

  test("the user's own language joins Spanish where its dictionary is installed", async () => {
    const cases = [
      { lang: 'C.UTF-8', languages: ['es_ES'] },
      { lang: 'en_US.UTF-8', languages: ['es_ES', 'en_US'] },
      // A Spanish speaker's own variant is the Spanish one.
      { lang: 'es_MX.UTF-8', languages: ['es_MX'] },
      // No dictionary for Yoruba: Spanish alone, and the program runs as ever.
      { lang: 'yo_NG.UTF-8', languages: ['es_ES'] },
    ];
    for (const c of cases) {
      const program = await startOnServer({ LANG: c.lang });
      assert.deepEqual(await program.spellChecking(), { enabled: true, languages: c.languages }, c.lang);
      assert.equal(await program.stop(), 0, c.lang);
    }
  });
});
