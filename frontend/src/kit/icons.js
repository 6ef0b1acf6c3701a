// Every icon of the pages, as element builders: each call answers a new <svg> element.
import { buildElement } from './domKit.js';

// Line icons: drawn on a 24-unit grid in the text colour, round caps and joins, no fill; 14 px with 2-unit
// strokes unless a caller asks for another size.
const lineFrame = (size, strokeWidth) => ({
  width: size,
  height: size,
  viewBox: '0 0 24 24',
  fill: 'none',
  stroke: 'currentColor',
  'stroke-width': strokeWidth,
  'stroke-linecap': 'round',
  'stroke-linejoin': 'round',
});

/** Shapes of an icon: [tag, attributes] pairs. */
export const path = (d) => ['path', { d }];
export const rect = (x, y, width, height, rx = 2) => ['rect', { x, y, width, height, rx }];

function svgBuilder(frame, shapes) {
  return () =>
    buildElement(
      'svg',
      { ...frame, 'aria-hidden': 'true' },
      shapes.map(([tag, attributes]) => buildElement(tag, attributes)),
    );
}

/** A builder of a line icon made of shapes; every call answers a new <svg>. */
export function lineIcon(shapes, { size = 14, strokeWidth = 2 } = {}) {
  return svgBuilder(lineFrame(size, strokeWidth), shapes);
}

const LINE = lineFrame(14, 2);

const MENU_SHAPES = {
  window: [path('M14 4h6v6'), path('M20 4l-9 9'), path('M19 14v5a1 1 0 0 1-1 1H5a1 1 0 0 1-1-1V6a1 1 0 0 1 1-1h5')],
  desktop: [rect(2, 3, 20, 14), path('M8 21h8'), path('M12 17v4')],
  overwrite: [path('M12 19V5'), path('M5 12l7-7 7 7')],
  rename: [path('M12 20h9'), path('M16.5 3.5a2.1 2.1 0 0 1 3 3L7 19l-4 1 1-4z')],
  trash: [path('M3 6h18'), path('M8 6V4h8v2'), path('M19 6l-1 14H6L5 6')],
  close: [path('M18 6L6 18'), path('M6 6l12 12')],
};

/** The menus' line icons by name; a menu item's `icon` is one of these builders. */
export const MENU_ICONS = Object.freeze(
  Object.fromEntries(Object.entries(MENU_SHAPES).map(([name, shapes]) => [name, svgBuilder(LINE, shapes)])),
);

// The window buttons' glyphs: 10 px, hairline strokes.
const WINDOW_FRAME = Object.freeze({ width: 10, height: 10, viewBox: '0 0 10 10' });
const hairline = { fill: 'none', stroke: 'currentColor', 'stroke-width': 0.9 };
const WINDOW_SHAPES = {
  minimize: [['rect', { x: 0, y: 4.6, width: 10, height: 0.9, fill: 'currentColor' }]],
  maximize: [['rect', { x: 0.7, y: 0.7, width: 8.6, height: 8.6, ...hairline }]],
  restore: [
    ['path', { d: 'M0.7 7.6V0.7H7.6', ...hairline, 'stroke-linejoin': 'round' }],
    ['rect', { x: 2.4, y: 2.4, width: 6.9, height: 6.9, ...hairline, 'stroke-linejoin': 'round' }],
  ],
  close: [['path', { d: 'M0.7 0.7L9.3 9.3M9.3 0.7L0.7 9.3', ...hairline, 'stroke-width': 0.95 }]],
};

export const WINDOW_ICONS = Object.freeze(
  Object.fromEntries(
    Object.entries(WINDOW_SHAPES).map(([name, shapes]) => [name, svgBuilder(WINDOW_FRAME, shapes)]),
  ),
);

export function windowIcon(name) {
  return WINDOW_ICONS[name]();
}

// The select control's chevron and check mark.
export const chevronIcon = lineIcon([path('M6 9l6 6 6-6')], { size: 12 });
export const checkIcon = lineIcon([path('M20 6L9 17l-5-5')], { size: 13, strokeWidth: 2.4 });

/** Whatever a caller gave as an icon (a builder, an element, nothing) as a node to append, or null. */
export function iconNode(icon) {
  if (typeof icon === 'function') return icon();
  if (icon && typeof icon === 'object' && typeof icon.nodeType === 'number') return icon.cloneNode(true);
  return null;
}
