// The elements of a pane's list: entry rows of the details view, cells of the icon views, group headers and
// the hints shown instead of a list, and the patches that bring a drawn one up to date in place. Names and
// paths go in as text and attributes only.
import { el } from '../../kit/domKit.js';
import { isolatedText } from '../../kit/bidiText.js';
import { displayName, formatDate, formatSize, kindOf } from '../model/pathUtils.js';

export const ROW_HEIGHT = 26;
export const OVERSCAN_ROWS = 8;

const PICTURE_EXTENSIONS = new Set(['png', 'jpg', 'jpeg', 'webp', 'gif', 'bmp']);

/** A regular file named as a picture: a FIFO or device called "p.png" is none, and is never opened for one. */
export function isPicture(entry) {
  return !entry.is_dir && entry.is_file !== false && PICTURE_EXTENSIONS.has(String(entry.ext ?? '').toLowerCase());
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

function nameClass(pane, entry) {
  return pane.store.settings.colorFilter ? `file-name kind-color-${kindOf(entry.ext, Boolean(entry.is_dir))}` : 'file-name';
}

function nameElement(pane, entry) {
  return el(`span.${nameClass(pane, entry).replace(' ', '.')}`, {}, isolatedText(displayName(entry.name)));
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

// ---- patching what is drawn ----
//
// A listing read again brings new records of the same entries: a row whose entry keeps its name and kind
// keeps its element, and only what changed is written. A press on a row and its release then meet the same
// element, so the click counts, whatever reload or redraw came in between.

// What the build of a row fixes: when one of these changes the row is built anew.
function sameShape(was, entry) {
  return (
    was.name === entry.name &&
    Boolean(was.is_dir) === Boolean(entry.is_dir) &&
    Boolean(was.is_symlink) === Boolean(entry.is_symlink) &&
    was.ext === entry.ext
  );
}

function setText(node, text) {
  if (node && node.textContent !== text) node.textContent = text;
}

function setBox(node, box) {
  for (const [key, value] of Object.entries(box)) if (node.style[key] !== value) node.style[key] = value;
}

// The row holds the rename field exactly when its entry is being renamed.
function renameFieldFits(pane, node, entry) {
  const field = node.querySelector('.rename-input');
  return pane.renaming === entry.path && pane.renameInput ? field === pane.renameInput : field === null;
}

// A picture made since is put in; a picture of the last load stays until the new load's one comes, so that
// the row does not fall back to its kind icon in between.
function patchIcon(pane, node, entry) {
  const current = node.querySelector('.file-ic');
  if (!current) return;
  const url = pane.thumbs.url(entry.path) ?? pane.icons.url(entry.path);
  const fits = url
    ? current.tagName === 'IMG' && current.getAttribute('src') === url
    : current.tagName === 'IMG' || current.classList.contains(`kind-${rowIcon(pane, entry)}`);
  if (!fits) current.replaceWith(iconElement(pane, entry));
}

function patchEntry(pane, node, entry) {
  node.classList.toggle('selected', pane.selection.has(entry.path));
  patchIcon(pane, node, entry);
  const name = node.querySelector('.file-name');
  const wanted = nameClass(pane, entry);
  if (name && name.className !== wanted) name.className = wanted;
}

/** Brings the drawn row of `was` up to date for `entry` at `index`; answers false when it is to be built anew. */
export function patchDetailsRow(pane, node, was, entry, index) {
  if (was.header || entry.header || !sameShape(was, entry) || !renameFieldFits(pane, node, entry)) return false;
  setBox(node, { top: `${index * ROW_HEIGHT}px` });
  if (node.dataset.index !== String(index)) node.dataset.index = String(index);
  setText(node.querySelector('.cell-size'), sizeText(pane, entry));
  setText(node.querySelector('.cell-mod'), formatDate(entry.modified_ms));
  patchEntry(pane, node, entry);
  return true;
}

/** The same for a cell of an icon view. */
export function patchIconCell(pane, node, was, cell, view) {
  const entry = cell.entry;
  if (!was.entry || !sameShape(was.entry, entry) || !node.classList.contains(`vcell-${view}`)) return false;
  if (!renameFieldFits(pane, node, entry)) return false;
  setBox(node, { top: `${cell.top}px`, left: `${cell.left}px`, width: `${cell.width}px`, height: `${cell.height}px` });
  patchEntry(pane, node, entry);
  return true;
}

/** The same for a group header, which keeps its element while its label stays. */
export function patchGroupRow(node, group, index, { top, height = ROW_HEIGHT, width = null } = {}) {
  if (node.querySelector('.group-label')?.textContent !== String(group.label ?? '')) return false;
  setBox(node, { top: `${top ?? index * ROW_HEIGHT}px`, height: `${height}px`, width: width === null ? '' : `${width}px` });
  if (node.dataset.group !== String(index)) node.dataset.group = String(index);
  setText(node.querySelector('.group-count'), String(group.entries.length));
  return true;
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
