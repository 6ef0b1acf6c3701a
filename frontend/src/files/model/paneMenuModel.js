// The background menu of a folder pane as data: the program's own items that go into the shell's menu, and
// the meaning of the ids those items report back. The pane's HTML menu is drawn from the same choices.
import { withMenuKeyHint } from './keyHints.js';

export const VIEW_CHOICES = Object.freeze([
  ['large', '大图标'],
  ['small', '小图标'],
  ['list', '列表'],
  ['details', '详细信息'],
]);

export const SORT_CHOICES = Object.freeze([
  ['name', '名称'],
  ['modified', '修改日期'],
  ['type', '类型'],
  ['size', '大小'],
]);

export const GROUP_CHOICES = Object.freeze([
  ['none', '无'],
  ['name', '名称'],
  ['type', '类型'],
  ['modified', '修改日期'],
  ['size', '大小'],
]);

const withLabel = (word, label) => (label ? `${word} ${label}` : word);

/** "撤销 重命名 "a"" — the word and, when there is one, the newest entry's label. */
export const undoText = (undoLabel) => withLabel('撤销', undoLabel);
export const redoText = (redoLabel) => withLabel('重做', redoLabel);

function radio(prefix, choices, current) {
  return choices.map(([key, label]) => ({ id: `${prefix}:${key}`, label, checked: key === current, radio: true }));
}

function directions(prefix, asc) {
  return [
    { separator: true },
    { id: `${prefix}:asc`, label: '递增', checked: asc, radio: true },
    { id: `${prefix}:desc`, label: '递减', checked: !asc, radio: true },
  ];
}

/**
 * The three submenus of view, sort and grouping as choice records {id, label, checked, radio} and
 * separators, for the shell's menu and the HTML menu alike.
 */
export function viewSubmenus(state) {
  return [
    { label: '查看', submenu: radio('view', VIEW_CHOICES, state.view) },
    { label: '排序方式', submenu: [...radio('sort', SORT_CHOICES, state.sortKey), ...directions('sort', state.sortAsc)] },
    {
      label: '分组依据',
      submenu: [...radio('group', GROUP_CHOICES, state.groupKey), ...directions('group', state.groupAsc)],
    },
  ];
}

/**
 * The custom items merged into the shell's background menu. `state`: {undoLabel, redoLabel, canUndo,
 * canRedo, view, sortKey, sortAsc, groupKey, groupAsc, canPaste, browserMode}.
 */
export function backgroundCustomMenu(state) {
  return [
    // Under the ids of the shell's own new items, which the merged menu then leaves out: the pane's run its
    // way, with the new item selected and its rename open.
    { id: 'new:folder', label: withMenuKeyHint('新建文件夹', 'Ctrl+Shift+N', state.browserMode) },
    { id: 'new:file', label: '新建文件' },
    { separator: true },
    { id: 'undo', label: `${undoText(state.undoLabel)}\tCtrl+Z`, disabled: !state.canUndo },
    { id: 'redo', label: `${redoText(state.redoLabel)}\tCtrl+Y`, disabled: !state.canRedo },
    { separator: true },
    ...viewSubmenus(state),
    { separator: true },
    { id: 'refresh', label: '刷新\tF5' },
    { id: 'paste', label: '粘贴\tCtrl+V', disabled: !state.canPaste },
    { id: 'terminal', label: '在终端中打开' },
  ];
}

const VIEW_KEYS = VIEW_CHOICES.map(([key]) => key);
const SORT_KEYS = SORT_CHOICES.map(([key]) => key);
const GROUP_KEYS = GROUP_CHOICES.map(([key]) => key);

const NEW_KINDS = Object.freeze({ 'new:folder': 'newFolder', 'new:file': 'newFile' });

/**
 * What a reported id asks for: {kind: 'undo'|'redo'|'refresh'|'paste'|'terminal'|'newFolder'|'newFile'},
 * {kind: 'view', mode},
 * {kind: 'sort', key}, {kind: 'sortOrder', asc}, {kind: 'group', key}, {kind: 'groupOrder', asc}; null for an
 * id the menu never holds.
 */
export function parseBackgroundAction(id) {
  const text = String(id ?? '');
  if (['undo', 'redo', 'refresh', 'paste', 'terminal'].includes(text)) return { kind: text };
  if (Object.hasOwn(NEW_KINDS, text)) return { kind: NEW_KINDS[text] };
  const [prefix, value, extra] = text.split(':');
  if (extra !== undefined || value === undefined) return null;
  if (prefix === 'view' && VIEW_KEYS.includes(value)) return { kind: 'view', mode: value };
  if (prefix === 'sort' || prefix === 'group') {
    if (value === 'asc' || value === 'desc') return { kind: `${prefix}Order`, asc: value === 'asc' };
    if ((prefix === 'sort' ? SORT_KEYS : GROUP_KEYS).includes(value)) return { kind: prefix, key: value };
  }
  return null;
}
