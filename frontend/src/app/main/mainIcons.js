// The main window's own pictures, as element builders: the brand mark, the top bar's buttons and the
// new-tile menu's items. Line icons in the text colour, round caps and joins, no fill.
import { el } from '../../kit/domKit.js';
import { lineIcon, path } from '../../kit/icons.js';

const squares = [
  ['rect', { x: 3, y: 3, width: 7, height: 7, rx: 1.5 }],
  ['rect', { x: 14, y: 3, width: 7, height: 7, rx: 1.5 }],
  ['rect', { x: 3, y: 14, width: 7, height: 7, rx: 1.5 }],
  ['rect', { x: 14, y: 14, width: 7, height: 7, rx: 1.5 }],
];

export const brandMark = () =>
  el(
    'svg',
    { width: 18, height: 18, viewBox: '0 0 24 24', fill: 'none', stroke: '#2f6fed', 'stroke-width': 2, 'aria-hidden': 'true' },
    squares.map(([tag, attributes]) => el(tag, attributes)),
  );

export const plusIcon = lineIcon([path('M12 5v14M5 12h14')], { size: 13, strokeWidth: 2.2 });
export const bookmarkIcon = lineIcon([path('M6 3h12a1 1 0 0 1 1 1v17l-7-4.5L5 21V4a1 1 0 0 1 1-1z')], {
  size: 13,
  strokeWidth: 1.8,
});
export const folderIcon = lineIcon([path('M3 7a2 2 0 0 1 2-2h4l2 2h8a2 2 0 0 1 2 2v8a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2V7z')]);
export const gridIcon = lineIcon(squares);
export const starIcon = lineIcon([path('M12 2l2.6 7.4L22 12l-7.4 2.6L12 22l-2.6-7.4L2 12l7.4-2.6z')]);
