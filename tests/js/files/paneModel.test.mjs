// The pane's pure rules: tabs and history, selection, the key table and the view state.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import {
  closeTabAt,
  historyStep,
  insertTab,
  navigateTab,
  newTabRecord,
  paneTitle,
  reorderTabs,
  restoreTabs,
} from '../../../frontend/src/files/model/paneTabs.js';
import {
  arrowSelection,
  clickSelection,
  mouseDownSelection,
  renameSelectionRange,
  selectAll,
  selectedOf,
  selectionAfterReload,
} from '../../../frontend/src/files/model/paneSelection.js';
import { paneKeyAction } from '../../../frontend/src/files/model/paneKeys.js';
import { toggleSort, viewStateForLoad, viewStateToRemember } from '../../../frontend/src/files/model/paneView.js';
import { pathRules } from '../../../frontend/src/files/model/pathUtils.js';

const paths = (tabs) => tabs.map((t) => t.path);

describe('tabs and history', () => {
  test('navigating again to the shown entry adds nothing; after going back the forward part is dropped', () => {
    let tab = newTabRecord('/a');
    tab = navigateTab(tab, '/b');
    tab = navigateTab(tab, '/b');
    assert.deepEqual(tab.history, ['/a', '/b']);
    const back = historyStep(tab, -1);
    assert.equal(back.target, '/a');
    assert.equal(historyStep(back.tab, -1), null);
    tab = navigateTab(back.tab, '/c');
    assert.deepEqual([tab.history, tab.historyIndex], [['/a', '/c'], 1]);
    assert.equal(historyStep(tab, 1), null);
    const unpushed = navigateTab(tab, '/x', false);
    assert.deepEqual([unpushed.path, unpushed.history], ['/x', ['/a', '/c']]);
  });

  test('restore takes the record\'s paths, cleaned, with the active index clamped', () => {
    const clean = pathRules(true).stripLongPathPrefix;
    const rows = [
      [['/p', { paths: ['\\\\?\\C:\\a', 'D:\\'], active: 7 }], [['C:\\a', 'D:\\'], 1]],
      [['/p', { paths: [], active: 1 }], [['/p'], 0]],
      [['/p', { paths: ['/x', 3, '/y'], active: 'two' }], [['/x', '/y'], 0]],
      [['/p', undefined], [['/p'], 0]],
    ];
    for (const [[path, record], [expected, index]] of rows) {
      const state = restoreTabs(path, record, clean);
      assert.deepEqual([paths(state.tabs), state.tabIndex], [expected, index], JSON.stringify(record));
    }
  });

  const three = ['/1', '/2', '/3'].map(newTabRecord);

  test('new tabs go to the index when it names a tab, else to the end', () => {
    assert.deepEqual(paths(insertTab(three, '/n', 1).tabs), ['/1', '/n', '/2', '/3']);
    assert.equal(insertTab(three, '/n', 3).tabIndex, 3);
    assert.equal(insertTab(three, '/n', undefined).tabIndex, 3);
  });

  test('closing keeps the current index and says when the shown tab changed', () => {
    assert.equal(closeTabAt([newTabRecord('/only')], 0, 0), null, 'the only tab stays');
    const rows = [
      // [current, closed] -> [paths, current, load]
      [[2, 0], [['/2', '/3'], 1, true]],
      [[1, 1], [['/1', '/3'], 1, true]],
      [[2, 2], [['/1', '/2'], 1, true]],
      [[0, 1], [['/1', '/3'], 0, true]],
      [[0, 2], [['/1', '/2'], 0, false]],
    ];
    for (const [[current, closed], [expected, index, load]] of rows) {
      const state = closeTabAt(three, current, closed);
      assert.deepEqual([paths(state.tabs), state.tabIndex, state.load], [expected, index, load], `${current}/${closed}`);
    }
  });

  test('a moved tab becomes current; only moving another tab than the current one loads', () => {
    assert.equal(reorderTabs(three, 0, 1, 1), null);
    assert.equal(reorderTabs(three, 0, 5, 1), null);
    assert.equal(reorderTabs(three, 0, 2, 9), null, 'clamped to the last tab, the target is where it is');
    const moved = reorderTabs(three, 0, 2, 0);
    assert.deepEqual([paths(moved.tabs), moved.tabIndex, moved.load], [['/3', '/1', '/2'], 0, true]);
    const current = reorderTabs(three, 0, 0, 2);
    assert.deepEqual([paths(current.tabs), current.tabIndex, current.load], [['/2', '/3', '/1'], 2, false]);
  });

  test('titles', () => {
    const { baseName } = pathRules(false);
    const rows = [
      [{ kind: 'folder', path: '/home/u' }, 'u'],
      [{ kind: 'folder', path: '/' }, '/'],
      [{ kind: 'folder', path: '' }, '此电脑'],
      [{ kind: 'fence', fenceTitle: '' }, '桌面网格'],
      [{ kind: 'smart', smartTitle: '' }, '智能格'],
      [{ kind: 'blank', blankTitle: '' }, '新建格子'],
      [{ kind: 'folder', path: '/x', userTitle: '我的' }, '我的'],
    ];
    for (const [state, expected] of rows) assert.equal(paneTitle(state, baseName), expected);
  });
});

