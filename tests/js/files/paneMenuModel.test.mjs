import assert from 'node:assert/strict';
import { test } from 'node:test';
import { backgroundCustomMenu, parseBackgroundAction } from '../../../frontend/src/files/model/paneMenuModel.js';

const state = {
  undoLabel: '重命名 "b.txt"',
  redoLabel: null,
  canUndo: true,
  canRedo: false,
  view: 'list',
  sortKey: 'size',
  sortAsc: false,
  groupKey: 'none',
  groupAsc: true,
  canPaste: false,
};

test('the shell\'s background menu gets the program\'s items in order, with states and tabbed shortcuts', () => {
  const menu = backgroundCustomMenu(state);
  const outline = menu.map((item) => (item.separator ? '-' : item.id ?? item.label));
  assert.deepEqual(outline, [
    'new:folder', 'new:file', '-', 'undo', 'redo', '-', '查看', '排序方式', '分组依据', '-', 'refresh', 'paste', 'terminal',
  ]);
  assert.deepEqual(menu.slice(0, 2).map((item) => item.label), ['新建文件夹\tCtrl+Shift+N', '新建文件']);
  assert.deepEqual(menu[3], { id: 'undo', label: '撤销 重命名 "b.txt"\tCtrl+Z', disabled: false });
  assert.deepEqual(menu[4], { id: 'redo', label: '重做\tCtrl+Y', disabled: true });
  const checked = (submenu) => submenu.filter((item) => item.checked).map((item) => item.id);
  assert.deepEqual(checked(menu[6].submenu), ['view:list']);
  assert.deepEqual(checked(menu[7].submenu), ['sort:size', 'sort:desc']);
  assert.deepEqual(checked(menu[8].submenu), ['group:none', 'group:asc']);
  assert.deepEqual(
    menu[8].submenu.map((item) => (item.separator ? '-' : item.label)),
    ['无', '名称', '类型', '修改日期', '大小', '-', '递增', '递减'],
  );
  assert.ok(menu[6].submenu.every((item) => item.radio));
  assert.deepEqual(menu.slice(10).map((item) => [item.label, Boolean(item.disabled)]), [
    ['刷新\tF5', false],
    ['粘贴\tCtrl+V', true],
    ['在终端中打开', false],
  ]);
});

test('reported ids map to what they ask; anything else is nothing', () => {
  const cases = [
    ['undo', { kind: 'undo' }],
    ['terminal', { kind: 'terminal' }],
    ['new:folder', { kind: 'newFolder' }],
    ['new:file', { kind: 'newFile' }],
    ['view:details', { kind: 'view', mode: 'details' }],
    ['sort:modified', { kind: 'sort', key: 'modified' }],
    ['sort:desc', { kind: 'sortOrder', asc: false }],
    ['group:none', { kind: 'group', key: 'none' }],
    ['group:asc', { kind: 'groupOrder', asc: true }],
    ['sort:none', null],
    ['view:huge', null],
    ['view:large:x', null],
    ['rename', null],
    ['', null],
    [undefined, null],
  ];
  for (const [id, want] of cases) assert.deepEqual(parseBackgroundAction(id), want, String(id));
});

test('in browser mode a label names no key that the browser keeps for itself', async () => {
  const { withKeyHint, withMenuKeyHint } = await import('../../../frontend/src/files/model/keyHints.js');
  const cases = [
    // key, native label, browser label
    ['Ctrl+T', '新建标签页 (Ctrl+T)', '新建标签页'],
    ['Ctrl+W', '新建标签页 (Ctrl+W)', '新建标签页'],
    ['Ctrl+Shift+N', '新建标签页 (Ctrl+Shift+N)', '新建标签页'],
    ['Ctrl+Shift+W', '新建标签页 (Ctrl+Shift+W)', '新建标签页'],
    ['Ctrl+Tab', '新建标签页 (Ctrl+Tab)', '新建标签页'],
    ['Ctrl+Z', '新建标签页 (Ctrl+Z)', '新建标签页 (Ctrl+Z)'],
    ['F2', '新建标签页 (F2)', '新建标签页 (F2)'],
    ['Ctrl+Shift+F', '新建标签页 (Ctrl+Shift+F)', '新建标签页 (Ctrl+Shift+F)'],
  ];
  for (const [key, native, browser] of cases) {
    assert.equal(withKeyHint('新建标签页', key, false), native, key);
    assert.equal(withKeyHint('新建标签页', key, true), browser, key);
  }
  assert.equal(withMenuKeyHint('刷新', 'F5', true), '刷新\tF5');
  const menu = backgroundCustomMenu({ ...state, browserMode: true });
  assert.deepEqual(menu.slice(0, 2).map((item) => item.label), ['新建文件夹', '新建文件']);
  assert.equal(menu[3].label, '撤销 重命名 "b.txt"\tCtrl+Z');
});
