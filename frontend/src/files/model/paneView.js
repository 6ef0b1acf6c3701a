// Sort, grouping and view of a pane: which state a load starts from, how the user's choices change it, and
// what is remembered for a folder.

export const VIEW_MODE_NAMES = Object.freeze({ large: '大图标', small: '小图标', list: '列表', details: '详细信息' });
export const VIEW_MODE_ORDER = Object.freeze(['large', 'small', 'list', 'details']);

/**
 * The view state a load starts from. `defaults` is the folders' default state, `remembered` the state kept
 * for this folder (or the defaults when there is none).
 */
export function viewStateForLoad(kind, path, defaults, remembered) {
  if (kind === 'fence' || kind === 'blank') return { ...defaults, sortKey: 'name', sortAsc: true, groupKey: 'none' };
  if (kind === 'smart') return { ...defaults, sortKey: 'modified', sortAsc: false, groupKey: 'none' };
  if (!path) return { ...defaults };
  return { ...remembered };
}

/** A new sort key starts ascending for names and descending for the others. */
export function initialSortAsc(key) {
  return key === 'name';
}

/** The column header's choice: the same key turns the direction, another key starts in its own direction. */
export function toggleSort(sortKey, sortAsc, key) {
  if (key === sortKey) return { sortKey, sortAsc: !sortAsc };
  return { sortKey: key, sortAsc: initialSortAsc(key) };
}

/** The menus' choice of a key: only another key changes anything. */
export function chooseSort(sortKey, sortAsc, key) {
  if (key === sortKey) return { sortKey, sortAsc };
  return { sortKey: key, sortAsc: initialSortAsc(key) };
}

/**
 * What is stored for a folder. While the tile forces a view, the folder keeps the view mode it already had,
 * so a forced view never overwrites a folder's own.
 */
export function viewStateToRemember(pane, rememberedViewMode, fixed) {
  return {
    sortKey: pane.sortKey,
    sortAsc: pane.sortAsc,
    groupKey: pane.groupKey,
    groupAsc: pane.groupAsc,
    viewMode: fixed ? rememberedViewMode || 'details' : pane.viewMode,
  };
}
