// The elements of a pane's list: entry rows of the details view, cells of the icon views, group headers and
// the hints shown instead of a list. Names and paths go in as text and attributes only.
import { el } from '../../kit/domKit.js';
import { isolatedText } from '../../kit/bidiText.js';
import { displayName, formatDate, formatSize, kindOf } from '../model/pathUtils.js';

export const ROW_HEIGHT = 26;
export const OVERSCAN_ROWS = 8;

const PICTURE_EXTENSIONS = new Set(['png', 'jpg', 'jpeg', 'webp', 'gif', 'bmp']);

export function isPicture(entry) {
  return !entry.is_dir && PICTURE_EXTENSIONS.has(String(entry.ext ?? '').toLowerCase());
}

/** The icon kind of an entry: This PC's roots are homes and drives, anything else by extension. */
export function rowIcon(pane, entry) {
  if (pane.rootsMode) {
    const kind = pane.rootKinds.get(entry.path);
    if (kind === 'home' || kind === 'drive') return kind;
  }
  return kindOf(entry.ext, Boolean(entry.is_dir));
}

export function iconElement(pane, entry) {
  const thumb = pane.thumbs.url(entry.path);
  if (thumb) return el('img.file-ic.thumb', { src: thumb, alt: '', draggable: 'false' });
  const shell = pane.icons.url(entry.path);
  if (shell) return el('img.file-ic.shell-ic', { src: shell, alt: '', draggable: 'false' });
  return el(`span.file-ic.kind-${rowIcon(pane, entry)}`);
}

function nameElement(pane, entry) {
  const colour = pane.store.settings.colorFilter ? `.kind-color-${kindOf(entry.ext, Boolean(entry.is_dir))}` : '';
  return el(`span.file-name${colour}`, {}, isolatedText(displayName(entry.name)));
}

function tooltip(entry) {
  return entry.is_symlink ? `${entry.name}（快捷方式）` : String(entry.name ?? '');
}

function badge(entry) {
  return entry.is_symlink ? el('span.symlink-badge', {}, '↗') : null;
}

function sizeText(pane, entry) {
  if (entry.is_dir) {
    const bytes = pane.dirSizes.get(entry.path);
    return bytes === undefined ? '' : formatSize(bytes);
  }
  return formatSize(entry.size);
}

export function detailsRow(pane, entry, index) {
  const renaming = pane.renaming === entry.path && pane.renameInput;
  const selected = pane.selection.has(entry.path) ? '.selected' : '';
  return el(
    `div.vrow${selected}`,
    {
      style: { top: `${index * ROW_HEIGHT}px`, height: `${ROW_HEIGHT}px` },
      dataset: { path: entry.path, index: String(index) },
      title: tooltip(entry),
    },
    [
      el('div.cell-name', {}, [
        iconElement(pane, entry),
        renaming ? pane.renameInput : nameElement(pane, entry),
        renaming ? null : badge(entry),
      ]),
      el('div.cell-size', {}, sizeText(pane, entry)),
      el('div.cell-mod', {}, formatDate(entry.modified_ms)),
    ],
  );
}

export function iconCell(pane, cell, view) {
  const { entry } = cell;
  const renaming = pane.renaming === entry.path && pane.renameInput;
  const selected = pane.selection.has(entry.path) ? '.selected' : '';
  const body = renaming
    ? el('div.icon-rename', {}, [iconElement(pane, entry), pane.renameInput])
    : el('div.icon-label', {}, [iconElement(pane, entry), nameElement(pane, entry)]);
  return el(
    `div.vrow.vcell.vcell-${view}${selected}`,
    {
      style: { top: `${cell.top}px`, left: `${cell.left}px`, width: `${cell.width}px`, height: `${cell.height}px` },
      dataset: { path: entry.path },
      title: tooltip(entry),
    },
    [body, renaming ? null : badge(entry)],
  );
}

export function groupRow(group, index, { top, height = ROW_HEIGHT, width = null, icon = false } = {}) {
  return el(
    icon ? 'div.group-row.icon-group-header' : 'div.group-row',
    {
      style: { top: `${top ?? index * ROW_HEIGHT}px`, height: `${height}px`, width: width === null ? null : `${width}px` },
      dataset: { group: String(index) },
    },
    [el('span.group-label', {}, group.label), el('span.group-count', {}, String(group.entries.length))],
  );
}

/** The hint that replaces the list, or null when the list is to be drawn. */
export function listHint(pane, drawnCount) {
  if (pane.loading && pane.shownPath !== pane.path) return el('div.list-hint', {}, '加载中…');
  if (pane.loadError) return el('div.list-hint.error', {}, pane.loadError);
  if (pane.isBlank) {
    return el('div.blank-actions', {}, [
      el('div.blank-hint', {}, '这个格子还没有内容'),
      el('button.btn.btn-primary', { type: 'button', onclick: () => pane.configureBlank('folder') }, '映射到文件夹…'),
      el('button.btn', { type: 'button', onclick: () => pane.configureBlank('fence') }, '作为桌面网格'),
    ]);
  }
  if (drawnCount > 0) return null;
  if (pane.loading) return el('div.list-hint', {}, '加载中…');
  if (pane.filter) return el('div.list-hint', {}, '没有匹配的项目');
  return el('div.list-hint', {}, pane.isFence ? '把桌面图标拖进来（不会移动文件）' : '空文件夹');
}
