// Line icons of the pane's file menus, drawn like the kit's menu icons: 14 px on a 24-unit grid.
import { MENU_ICONS, lineIcon, path, rect } from '../../kit/icons.js';

const SHAPES = {
  open: [path('M5 12h14'), path('M13 6l6 6-6 6')],
  copy: [rect(9, 9, 11, 11), path('M5 15H4a1 1 0 0 1-1-1V4a1 1 0 0 1 1-1h10a1 1 0 0 1 1 1v1')],
  cut: [
    ['circle', { cx: 6, cy: 6, r: 3 }],
    ['circle', { cx: 6, cy: 18, r: 3 }],
    path('M20 4L8.1 15.9'),
    path('M14.5 14.5L20 20'),
    path('M8.1 8.1L12 12'),
  ],
  paste: [rect(8, 2, 8, 4, 1), path('M16 4h2a2 2 0 0 1 2 2v14a2 2 0 0 1-2 2H6a2 2 0 0 1-2-2V6a2 2 0 0 1 2-2h2')],
  newFolder: [path('M3 7a2 2 0 0 1 2-2h4l2 2h8a2 2 0 0 1 2 2v9a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z'), path('M12 11v6'), path('M9 14h6')],
  newFile: [path('M14 3H6a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h12a2 2 0 0 0 2-2V9z'), path('M14 3v6h6'), path('M12 12v6'), path('M9 15h6')],
  undo: [path('M9 14L4 9l5-5'), path('M4 9h11a5 5 0 0 1 0 10h-3')],
  redo: [path('M15 14l5-5-5-5'), path('M20 9H9a5 5 0 0 0 0 10h3')],
  refresh: [path('M21 12a9 9 0 1 1-3-6.7'), path('M21 4v5h-5')],
  terminal: [rect(3, 4, 18, 16), path('M7 9l3 3-3 3'), path('M13 15h4')],
  properties: [['circle', { cx: 12, cy: 12, r: 9 }], path('M12 11v5'), path('M12 8h.01')],
  permanent: [path('M3 6h18'), path('M8 6V4h8v2'), path('M19 6l-1 14H6L5 6'), path('M10 11l4 4'), path('M14 11l-4 4')],
};


/** The file menus' icons by name; the kit's rename and trash icons join them. */
export const ACTION_ICONS = Object.freeze({
  ...Object.fromEntries(Object.entries(SHAPES).map(([name, shapes]) => [name, lineIcon(shapes)])),
  rename: MENU_ICONS.rename,
  trash: MENU_ICONS.trash,
});
