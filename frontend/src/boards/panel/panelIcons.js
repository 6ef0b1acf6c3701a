// The board panel's own pictures, as element builders: the board icon of a row and the row's menu button.
import { el } from '../../kit/domKit.js';

const line = (size, width) => ({
  width: size,
  height: size,
  viewBox: '0 0 24 24',
  fill: 'none',
  stroke: 'currentColor',
  'stroke-width': width,
  'stroke-linecap': 'round',
  'stroke-linejoin': 'round',
  'aria-hidden': 'true',
});

/** Four rounded panes: a square top left, a short one top right, a tall one below it, a square bottom left. */
export function boardIcon() {
  return el('svg', line(15, 1.7), [
    el('rect', { x: 3, y: 3, width: 8, height: 8, rx: 1.5 }),
    el('rect', { x: 13, y: 3, width: 8, height: 5, rx: 1.5 }),
    el('rect', { x: 13, y: 10, width: 8, height: 11, rx: 1.5 }),
    el('rect', { x: 3, y: 13, width: 8, height: 8, rx: 1.5 }),
  ]);
}

export function moreIcon() {
  return el(
    'svg',
    { width: 15, height: 15, viewBox: '0 0 24 24', fill: 'currentColor', 'aria-hidden': 'true' },
    [5, 12, 19].map((cy) => el('circle', { cx: 12, cy, r: 1.8 })),
  );
}
