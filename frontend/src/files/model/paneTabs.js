// A folder pane's tabs and their histories, as plain values changed by pure functions. Each function answers
// the new state, or null when the request changes nothing; `load` tells whether the pane must load the
// current tab afterwards.

export const MAX_TAB_PATHS = 64;

/** @typedef {{path: string, history: string[], historyIndex: number}} TabRecord */

export function newTabRecord(path) {
  const p = String(path ?? '');
  return { path: p, history: [p], historyIndex: 0 };
}

function clampIndex(index, count) {
  const n = Number(index);
  if (!Number.isFinite(n)) return 0;
  return Math.min(Math.max(Math.trunc(n), 0), Math.max(0, count - 1));
}

/** The tabs of a restored folder tile: the record's paths when it has any, else the single path. */
export function restoreTabs(path, record, clean = (p) => p) {
  const stored = Array.isArray(record?.paths) ? record.paths.filter((p) => typeof p === 'string') : [];
  const paths = (stored.length ? stored.slice(0, MAX_TAB_PATHS) : [String(path ?? '')]).map(clean);
  const tabs = paths.map(newTabRecord);
  return { tabs, tabIndex: clampIndex(record?.active ?? 0, tabs.length) };
}

/** The tab after showing `target`; with `push` the forward part of the history is cut and target added. */
export function navigateTab(tab, target, push = true) {
  if (!push) return { ...tab, path: target };
  const history = tab.history.slice(0, tab.historyIndex + 1);
  if (history[history.length - 1] !== target) history.push(target);
  return { path: target, history, historyIndex: history.length - 1 };
}

/** The history step back (-1) or forward (+1): {tab, target}, or null at either end. */
export function historyStep(tab, step) {
  const index = tab.historyIndex + step;
  if (index < 0 || index >= tab.history.length) return null;
  const target = tab.history[index];
  return { tab: { ...tab, path: target, historyIndex: index }, target };
}

export function insertTab(tabs, path, index) {
  const at = Number.isInteger(index) && index >= 0 && index <= tabs.length - 1 ? index : tabs.length;
  const next = tabs.slice();
  next.splice(at, 0, newTabRecord(path));
  return { tabs: next, tabIndex: at, load: true };
}

export function closeTabAt(tabs, tabIndex, index) {
  if (tabs.length <= 1 || !Number.isInteger(index) || index < 0 || index >= tabs.length) return null;
  const next = tabs.slice();
  next.splice(index, 1);
  // The current index is kept: closing a tab left of it shows the tab that moved into its place.
  const current = Math.min(tabIndex, next.length - 1);
  return { tabs: next, tabIndex: current, load: index <= tabIndex || index === tabIndex + 1 };
}

export function reorderTabs(tabs, tabIndex, from, to) {
  if (from === to || !Number.isInteger(from) || from < 0 || from >= tabs.length) return null;
  const target = clampIndex(to, tabs.length);
  if (target === from) return null;
  const next = tabs.slice();
  const [moved] = next.splice(from, 1);
  next.splice(target, 0, moved);
  return { tabs: next, tabIndex: target, load: from !== tabIndex };
}

export function tabsState(tabs, tabIndex) {
  return { paths: tabs.map((tab) => tab.path), active: tabIndex };
}

export const THIS_PC = '此电脑';

/** The title of a folder: its base name, the path itself when that is empty, "此电脑" for the empty path. */
export function folderTitle(path, baseName) {
  if (!path) return THIS_PC;
  return baseName(path) || path;
}

/** The pane's title from its kind and texts. */
export function paneTitle({ userTitle, kind, blankTitle, fenceTitle, smartTitle, path }, baseName) {
  if (userTitle) return userTitle;
  if (kind === 'blank') return blankTitle || '新建格子';
  if (kind === 'fence') return fenceTitle || '桌面网格';
  if (kind === 'smart') return smartTitle || '智能格';
  return folderTitle(path, baseName);
}
