// The desktop menus as data and the texts of the layer's file actions.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import {
  deleteConfirmation,
  deleteFailureNotice,
  desktopBackgroundCustomMenu,
  desktopFallbackMenu,
  desktopPasteSources,
  itemFallbackMenu,
  newItemUndoLabel,
  parseDesktopMenuAction,
  renameTarget,
  virtualFallbackMenu,
} from '../../../frontend/src/desktop/model/iconMenus.js';

const state = {
  iconSize: 'medium',
  autoArrange: true,
  nativeSnapToGrid: false,
  showDesktopIcons: true,
  sortBy: 'none',
  sortDescending: false,
  canPaste: false,
  canUndo: true,
  undoLabel: '重命名 "b.txt"',
};

describe('the program\'s items in the shell\'s desktop menu', () => {
  test('view and sort submenus, then refresh, paste, undo with shortcuts and new items, between separators', () => {
    const menu = desktopBackgroundCustomMenu(state);
    assert.deepEqual(
      menu.map((item) => item.label ?? 'sep'),
      ['查看', '排序方式', 'sep', '刷新', '粘贴\tCtrl+V', '撤销 重命名 "b.txt"\tCtrl+Z', '新建', 'sep'],
    );
    // The ids of the shell's own new items, so that the merged menu offers them once.
    assert.deepEqual(menu[6].submenu.map((i) => [i.id, i.label]), [['new:folder', '文件夹'], ['new:file', '文本文档']]);
    assert.equal(menu[4].disabled, true);
    assert.equal(menu[5].disabled, false);
    const view = menu[0].submenu;
    assert.deepEqual(view.filter((i) => i.checked).map((i) => i.id), ['view:medium', 'arrange:off', 'showicons:off']);
    assert.equal(view.find((i) => i.label === '将图标与网格对齐').id, 'snap:on');
    assert.ok(view.slice(0, 3).every((i) => i.radio));
    const sort = menu[1].submenu;
    assert.deepEqual(sort.slice(0, 4).map((i) => i.label), ['按名称', '按修改时间', '按类型', '按大小']);
    assert.deepEqual(sort.slice(5).map((i) => [i.id, i.checked, i.disabled]), [
      ['sortdir:asc', false, true],
      ['sortdir:desc', false, true],
    ]);
  });

  test('a sorted, descending desktop ticks its direction; no undo label reads "撤销"', () => {
    const menu = desktopBackgroundCustomMenu({ ...state, sortBy: 'size', sortDescending: true, canUndo: false, undoLabel: null });
    assert.deepEqual(menu[1].submenu.slice(5).map((i) => [i.checked, i.disabled]), [[false, false], [true, false]]);
    assert.equal(menu[1].submenu[3].checked, true);
    assert.deepEqual([menu[5].label, menu[5].disabled], ['撤销\tCtrl+Z', true]);
  });

  test('reported ids and what they ask for', () => {
    const cases = [
      ['refresh', { type: 'refresh' }],
      ['undo', { type: 'undo' }],
      ['arrange:on', { type: 'setting', patch: { autoArrange: true } }],
      ['snap:off', { type: 'snap', on: false }],
      ['showicons:on', { type: 'showIcons', on: true }],
      ['sortdir:desc', { type: 'setting', patch: { sortDescending: true } }],
      ['view:auto', { type: 'setting', patch: { iconSize: 'auto' } }],
      ['sort:none', { type: 'setting', patch: { sortBy: 'none' } }],
      ['view:huge', null],
      ['sort:name:x', null],
      ['snap', null],
      ['new:folder', { type: 'new', folder: true }],
      ['new:file', { type: 'new', folder: false }],
      ['new:shortcut', null],
      ['settings:display', { type: 'settingsPage', page: 'display' }],
      ['settings:personalization', { type: 'settingsPage', page: 'personalization' }],
      ['settings:toString', null],
    ];
    for (const [id, expected] of cases) assert.deepEqual(parseDesktopMenuAction(id), expected, id);
  });
});

test('the fallback desktop menu adds new items and the system pages, without shortcuts', () => {
  const menu = desktopFallbackMenu(state);
  assert.deepEqual(
    menu.map((item) => item.label ?? 'sep'),
    ['查看', '排序方式', 'sep', '刷新', 'sep', '粘贴', '新建', 'sep', '撤销 重命名 "b.txt"', 'sep', '显示设置', '个性化'],
  );
  assert.deepEqual(menu[6].submenu.map((i) => [i.id, i.label]), [['new:folder', '文件夹'], ['new:file', '文本文档']]);
});

test('item fallback menus: one item, several, and the Recycle Bin', () => {
  const labels = (items) => items.map((item) => item.label ?? 'sep');
  assert.deepEqual(labels(itemFallbackMenu(1)), ['打开', '重命名', 'sep', '删除', '属性']);
  assert.deepEqual(labels(itemFallbackMenu(3)), ['删除 3 项', '属性']);
  const isBin = (key) => key.includes('645ff040-5081-101b-9f08-00aa002f954e') || key === '::trash';
  assert.deepEqual(labels(virtualFallbackMenu(['::trash'], isBin)), ['打开', 'sep', '清空回收站', 'sep', '属性']);
  assert.deepEqual(labels(virtualFallbackMenu(['::home'], isBin)), ['打开', 'sep', '属性']);
});

test('delete questions name one item by its display name, several by count', () => {
  assert.deepEqual(deleteConfirmation(['/h/Desktop/Notes.lnk'], false), {
    title: '删除桌面图标',
    message: '把「Notes」移到回收站？',
    confirmText: '移到回收站',
    danger: true,
  });
  assert.equal(deleteConfirmation(['/a', '/b'], true).message, '永久删除选中的 2 项？此操作无法撤销。');
  assert.equal(deleteConfirmation(['/h/x.txt'], true).title, '永久删除桌面图标');
});

test('a delete that answers failures names the first and counts them all', () => {
  assert.equal(deleteFailureNotice({ succeeded: ['/a'], failed: [] }), null);
  assert.equal(deleteFailureNotice({ failed: [{ path: '/d/a', message: '权限不足' }] }), '删除失败：权限不足');
  assert.equal(
    deleteFailureNotice({ failed: [{ path: '/d/a', message: '权限不足' }, { path: '/d/b', message: 'x' }] }),
    '删除失败：权限不足 等 2 项',
  );
});

test('a paste onto the desktop leaves out what already lies there, however the path is spelt', () => {
  const sources = ['/home/u/Desktop/a.txt', '/home/u/Desktop//b', '/home/u/Docs/c.txt', '/home/u/Desktop/sub/d'];
  assert.deepEqual(desktopPasteSources(sources, '/home/u/Desktop/'), ['/home/u/Docs/c.txt', '/home/u/Desktop/sub/d']);
  assert.deepEqual(desktopPasteSources(['/home/u/Desktop/a'], '/home/u/Desktop'), []);
});

test('undo labels of new items and rename targets', () => {
  assert.equal(newItemUndoLabel(false, '/d/新建文本文档 (2).txt'), '新建文本文档 "新建文本文档 (2).txt"');
  assert.equal(newItemUndoLabel(true, '/d/新建文件夹'), '新建文件夹 "新建文件夹"');
  assert.equal(renameTarget('a.txt', ' b.txt ', true), 'b.txt');
  assert.equal(renameTarget('a.txt', 'a.txt', true), null);
  assert.equal(renameTarget('a.txt', '   ', true), null);
  assert.equal(renameTarget('a.txt', 'b.txt', false), null);
});
