// The icon layer's selection rules: presses on icons, ranges, and what a marquee adds.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import {
  clearSelection,
  emptyState,
  marqueeMoved,
  marqueeSelection,
  pressOnIcon,
  pruneToVisible,
  selectAll,
  selectRange,
  spanRect,
} from '../../../frontend/src/desktop/model/selection.js';

const keys = (state) => [...state.selection];
const visible = ['a', 'b', 'c', 'd', 'e'];
const withSelection = (list, anchor = list.at(-1) ?? null) => ({
  ...emptyState(),
  selection: new Set(list),
  anchor,
  focusKey: anchor,
});

describe('presses on icons', () => {
  const cases = [
    ['a plain press selects the icon alone', withSelection(['a', 'b']), 'd', {}, ['d'], 'd'],
    ['a plain press on a selected icon keeps the whole selection for a drag', withSelection(['a', 'b']), 'a', {}, ['a', 'b'], 'b'],
    ['Ctrl adds an unselected icon', withSelection(['a']), 'c', { ctrl: true }, ['a', 'c'], 'c'],
    ['Ctrl takes a selected icon out', withSelection(['a', 'c']), 'a', { ctrl: true }, ['c'], 'a'],
    ['Shift extends from the anchor in drawing order, the anchor stays', withSelection(['d'], 'd'), 'b', { shift: true }, ['b', 'c', 'd'], 'd'],
    ['Shift without an anchor selects alone', withSelection([], null), 'c', { shift: true }, ['c'], 'c'],
  ];
  for (const [name, state, key, mods, selected, anchor] of cases) {
    test(name, () => {
      const next = pressOnIcon({ ...state, showFocusRing: true }, key, mods, visible);
      assert.deepEqual(keys(next), selected);
      assert.equal(next.anchor, anchor);
      assert.equal(next.showFocusRing, false);
    });
  }

  test('a range whose anchor is no longer visible falls back to selecting alone', () => {
    const next = selectRange(withSelection(['gone'], 'gone'), 'c', visible);
    assert.deepEqual([keys(next), next.anchor, next.focusKey], [['c'], 'c', 'c']);
  });
});

test('clearing drops anchor, focus and outline; select all keeps an anchor or takes the first', () => {
  const cleared = clearSelection({ ...withSelection(['a']), showFocusRing: true });
  assert.deepEqual([keys(cleared), cleared.anchor, cleared.focusKey, cleared.showFocusRing], [[], null, null, false]);
  assert.equal(selectAll(cleared, visible).anchor, 'a');
  assert.equal(selectAll(withSelection(['c']), visible).anchor, 'c');
  assert.deepEqual(keys(selectAll(cleared, visible)), visible);
});

test('drawing drops keys that are not visible from selection, anchor and focus', () => {
  const state = { ...withSelection(['a', 'x'], 'x'), focusKey: 'a' };
  const next = pruneToVisible(state, ['a', 'b']);
  assert.deepEqual([keys(next), next.anchor, next.focusKey], [['a'], null, 'a']);
});

describe('marquee', () => {
  test('less than 3 px in both directions is not a marquee yet', () => {
    assert.equal(marqueeMoved({ x: 10, y: 10 }, { x: 12, y: 8 }), false);
    assert.equal(marqueeMoved({ x: 10, y: 10 }, { x: 13, y: 10 }), true);
    assert.equal(marqueeMoved({ x: 10, y: 10 }, { x: 10, y: 7 }), true);
  });

  test('the rectangle spans both points whichever way the pointer went', () => {
    assert.deepEqual(spanRect({ x: 50, y: 40 }, { x: 10, y: 60 }), {
      left: 10, top: 40, right: 50, bottom: 60, width: 40, height: 20,
    });
  });

  test('adds overlapping, non-empty icons to the base; touching edges and hidden icons do not count', () => {
    const box = (left, top, size = 10) => ({ left, top, right: left + size, bottom: top + size });
    const icons = [
      { key: 'inside', rect: box(5, 5) },
      { key: 'touching', rect: box(20, 0) },
      { key: 'empty', rect: box(5, 5, 0) },
      { key: 'outside', rect: box(40, 40) },
    ];
    const rect = spanRect({ x: 0, y: 0 }, { x: 20, y: 20 });
    assert.deepEqual([...marqueeSelection(new Set(['kept']), icons, rect)], ['kept', 'inside']);
  });
});