describe('selection', () => {
  const drawn = ['/a', '/b', '/c', '/d', '/e'];
  const state = (selected, anchor = null) => ({ selection: new Set(selected), anchor });
  const list = (s) => [...s.selection].sort();

  test('mouse-down replaces the selection only with a plain press on an unselected entry', () => {
    assert.deepEqual(list(mouseDownSelection(state(['/a']), '/b')), ['/b']);
    assert.equal(mouseDownSelection(state(['/a', '/b']), '/b'), null, 'pressing a selected entry keeps the group');
    assert.equal(mouseDownSelection(state(['/a']), '/b', { ctrl: true }), null);
  });

  test('clicks with Ctrl and Shift', () => {
    const ctrl = clickSelection(state(['/a'], '/a'), '/c', { ctrl: true }, drawn);
    assert.deepEqual([list(ctrl), ctrl.anchor], [['/a', '/c'], '/c']);
    const off = clickSelection(ctrl, '/a', { ctrl: true }, drawn);
    assert.deepEqual([list(off), off.anchor], [['/c'], '/a']);
    const range = clickSelection(state(['/e'], '/d'), '/b', { shift: true }, drawn);
    assert.deepEqual([list(range), range.anchor], [['/b', '/c', '/d', '/e'], '/d']);
    const noAnchor = clickSelection(state(['/e']), '/b', { shift: true }, drawn);
    assert.deepEqual([list(noAnchor), noAnchor.anchor], [['/b'], '/b']);
  });

  test('a Shift range covers only the entries drawn between anchor and target', () => {
    // The filter hides /b and /d; the anchor /a was clicked before the filter changed.
    const filtered = ['/a', '/c', '/e'];
    const range = clickSelection(state(['/a'], '/a'), '/e', { shift: true }, filtered);
    assert.deepEqual(list(range), ['/a', '/c', '/e']);
    const hiddenAnchor = clickSelection(state(['/b'], '/b'), '/e', { shift: true }, filtered);
    assert.deepEqual(list(hiddenAnchor), ['/b'], 'an anchor that is not drawn adds nothing');
    const entries = filtered.map((path) => ({ path }));
    assert.deepEqual(selectedOf(entries, new Set(['/b', '/c'])), [{ path: '/c' }], 'hidden selected paths are not part of it');
  });

  test('a plain click tells whether the entry was already the only selected one', () => {
    assert.equal(clickSelection(state(['/b'], '/b'), '/b', {}, drawn).wasOnly, true);
    assert.equal(clickSelection(state(['/b', '/c']), '/b', {}, drawn).wasOnly, false);
    assert.equal(clickSelection(state([]), '/b', {}, drawn).wasOnly, false);
  });

  test('arrow keys', () => {
    const rows = [
      // [selected, step] -> path
      [[[], 1], '/a'],
      [[[], -1], '/a'],
      [[['/b', '/d', '/e'], 1], '/c'],
      [[['/b', '/d'], -1], '/a'],
      [[['/e'], 1], '/e'],
      [[['/a'], -1], '/a'],
      [[['/zzz'], 1], '/a'],
    ];
    for (const [[selected, step], expected] of rows) {
      const next = arrowSelection(state(selected), drawn, step);
      assert.deepEqual([next.path, list(next), next.anchor], [expected, [expected], expected], `${selected} ${step}`);
    }
    assert.equal(arrowSelection(state([]), [], 1), null);
  });

  test('select all and the selection after a reload', () => {
    assert.deepEqual(list(selectAll(state(['/a'], '/a'), drawn)), drawn);
    const kept = selectionAfterReload(state(['/a', '/gone'], '/gone'), ['/a', '/b']);
    assert.deepEqual([list(kept), kept.anchor], [['/a'], null]);
    const wanted = selectionAfterReload(state(['/a']), ['/a', '/b'], ['/b']);
    assert.deepEqual([list(wanted), wanted.anchor], [['/b'], '/b']);
  });

  test('the rename field selects the name without its last extension', () => {
    const rows = [
      ['report.final.docx', 'report.final'],
      ['.gitignore', '.gitignore'],
      ['README', 'README'],
      ['a.', 'a'],
      ['.config.json', '.config'],
    ];
    for (const [name, selected] of rows) {
      const [start, end] = renameSelectionRange(name);
      assert.equal(name.slice(start, end), selected, name);
    }
  });
});

