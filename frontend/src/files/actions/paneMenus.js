// The pane's own HTML menus, for browsers and fences, where the shell's menu is not there to show: the
// entry menu, the background menu and the new-item menu, as item lists for the kit's context menu.
import { withKeyHint } from '../model/keyHints.js';
import { redoText, undoText, viewSubmenus } from '../model/paneMenuModel.js';
import { ACTION_ICONS } from './actionIcons.js';

const SEPARATOR = Object.freeze({ separator: true });

/**
 * @param {object} state  {fence, virtual, thisPc, selected (count), canRename}
 * @param {object} run  {open, fenceRemove, copy, cut, rename, trash, erase, properties}
 */
export function entryMenuItems(state, run) {
  const fixed = state.virtual || state.thisPc;
  return [
    { label: '打开', icon: ACTION_ICONS.open, action: run.open },
    state.fence ? { label: '从桌面网格移除', icon: ACTION_ICONS.trash, action: run.fenceRemove } : null,
    SEPARATOR,
    { label: '复制 (Ctrl+C)', icon: ACTION_ICONS.copy, action: run.copy },
    { label: '剪切 (Ctrl+X)', icon: ACTION_ICONS.cut, action: run.cut, disabled: fixed },
    { label: '重命名 (F2)', icon: ACTION_ICONS.rename, action: run.rename, disabled: !state.canRename },
    SEPARATOR,
    { label: '删除 (Delete)', icon: ACTION_ICONS.trash, action: run.trash, danger: true, disabled: fixed },
    {
      label: '永久删除 (Shift+Delete)',
      icon: ACTION_ICONS.permanent,
      action: run.erase,
      danger: true,
      disabled: fixed,
    },
    SEPARATOR,
    { label: '属性 (Alt+Enter)', icon: ACTION_ICONS.properties, action: run.properties, disabled: !state.selected },
  ].filter(Boolean);
}

// The shell menu's choice records turned into the kit's items: each choice runs `choose` with its id.
function choiceItems(records, choose) {
  return records.map((record) => {
    if (record.separator) return SEPARATOR;
    if (record.submenu) return { label: record.label, submenu: choiceItems(record.submenu, choose) };
    return { label: record.label, checked: Boolean(record.checked), action: () => choose(record.id) };
  });
}

/**
 * @param {object} state  the background menu's state (see backgroundCustomMenu)
 * @param {object} run  {newFolder, newFile, undo, redo, choose (id), refresh, paste, terminal}
 */
export function backgroundMenuItems(state, run) {
  return [
    { label: withKeyHint('新建文件夹', 'Ctrl+Shift+N', state.browserMode), icon: ACTION_ICONS.newFolder, action: run.newFolder },
    { label: '新建文件', icon: ACTION_ICONS.newFile, action: run.newFile },
    SEPARATOR,
    { label: `${undoText(state.undoLabel)} (Ctrl+Z)`, icon: ACTION_ICONS.undo, action: run.undo, disabled: !state.canUndo },
    { label: `${redoText(state.redoLabel)} (Ctrl+Y)`, icon: ACTION_ICONS.redo, action: run.redo, disabled: !state.canRedo },
    SEPARATOR,
    ...choiceItems(viewSubmenus(state), run.choose),
    SEPARATOR,
    { label: '刷新 (F5)', icon: ACTION_ICONS.refresh, action: run.refresh },
    { label: '粘贴 (Ctrl+V)', icon: ACTION_ICONS.paste, action: run.paste, disabled: !state.canPaste },
    { label: '在终端中打开', icon: ACTION_ICONS.terminal, action: run.terminal },
  ];
}

export function newMenuItems(run) {
  return [
    { label: '新建文件夹', icon: ACTION_ICONS.newFolder, action: run.newFolder },
    { label: '新建文件', icon: ACTION_ICONS.newFile, action: run.newFile },
  ];
}
