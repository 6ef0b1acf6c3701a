// The board panel's own pictures, as element builders: the board icon of a row and the row's menu button.
import { el } from '../../kit/domKit.js';
import { lineIcon, rect } from '../../kit/icons.js';

/** Four rounded panes: a square top left, a short one top right, a tall one below it, a square bottom left. */
export const boardIcon = lineIcon(
  [rect(3, 3, 8, 8, 1.5), rect(13, 3, 8, 5, 1.5), rect(13, 10, 8, 11, 1.5), rect(3, 13, 8, 8, 1.5)],
  { size: 15, strokeWidth: 1.7 },
);

export function moreIcon() {
  return el(
    'svg',
    { width: 15, height: 15, viewBox: '0 0 24 24', fill: 'currentColor', 'aria-hidden': 'true' },
    [5, 12, 19].map((cy) => el('circle', { cx: 12, cy, r: 1.8 })),
  );
}