describe('key table', () => {
  const key = (k, mods = {}) => ({ key: k, ctrlKey: false, shiftKey: false, altKey: false, metaKey: false, ...mods });
  const folderRows = [
    [key('c', { ctrlKey: true }), 'copy'],
    [key('C', { metaKey: true }), 'copy'],
    [key('x', { ctrlKey: true }), 'cut'],
    [key('v', { ctrlKey: true }), 'paste'],
    [key('z', { ctrlKey: true }), 'undo'],
    [key('Z', { ctrlKey: true, shiftKey: true }), 'redo'],
    [key('y', { ctrlKey: true }), 'redo'],
    [key('N', { ctrlKey: true, shiftKey: true }), 'newFolder'],
    [key('a', { ctrlKey: true }), 'selectAll'],
    [key('f', { ctrlKey: true }), 'focusFilter'],
    [key('l', { ctrlKey: true }), 'editAddress'],
    [key('d', { altKey: true }), 'editAddress'],
    [key('d', { altKey: true, ctrlKey: true }), null],
    [key('t', { ctrlKey: true }), 'newTab'],
    [key('w', { ctrlKey: true }), 'closeTab'],
    [key('Tab', { ctrlKey: true }), 'nextTab'],
    [key('Tab', { ctrlKey: true, shiftKey: true }), 'previousTab'],
    [key('ArrowLeft', { altKey: true }), 'back'],
    [key('ArrowRight', { altKey: true }), 'forward'],
    [key('Backspace'), 'up'],
    [key('F5'), 'reload'],
    [key('Delete'), 'delete'],
    [key('Delete', { shiftKey: true }), 'delete'],
    [key('Enter', { altKey: true }), 'properties'],
    [key('F2'), 'rename'],
    [key('Enter'), 'activate'],
    [key('ArrowUp'), 'selectPrevious'],
    [key('ArrowDown'), 'selectNext'],
    [key('ArrowLeft'), null],
    [key('q'), null],
    [key('n', { ctrlKey: true }), null],
  ];

  test('a folder pane', () => {
    for (const [event, command] of folderRows) {
      const action = paneKeyAction(event, false);
      assert.deepEqual([action.command, action.handled], [command, command !== null], JSON.stringify(event));
    }
  });

  test('a virtual pane lets through only copy, select all, filter, F5, Enter and the arrows', () => {
    const through = new Set(['copy', 'selectAll', 'focusFilter', 'reload', 'activate', 'selectPrevious', 'selectNext']);
    for (const [event, command] of folderRows) {
      const action = paneKeyAction(event, true);
      const expected = through.has(command) || event.key.startsWith('Arrow') ? command : null;
      assert.equal(action.command, expected, JSON.stringify(event));
      const arrowWithoutAction = event.key.startsWith('Arrow') && command === null;
      assert.equal(action.handled, !arrowWithoutAction, `handled ${JSON.stringify(event)}`);
      assert.equal(action.table, command !== null, 'keys of the table keep the browser out, blocked or not');
    }
  });
});

describe('view state', () => {
  const defaults = { sortKey: 'name', sortAsc: true, groupKey: 'type', groupAsc: false, viewMode: 'details' };
  const remembered = { sortKey: 'size', sortAsc: false, groupKey: 'none', groupAsc: true, viewMode: 'large' };

  test('which state a load starts from', () => {
    assert.deepEqual(viewStateForLoad('folder', '/x', defaults, remembered), remembered);
    assert.deepEqual(viewStateForLoad('folder', '', defaults, remembered), defaults);
    assert.deepEqual(viewStateForLoad('smart', '', defaults, remembered), {
      ...defaults,
      sortKey: 'modified',
      sortAsc: false,
      groupKey: 'none',
    });
    assert.deepEqual(viewStateForLoad('fence', '', defaults, remembered), { ...defaults, groupKey: 'none' });
  });

  test('the column header: size and date start descending, the name ascending', () => {
    assert.deepEqual(toggleSort('name', true, 'size'), { sortKey: 'size', sortAsc: false });
    assert.deepEqual(toggleSort('size', false, 'size'), { sortKey: 'size', sortAsc: true });
    assert.deepEqual(toggleSort('size', false, 'name'), { sortKey: 'name', sortAsc: true });
    assert.deepEqual(toggleSort('name', true, 'modified'), { sortKey: 'modified', sortAsc: false });
  });

  test('a forced view never overwrites the folder\'s own view mode', () => {
    const pane = { ...remembered, viewMode: 'small' };
    assert.equal(viewStateToRemember(pane, 'large', true).viewMode, 'large');
    assert.equal(viewStateToRemember(pane, undefined, true).viewMode, 'details');
    assert.equal(viewStateToRemember(pane, 'large', false).viewMode, 'small');
  });
});
