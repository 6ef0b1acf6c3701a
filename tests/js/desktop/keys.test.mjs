// The icon layer's keyboard: which key asks for what, arrow navigation, type-to-select, Ctrl+wheel.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import {
  currentKeyboardKey,
  desktopKeyAction,
  iconLabel,
  keyboardMenuPoint,
  nextKeyByDirection,
  pageStep,
  typeSelectMatch,
  typeSelectText,
  wheelIconSize,
} from '../../../frontend/src/desktop/model/keys.js';

const owning = {
  owns: true,
  bodyFocused: true,
  anyVisible: true,
  selectedCount: 1,
  fileSelectedCount: 1,
  focusRingOnFocused: false,
  singleFileSelected: true,
};

describe('key actions', () => {
  const cases = [
    ['F5 refreshes', { key: 'F5' }, {}, { type: 'refresh' }],
    ['Ctrl+Shift+N makes a folder', { key: 'N', ctrlKey: true, shiftKey: true }, {}, { type: 'newFolder' }],
    ['Ctrl+N alone is not the layer\'s', { key: 'n', ctrlKey: true }, {}, null],
    ['Ctrl+Shift+Z still undoes', { key: 'Z', ctrlKey: true, shiftKey: true }, {}, { type: 'undo' }],
    ['Meta+X cuts', { key: 'x', metaKey: true }, {}, { type: 'copy', cut: true }],
    ['Ctrl+C with only virtual items passes on', { key: 'c', ctrlKey: true }, { fileSelectedCount: 0 }, null],
    ['Ctrl+Alt+V is not a paste', { key: 'v', ctrlKey: true, altKey: true }, {}, null],
    ['Ctrl+V pastes with nothing visible', { key: 'v', ctrlKey: true }, { anyVisible: false }, { type: 'paste' }],
    ['Ctrl+A with nothing visible passes on', { key: 'a', ctrlKey: true }, { anyVisible: false }, null],
    ['Ctrl+A selects all', { key: 'a', ctrlKey: true }, {}, { type: 'selectAll' }],
    ['Escape clears a selection even when a pane has the focus', { key: 'Escape' }, { owns: false }, { type: 'clear' }],
    ['Escape without a selection passes on', { key: 'Escape' }, { selectedCount: 0 }, null],
    ['Shift+F10 opens the menu', { key: 'F10', shiftKey: true }, {}, { type: 'contextMenu' }],
    ['the menu key opens the menu', { key: 'ContextMenu' }, {}, { type: 'contextMenu' }],
    ['Shift+arrow extends', { key: 'ArrowDown', shiftKey: true }, {}, { type: 'move', key: 'ArrowDown', extend: true }],
    ['Ctrl+arrow moves the focus only', { key: 'ArrowUp', ctrlKey: true }, {}, { type: 'focus', key: 'ArrowUp' }],
    ['Ctrl+Shift+arrow passes on', { key: 'ArrowUp', ctrlKey: true, shiftKey: true }, {}, null],
    ['Alt+arrow passes on', { key: 'ArrowUp', altKey: true }, {}, null],
    ['Space toggles the outlined focus', { key: ' ' }, { focusRingOnFocused: true }, { type: 'toggleFocused' }],
    ['Space without the outline passes on', { key: ' ' }, {}, null],
    ['Shift+Delete deletes for good', { key: 'Delete', shiftKey: true }, {}, { type: 'delete', permanent: true }],
    ['a letter types to select', { key: 'B', shiftKey: true }, {}, { type: 'typeSelect', char: 'B' }],
    ['Alt+Enter shows Properties', { key: 'Enter', altKey: true }, { bodyFocused: false }, { type: 'properties' }],
    ['F2 renames one file item', { key: 'F2' }, {}, { type: 'rename' }],
    ['F2 with a virtual or several items passes on', { key: 'F2' }, { singleFileSelected: false }, null],
    ['Enter opens while the body has the focus', { key: 'Enter' }, {}, { type: 'open' }],
    ['Enter on a focused icon element is not the layer\'s', { key: 'Enter' }, { bodyFocused: false }, null],
  ];
  for (const [name, event, ctx, expected] of cases) {
    test(name, () => assert.deepEqual(desktopKeyAction(event, { ...owning, ...ctx }), expected));
  }

  test('with the focus in a pane F5, Ctrl+A, arrows, letters and Delete belong to the pane', () => {
    for (const event of [{ key: 'F5' }, { key: 'a', ctrlKey: true }, { key: 'ArrowLeft' }, { key: 'q' }, { key: 'Delete' }]) {
      assert.equal(desktopKeyAction(event, { ...owning, owns: false, bodyFocused: false }), null, event.key);
    }
  });
});

