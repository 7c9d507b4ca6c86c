// The real pointer on the test desktop, aimed at things in a window's page: page
// coordinates become screen coordinates through the window's place and frame.
const js = (value) => JSON.stringify(value);

// Screen point of the viewport point (x, y) of the page of `label`. `xWindow`: the
// main window's X window, for when the program has other windows as well.
export async function screenPoint(desktop, program, label, { x, y }, { xWindow } = {}) {
  const [info, frame] = await Promise.all([program.windowInfo(label), frameOf(desktop, program, label, xWindow)]);
  return { x: Math.round(info.x + frame.left + x), y: Math.round(info.y + frame.top + y) };
}

async function frameOf(desktop, program, label, xWindow) {
  // Only decorated windows have a frame; the main window is the one the tests aim at.
  if (label !== 'main') return { left: 0, top: 0 };
  return desktop.frameExtents(xWindow ?? (await program.xWindow()));
}

// The viewport box of the element that `selector` finds, scrolled into view first.
export function boxOf(program, selector, label = 'main') {
  return program.evalIn(
    label,
    `const el = document.querySelector(${js(selector)});
     if (!el) throw new Error('no element ' + ${js(selector)});
     el.scrollIntoView({ block: 'center' });
     const r = el.getBoundingClientRect();
     return { x: r.left, y: r.top, width: r.width, height: r.height };`,
  );
}

export const centre = (box) => ({ x: box.x + box.width / 2, y: box.y + box.height / 2 });

// Moves the pointer onto the element's centre as a user would and waits until the
// page sees it there (a `:hover` that holds, or the mouseover that makes it hold).
// `find` is a script expression for the element, for elements a selector cannot
// reach (inside a shadow root, say).
export async function pointAt(desktop, program, selector, { label = 'main', find, xWindow } = {}) {
  const element = find ?? `document.querySelector(${js(selector)})`;
  const box = await program.evalIn(
    label,
    `const el = ${element};
     if (!el) throw new Error('no element ' + ${js(selector ?? find)});
     el.scrollIntoView({ block: 'center' });
     const r = el.getBoundingClientRect();
     return { x: r.left, y: r.top, width: r.width, height: r.height };`,
  );
  const at = await screenPoint(desktop, program, label, centre(box), { xWindow });
  // Either the pointer is already there when this runs, or it arrives later.
  const over = program.evalIn(
    label,
    `const el = ${element};
     if (!el.matches(':hover')) await new Promise((r) => el.addEventListener('mouseover', r, { once: true }));
     return true;`,
  );
  await desktop.x('xdotool', 'mousemove', '--sync', String(at.x), String(at.y));
  await over;
  return at;
}

// pointAt, then a press and release of `button` (1 main, 2 middle, 3 secondary).
export async function clickAt(desktop, program, selector, { button = 1, ...options } = {}) {
  const at = await pointAt(desktop, program, selector, options);
  await desktop.x('xdotool', 'click', String(button));
  return at;
}
