// The pane's own line icons (navigation, tools, tabs and the four views), as element builders: each call
// answers a new <svg>. The kinds of files are pictures of the style sheet ("kind-" classes), not these.
import { lineIcon, path, rect as kitRect } from '../../kit/icons.js';

const rect = (x, y, width, height, rx = 1.5) => kitRect(x, y, width, height, rx);
const builder = (shapes, size = 16) => lineIcon(shapes, { size });

export const PANE_ICONS = Object.freeze({
  back: builder([path('M15 18l-6-6 6-6')]),
  forward: builder([path('M9 6l6 6-6 6')]),
  up: builder([path('M12 19V5'), path('M5 12l7-7 7 7')]),
  refresh: builder([path('M20 11a8 8 0 1 0-2.3 5.7'), path('M20 4v7h-7')]),
  edit: builder([path('M12 20h9'), path('M16.5 3.5a2.1 2.1 0 0 1 3 3L7 19l-4 1 1-4z')]),
  add: builder([path('M12 5v14'), path('M5 12h14')]),
  search: builder([['circle', { cx: 11, cy: 11, r: 6.5 }], path('M20 20l-4.2-4.2')], 13),
  close: builder([path('M18 6L6 18'), path('M6 6l12 12')], 12),
  tabAdd: builder([path('M12 5v14'), path('M5 12h14')], 14),
});

/** One icon per view mode, for the view button and its menu. */
export const VIEW_MODE_ICONS = Object.freeze({
  large: builder([rect(3, 3, 8, 8), rect(13, 3, 8, 8), rect(3, 13, 8, 8), rect(13, 13, 8, 8)]),
  small: builder([
    rect(3, 4, 4, 4, 1),
    path('M10 6h3'),
    rect(14, 4, 4, 4, 1),
    path('M21 6h0'),
    rect(3, 14, 4, 4, 1),
    path('M10 16h3'),
    rect(14, 14, 4, 4, 1),
    path('M21 16h0'),
  ]),
  list: builder([path('M4 6h.01'), path('M8 6h12'), path('M4 12h.01'), path('M8 12h12'), path('M4 18h.01'), path('M8 18h12')]),
  details: builder([rect(3, 4, 18, 16, 2), path('M3 9h18'), path('M3 14.5h18'), path('M14 9v11')]),
});