describe('navigation', () => {
  // Two columns of three, drawn in an order that is not the column order.
  const items = [
    { key: 'b1', x: 100, y: 0 },
    { key: 'a1', x: 0, y: 0 },
    { key: 'a2', x: 0, y: 100 },
    { key: 'a3', x: 0, y: 200 },
    { key: 'b2', x: 100, y: 100 },
    { key: 'b3', x: 100, y: 200 },
  ];
  const cases = [
    ['Home goes to the top-left of the column order', 'b2', 'Home', 'a1'],
    ['End goes to the bottom-right', 'a1', 'End', 'b3'],
    ['Right from the rightmost icon does nothing', 'b2', 'ArrowRight', null],
    ['Right goes to the same row of the next column', 'a2', 'ArrowRight', 'b2'],
    ['Up within a column', 'b3', 'ArrowUp', 'b2'],
    ['Down from the bottom does nothing', 'a3', 'ArrowDown', null],
    ['Left without a current entry goes to the last', null, 'ArrowLeft', 'b3'],
    ['Down without a current entry goes to the first', null, 'ArrowDown', 'a1'],
    ['PageDown without a current entry goes to the first', null, 'PageDown', 'a1'],
    ['PageUp without a current entry goes to the last', null, 'PageUp', 'b3'],
    ['PageDown moves a page along the column order', 'a2', 'PageDown', 'b2'],
    ['PageUp is clamped to the first', 'a2', 'PageUp', 'a1'],
  ];
  for (const [name, current, key, expected] of cases) {
    test(name, () => assert.equal(nextKeyByDirection(items, current, key, 3), expected));
  }

  test('within 1 px is not "in that direction"; a tie goes to the earlier drawn entry', () => {
    const near = [
      { key: 'p', x: 100, y: 100 },
      { key: 'same-column', x: 101, y: 0 },
      { key: 'up-left', x: 90, y: 50 },
      { key: 'up-right', x: 110, y: 50 },
    ];
    assert.equal(nextKeyByDirection(near, 'p', 'ArrowRight'), 'up-right');
    assert.equal(nextKeyByDirection(near, 'p', 'ArrowUp'), 'up-left');
  });

  test('a page is one primary-monitor column less one, at least 1', () => {
    assert.deepEqual([pageStep(1080, 98), pageStep(90, 98), pageStep(1080, 0)], [10, 1, 1]);
  });

  test('the current entry is the visible focus, else the visible anchor, else the newest selected', () => {
    const state = { selection: new Set(['x', 'y']), anchor: 'a', focusKey: 'f' };
    assert.equal(currentKeyboardKey(state, ['a', 'f']), 'f');
    assert.equal(currentKeyboardKey(state, ['a']), 'a');
    assert.equal(currentKeyboardKey(state, []), 'y');
    assert.equal(currentKeyboardKey({ selection: new Set(), anchor: null, focusKey: null }, []), null);
  });
});

describe('type to select', () => {
  const items = [
    { key: 'k1', label: 'Apple' },
    { key: 'k2', label: 'abc' },
    { key: 'k3', label: 'Abyss' },
    { key: 'k4', label: 'zeta' },
  ];

  test('quick keys add up; a pause over 800 ms starts over', () => {
    assert.equal(typeSelectText('a', 1000, 'B', 1800), 'ab');
    assert.equal(typeSelectText('a', 1000, 'b', 1801), 'b');
  });

  test('searches after the anchor and wraps round, case-insensitively', () => {
    assert.equal(typeSelectMatch(items, 'k2', 'ab'), 'k3');
    assert.equal(typeSelectMatch(items, 'k3', 'ab'), 'k2');
    assert.equal(typeSelectMatch(items, null, 'a'), 'k1');
    assert.equal(typeSelectMatch(items, 'k4', 'q'), null);
  });

  test('labels drop a link extension, except for virtual items', () => {
    assert.equal(iconLabel({ name: 'Notes.LNK', path: '/d/Notes.LNK' }, false), 'Notes');
    assert.equal(iconLabel({ name: '', path: '/d/site.url' }, false), 'site');
    assert.equal(iconLabel({ name: '回收站.lnk', path: '::trash' }, true), '回收站.lnk');
  });
});

test('Ctrl+wheel steps through small, medium and large and stops at the ends', () => {
  assert.equal(wheelIconSize('medium', -120), 'large');
  assert.equal(wheelIconSize('medium', 3), 'small');
  assert.equal(wheelIconSize('large', -1), null);
  assert.equal(wheelIconSize('small', 1), null);
  assert.equal(wheelIconSize('small', 0), null);
});

test('a keyboard menu points up to 24 px into the element', () => {
  assert.deepEqual(keyboardMenuPoint({ left: 10.4, top: 20, width: 96, height: 30 }), { x: 34, y: 35 });
});
