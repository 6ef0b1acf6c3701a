// The desktop icon layer's menus and file actions as data: the program's items merged into the shell's
// desktop menu and the meaning of the ids they report, the layer's own fallback menus, the texts of its
// confirmations and notices, and which clipboard paths a paste onto the desktop takes.
import { iconKey } from '../../boards/model/iconKey.js';
import { opLabel } from '../../files/model/fileActionRules.js';
import { baseName, displayName, parentPath } from '../../files/model/pathUtils.js';

export const ICON_SIZES = Object.freeze([
  ['large', '大图标'],
  ['medium', '中等图标'],
  ['small', '小图标'],
]);

export const SORTS = Object.freeze([
  ['name', '按名称'],
  ['modified', '按修改时间'],
  ['type', '按类型'],
  ['size', '按大小'],
]);

const SEPARATOR = Object.freeze({ separator: true });

const SETTING_VALUES = {
  view: ['auto', 'large', 'medium', 'small'],
  sort: ['none', 'name', 'modified', 'type', 'size'],
};

/** "撤销 <label>", or "撤销" when nothing names what would be undone. */
export const undoWord = (label) => (label ? `撤销 ${label}` : '撤销');

const toggle = (prefix, on, label) => ({ id: `${prefix}:${on ? 'off' : 'on'}`, label, checked: Boolean(on) });

function viewChoices(state) {
  return [
    ...ICON_SIZES.map(([size, label]) => ({ id: `view:${size}`, label, radio: true, checked: state.iconSize === size })),
    SEPARATOR,
    toggle('arrange', state.autoArrange, '自动排列图标'),
    toggle('snap', state.nativeSnapToGrid, '将图标与网格对齐'),
    toggle('showicons', state.showDesktopIcons, '显示桌面图标'),
  ];
}

function sortChoices(state) {
  const sorted = state.sortBy !== 'none';
  return [
    ...SORTS.map(([sortBy, label]) => ({ id: `sort:${sortBy}`, label, radio: true, checked: state.sortBy === sortBy })),
    SEPARATOR,
    { id: 'sortdir:asc', label: '递增', radio: true, checked: sorted && !state.sortDescending, disabled: !sorted },
    { id: 'sortdir:desc', label: '递减', radio: true, checked: sorted && state.sortDescending, disabled: !sorted },
  ];
}

// The new items, under the ids the shell's own new items have, so that the merged menu shows them once and
// they run the layer's way (the new item selected and its rename open).
const NEW_ITEMS = Object.freeze({
  label: '新建',
  submenu: [
    { id: 'new:folder', label: '文件夹' },
    { id: 'new:file', label: '文本文档' },
  ],
});

const SETTINGS_PAGES = Object.freeze({ display: 'display', personalization: 'personalization' });

/**
 * The program's items at the top of the shell's desktop menu.
 * @param {{iconSize, autoArrange, nativeSnapToGrid, showDesktopIcons, sortBy, sortDescending, canPaste,
 *          canUndo, undoLabel}} state
 */
export function desktopBackgroundCustomMenu(state) {
  return [
    { label: '查看', submenu: viewChoices(state) },
    { label: '排序方式', submenu: sortChoices(state) },
    SEPARATOR,
    { id: 'refresh', label: '刷新' },
    { id: 'paste', label: '粘贴\tCtrl+V', disabled: !state.canPaste },
    { id: 'undo', label: `${undoWord(state.undoLabel)}\tCtrl+Z`, disabled: !state.canUndo },
    NEW_ITEMS,
    SEPARATOR,
  ];
}

/**
 * What a reported id asks for: {type: 'refresh' | 'paste' | 'undo'}, {type: 'setting', patch},
 * {type: 'snap', on}, {type: 'showIcons', on}, {type: 'new', folder}, {type: 'settingsPage', page}; null for
 * anything else.
 */
export function parseDesktopMenuAction(id) {
  const text = String(id ?? '');
  if (text === 'refresh' || text === 'paste' || text === 'undo') return { type: text };
  const [prefix, value, ...rest] = text.split(':');
  if (rest.length || value === undefined) return null;
  if (prefix === 'new' && (value === 'folder' || value === 'file')) return { type: 'new', folder: value === 'folder' };
  if (prefix === 'settings' && Object.hasOwn(SETTINGS_PAGES, value)) return { type: 'settingsPage', page: SETTINGS_PAGES[value] };
  const onOff = value === 'on' ? true : value === 'off' ? false : null;
  if (prefix === 'arrange' && onOff !== null) return { type: 'setting', patch: { autoArrange: onOff } };
  if (prefix === 'snap' && onOff !== null) return { type: 'snap', on: onOff };
  if (prefix === 'showicons' && onOff !== null) return { type: 'showIcons', on: onOff };
  if (prefix === 'sortdir' && (value === 'asc' || value === 'desc')) {
    return { type: 'setting', patch: { sortDescending: value === 'desc' } };
  }
  if (prefix === 'view' && SETTING_VALUES.view.includes(value)) return { type: 'setting', patch: { iconSize: value } };
  if (prefix === 'sort' && SETTING_VALUES.sort.includes(value)) return { type: 'setting', patch: { sortBy: value } };
  return null;
}

