// The quick search's rules, apart from its view: when a query is sent, what the status line says, how a hit
// is drawn and which folder a picked hit opens.
import { formatDate, formatSize, kindOf, parentPath } from '../../../files/model/pathUtils.js';

export const SEARCH_LIMIT = 300;
export const SEARCH_ROWS = 120;
export const SEARCH_DEBOUNCE_MS = 220;
export const MIN_QUERY_CHARS = 2;

export const SEARCH_TEXTS = Object.freeze({
  title: '全局快速搜索',
  close: '关闭 (Esc)',
  placeholder: '全局搜索文件名（递归，最多 300 条）…',
  scope: '搜索范围：',
  tooShort: '至少输入 2 个字符',
  searching: '搜索中…',
  failed: '搜索失败：',
  folder: '文件夹',
  noScopeThisPc: '此电脑不是一个文件夹，没有搜索范围：请先在格子里打开一个文件夹',
  noScopeSmart: '这个智能格汇集了多个位置的文件，没有单一的搜索范围：请在文件夹格子里搜索',
  noScopeFence: '桌面网格里的项目来自不同的位置，没有单一的搜索范围：请在文件夹格子里搜索',
  noScopeBlank: '空白格子还没有映射到文件夹，没有搜索范围',
});

/**
 * Where a search from a pane looks: {root} for the folder the pane shows (a smart tile over exactly one
 * folder counts as showing it), or {reason} telling why there is none, so the overlay never searches an
 * empty range that can find nothing.
 */
export function searchScope(pane) {
  const path = typeof pane?.path === 'string' ? pane.path : '';
  switch (pane?.kind) {
    case 'smart': {
      const rule = pane.smartRule ?? {};
      const roots = Array.isArray(rule.roots) ? rule.roots.filter((root) => typeof root === 'string' && root) : [];
      return rule.source !== 'recent' && roots.length === 1 ? { root: roots[0] } : { reason: SEARCH_TEXTS.noScopeSmart };
    }
    case 'fence':
      return { reason: SEARCH_TEXTS.noScopeFence };
    case 'blank':
      return { reason: SEARCH_TEXTS.noScopeBlank };
    default:
      return path ? { root: path } : { reason: SEARCH_TEXTS.noScopeThisPc };
  }
}

/** The status line while nothing is searched: the range for an empty query, the minimum for a short one. */
export function idleStatus(query, root) {
  return query === '' ? SEARCH_TEXTS.scope + (root ?? '') : SEARCH_TEXTS.tooShort;
}

/** Whether the trimmed query is long enough to send; counted in characters, not UTF-16 units. */
export function isSearchable(query) {
  return [...String(query ?? '')].length >= MIN_QUERY_CHARS;
}

export function resultStatus(query, count) {
  if (count === 0) return `没有找到匹配 “${query}” 的项目`;
  return `${count} 个结果（目录优先，最多 ${SEARCH_LIMIT}）`;
}

/** The text after a name's last ".", lower-cased; none when there is no dot or the only dot leads the name. */
export function nameExtension(name) {
  const text = String(name ?? '');
  const dot = text.lastIndexOf('.');
  return dot > 0 ? text.slice(dot + 1).toLowerCase() : '';
}

export function hitKind(hit) {
  return hit.is_dir ? 'folder' : kindOf(nameExtension(hit.name));
}

export function hitMeta(hit) {
  if (hit.is_dir) return SEARCH_TEXTS.folder;
  return `${formatSize(hit.size)} · ${formatDate(hit.modified_ms)}`;
}

/**
 * What a picked hit opens: its parent folder, by the page's own path rules (a "\" inside a Linux name is part
 * of the name, not a separator), with the hit itself to select.
 */
export function pickTarget(hit) {
  return { path: parentPath(hit.path), select: hit.path };
}

/** The row index after moving n rows from current (−1 for none), kept on the rows; −1 when there are none. */
export function movedIndex(current, n, count) {
  if (count <= 0) return -1;
  return Math.min(count - 1, Math.max(0, current + n));
}
