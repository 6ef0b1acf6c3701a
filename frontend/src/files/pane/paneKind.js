// What a pane shows: a folder, the results of a smart rule, the items of a fence, or nothing yet (a blank
// tile), and the titles the user gave it. A plain value; each function answers the next one.

export const BLANK_TITLE = '新建格子';
export const FENCE_TITLE = '桌面网格';
export const SMART_TITLE = '智能格';

/**
 * @typedef {object} PaneKind
 * @property {object|null} smartRule
 * @property {string} smartTitle
 * @property {string[]|null} fenceItems
 * @property {string} fenceTitle
 * @property {boolean} blank
 * @property {string} blankTitle
 * @property {string|null} userTitle
 */

/** A folder pane. */
export function folderKind() {
  return { smartRule: null, smartTitle: '', fenceItems: null, fenceTitle: '', blank: false, blankTitle: BLANK_TITLE, userTitle: null };
}

export function smartKind(kind, rule, title) {
  return { ...kind, smartRule: rule ?? {}, smartTitle: title || SMART_TITLE };
}

export function fenceKind(kind, items, title) {
  return { ...withFenceItems(kind, items), fenceTitle: title || FENCE_TITLE };
}

export function withFenceItems(kind, items) {
  return { ...kind, fenceItems: Array.isArray(items) ? items.slice() : [] };
}

export function blankKind(kind, title = BLANK_TITLE) {
  return { ...kind, blank: true, blankTitle: title || BLANK_TITLE };
}

/** The user's title; an empty one goes back to the kind's own title. */
export function titledKind(kind, title) {
  const text = String(title ?? '').trim();
  const next = { ...kind, userTitle: text || null };
  if (kind.blank) next.blankTitle = text || BLANK_TITLE;
  else if (kind.fenceItems !== null) next.fenceTitle = text || FENCE_TITLE;
  else if (kind.smartRule !== null) next.smartTitle = text || SMART_TITLE;
  return next;
}

/** 'blank', 'fence', 'smart' or 'folder', in that order of precedence. */
export function kindName(kind) {
  if (kind.blank) return 'blank';
  if (kind.fenceItems !== null) return 'fence';
  if (kind.smartRule !== null) return 'smart';
  return 'folder';
}