/**
 * The layer's own desktop menu, for when the shell shows none: the same choices without shortcuts, plus
 * new items and the system's display and personalisation pages (ids "new:folder", "new:file",
 * "settings:display", "settings:personalization").
 */
export function desktopFallbackMenu(state) {
  return [
    { label: '查看', submenu: viewChoices(state) },
    { label: '排序方式', submenu: sortChoices(state) },
    SEPARATOR,
    { id: 'refresh', label: '刷新' },
    SEPARATOR,
    { id: 'paste', label: '粘贴', disabled: !state.canPaste },
    NEW_ITEMS,
    SEPARATOR,
    { id: 'undo', label: undoWord(state.undoLabel), disabled: !state.canUndo },
    SEPARATOR,
    { id: 'settings:display', label: '显示设置' },
    { id: 'settings:personalization', label: '个性化' },
  ];
}

/** The item menu of file items when the shell shows none (ids "open", "rename", "delete", "properties"). */
export function itemFallbackMenu(count) {
  const single = count === 1;
  return [
    ...(single ? [{ id: 'open', label: '打开' }, { id: 'rename', label: '重命名' }, SEPARATOR] : []),
    { id: 'delete', label: single ? '删除' : `删除 ${count} 项` },
    { id: 'properties', label: '属性' },
  ];
}

/** The menu of virtual items when the shell shows none (ids "open", "emptyBin", "properties"). */
export function virtualFallbackMenu(keys, isRecycleBinKey) {
  const bin = keys.some((key) => isRecycleBinKey(key));
  return [
    { id: 'open', label: '打开' },
    ...(bin ? [SEPARATOR, { id: 'emptyBin', label: '清空回收站', danger: true }] : []),
    SEPARATOR,
    { id: 'properties', label: '属性' },
  ];
}

export const EMPTY_BIN_CONFIRM = Object.freeze({
  title: '清空回收站',
  message: '确定要永久删除回收站中的所有项目吗？此操作无法撤销。',
  confirmText: '清空回收站',
  danger: true,
});

/** The question before a delete: {title, message, confirmText, danger}. */
export function deleteConfirmation(paths, permanent) {
  const one = paths.length === 1;
  const name = one ? displayName(baseName(paths[0]) || paths[0]) : '';
  if (permanent) {
    return {
      title: '永久删除桌面图标',
      message: one ? `永久删除「${name}」？此操作无法撤销。` : `永久删除选中的 ${paths.length} 项？此操作无法撤销。`,
      confirmText: '永久删除',
      danger: true,
    };
  }
  return {
    title: '删除桌面图标',
    message: one ? `把「${name}」移到回收站？` : `把选中的 ${paths.length} 项移到回收站？`,
    confirmText: '移到回收站',
    danger: true,
  };
}

/**
 * The notice for a delete whose answer names failures: "删除失败：" and the first failure's message, with
 * " 等 n 项" when more than one failed; null when nothing failed.
 */
export function deleteFailureNotice(result) {
  const failed = Array.isArray(result?.failed) ? result.failed : [];
  if (!failed.length) return null;
  const first = failed[0];
  const message = String(first?.message ?? '') || baseName(String(first?.path ?? ''));
  return `删除失败：${message}${failed.length > 1 ? ` 等 ${failed.length} 项` : ''}`;
}

/** Undo labels of the layer's own actions. */
export const pasteUndoLabel = (op, results) => opLabel(op, results);
export const newItemUndoLabel = (folder, createdPath) =>
  `${folder ? '新建文件夹' : '新建文本文档'} "${baseName(createdPath)}"`;
export const renameUndoLabel = (newName) => `重命名 "${newName}"`;

export const NEW_FOLDER_NAME = '新建文件夹';
export const NEW_TEXT_FILE_NAME = '新建文本文档.txt';

/** "已剪切 n 项" or "已复制 n 项". */
export const clipboardNotice = (cut, count) => `${cut ? '已剪切' : '已复制'} ${count} 项`;

/** The clipboard's paths that a paste onto the desktop takes: those not already lying on it. */
export function desktopPasteSources(paths, desktopRoot) {
  const root = iconKey(desktopRoot);
  return (Array.isArray(paths) ? paths : []).filter(
    (path) => typeof path === 'string' && path && iconKey(parentPath(path)) !== root,
  );
}

/** A rename's new name: null for a cancel, an empty trimmed name or an unchanged one. */
export function renameTarget(oldName, text, committed) {
  if (!committed) return null;
  const name = String(text ?? '').trim();
  if (!name || name === oldName) return null;
  return name;
}
