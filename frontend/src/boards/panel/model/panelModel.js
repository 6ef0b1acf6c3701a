// What the board panel shows and offers, as plain values: a board row's second line, the desktop row's,
// the row menu's items, the names it proposes and the documents its actions send.
import { baseName } from '../../../files/model/pathUtils.js';
import { emptyLayouts, normalizeBoard } from '../../model/boardModel.js';

export const PANEL_TEXTS = Object.freeze({
  title: '画板',
  saveCurrent: '＋ 存当前',
  saveCurrentTitle: '把当前画板另存为新的命名画板',
  empty: '还没有保存过画板。把当前布局存为一块命名画板，之后就能在画板面板里切换。',
  emptyButton: '把当前布局存为画板',
  shownSuffix: '（当前）',
  boardIconTitle: '画板',
  more: '画板操作',
  desktopName: '桌面画板',
  desktopTitle: '桌面画板：只在桌面层显示',
  desktopEmpty: '空 · 用格子的 ⋯ 菜单「移动到桌面」',
  desktopTiles: ' 格 · 只在桌面上显示',
  thisPc: '此电脑',
  emptyBoard: '空画板',
  tiles: ' 格',
});

export const MENU_TEXTS = Object.freeze({
  openWindow: '在独立画板窗口打开',
  overwrite: '用当前窗口布局覆盖此画板',
  rename: '重命名',
  remove: '删除该画板',
});

const SUBTITLE_NAMED = 4;

function activePathOf(tabs) {
  const paths = Array.isArray(tabs?.paths) ? tabs.paths : [];
  const wanted = Math.trunc(Number(tabs?.active));
  const index = Math.min(Number.isFinite(wanted) ? Math.max(wanted, 0) : 0, Math.max(paths.length - 1, 0));
  const path = paths[index];
  return typeof path === 'string' ? path : '';
}

function folderLabel(path) {
  if (path === '') return PANEL_TEXTS.thisPc;
  return baseName(path) || path;
}

/** The row's second line: the first four folder tiles by their active folder, then how many there are. */
export function boardSubtitle(board) {
  const folders = (board?.tiles ?? []).filter((tile) => tile?.data?.kind === 'folder');
  const labels = folders.slice(0, SUBTITLE_NAMED).map((tile) => folderLabel(activePathOf(tile.data.tabs)));
  const named = labels.length > 0 ? labels.join(' · ') : PANEL_TEXTS.emptyBoard;
  return `${named} · ${folders.length}${PANEL_TEXTS.tiles}`;
}

export function desktopSubtitle(board) {
  const count = board?.tiles?.length ?? 0;
  return count > 0 ? `${count}${PANEL_TEXTS.desktopTiles}` : PANEL_TEXTS.desktopEmpty;
}

export function rowName(name, shown) {
  return shown ? `${name}${PANEL_TEXTS.shownSuffix}` : name;
}

/**
 * The row menu as a list of {item} or {separator}: the shown board can be neither overwritten with itself
 * nor deleted from under the window that shows it.
 */
export function boardMenuPlan(shown) {
  const plan = [{ item: 'openWindow' }];
  if (!shown) plan.push({ separator: true }, { item: 'overwrite' });
  plan.push({ item: 'rename' }, { separator: true }, { item: 'remove', disabled: shown, danger: !shown });
  return plan;
}

/** The name "＋ 存当前" proposes with `count` boards listed. */
export function proposedBoardName(count) {
  return `画板 ${(Number(count) || 0) + 1}`;
}

/** A typed name, trimmed; null when nothing is left (a cancelled prompt answers null too). */
export function typedName(text) {
  if (typeof text !== 'string') return null;
  const trimmed = text.trim();
  return trimmed === '' ? null : trimmed;
}

/** The shown board kept as a new board: its tiles and its window layouts, but no place on the desktop. */
export function boardSavedAs(snapshot, { id, name, now }) {
  const board = normalizeBoard({ ...snapshot, id, name, createdMs: now, updatedMs: now });
  board.layouts = { ...emptyLayouts(), ...board.layouts, desktop: {} };
  return board;
}

/** The patch that puts the shown board's tiles and main layout into another board, under that board's name. */
export function overwritePatch(snapshot, name, rev) {
  const layout = { view: 'main', rects: snapshot?.layouts?.main ?? {} };
  const size = snapshot?.viewSizes?.main;
  if (size) layout.size = size;
  return {
    rev,
    name,
    tiles: snapshot?.tiles ?? [],
    activeTileId: snapshot?.activeTileId ?? null,
    layout,
  };
}

export function overwriteQuestion(name) {
  return `将用当前窗口的格子布局与目录覆盖“${name}”，\n该画板原先保存的窗口布局无法恢复。`;
}

/**
 * The boards to try at start, in order: the current board when it is listed, then every other listed board
 * in list order (the most recently updated first). A board whose file no longer loads must not keep the
 * window from starting while another one would.
 */
export function startCandidates(list, currentId) {
  const ids = (Array.isArray(list) ? list : []).map((entry) => entry?.id).filter((id) => typeof id === 'string');
  if (typeof currentId !== 'string' || !ids.includes(currentId)) return ids;
  return [currentId, ...ids.filter((id) => id !== currentId)];
}
