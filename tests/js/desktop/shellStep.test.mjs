// Keeping the shell's icons in step: drag thresholds and bounds, where dropped icons land, which moves the
// shell is asked for, and the auto-arrange flag between the shell and the settings.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { iconKey } from '../../../frontend/src/boards/model/iconKey.js';
import {
  dragPassedThreshold,
  draggedPoint,
  dropPoints,
  nativeAutoArrangeStep,
  syncAllowed,
  syncRequest,
  unmovedKeys,
} from '../../../frontend/src/desktop/model/shellStep.js';

test('a drag starts at 4 px of pointer travel, not before', () => {
  assert.equal(dragPassedThreshold(2, 3), false);
  assert.equal(dragPassedThreshold(0, 4), true);
  assert.equal(dragPassedThreshold(-3, -3), true);
});

test('a dragged icon keeps its whole cell inside the layer', () => {
  const layer = { width: 1000, height: 500 };
  const cell = { width: 96, height: 98 };
  assert.deepEqual(draggedPoint({ x: 100, y: 100 }, -500, 30, layer, cell), { x: 0, y: 130 });
  assert.deepEqual(draggedPoint({ x: 900, y: 400 }, 50, 50, layer, cell), { x: 904, y: 402 });
  assert.deepEqual(draggedPoint({ x: 0, y: 0 }, 10, 10, { width: 50, height: 50 }, cell), { x: 0, y: 0 });
});

describe('dropping', () => {
  // A lattice of 100 px cells; the nearest free cell of a point is its rounded-to-100 cell unless occupied,
  // then the one to its right.
  const cellRect = (p) => ({ left: p.x, top: p.y, right: p.x + 100, bottom: p.y + 100 });
  const nearest = (x, y, occupied) => {
    let p = { x: Math.round(x / 100) * 100, y: Math.round(y / 100) * 100 };
    while (occupied.some((r) => r.left === p.x && r.top === p.y)) p = { x: p.x + 100, y: p.y };
    return p.x > 500 ? null : p;
  };
  const items = [
    { key: 'a', x: 210.6, y: 96, virtual: false },
    { key: 'b', x: 190, y: 104, virtual: false },
    { key: 'bin', x: 12.4, y: 7.5, virtual: true },
  ];

  test('without grid rules every item keeps its rounded drop point', () => {
    const landed = dropPoints(items, { autoArrange: false, snapToGrid: false, occupied: [], nearest, cellRect });
    assert.deepEqual(Object.fromEntries(landed), { a: { x: 211, y: 96 }, b: { x: 190, y: 104 }, bin: { x: 12, y: 8 } });
  });

  test('with snap to grid each item takes the nearest free cell, never one taken before it', () => {
    const occupied = [cellRect({ x: 0, y: 0 })];
    const landed = dropPoints(items, { autoArrange: false, snapToGrid: true, occupied, nearest, cellRect });
    assert.deepEqual(Object.fromEntries(landed), { a: { x: 200, y: 100 }, b: { x: 300, y: 100 }, bin: { x: 100, y: 0 } });
  });

  test('with only auto-arrange a virtual item keeps its drop point; with no free cell the drop point serves', () => {
    const full = () => null;
    const landed = dropPoints(items, { autoArrange: true, snapToGrid: false, occupied: [], nearest: full, cellRect });
    assert.deepEqual(landed.get('a'), { x: 211, y: 96 });
    const arranged = dropPoints(items, { autoArrange: true, snapToGrid: false, occupied: [], nearest, cellRect });
    assert.deepEqual(arranged.get('bin'), { x: 12, y: 8 });
    assert.deepEqual(arranged.get('a'), { x: 200, y: 100 });
  });
});

describe('syncing the shell', () => {
  test('only on the shell\'s lattice and with nobody arranging', () => {
    const base = { iconSizeSetting: 'auto', autoArrange: false, nativeAutoArrange: false };
    assert.equal(syncAllowed(base), true);
    assert.equal(syncAllowed({ ...base, nativeAutoArrange: null }), true);
    assert.equal(syncAllowed({ ...base, iconSizeSetting: 'large' }), false);
    assert.equal(syncAllowed({ ...base, autoArrange: true }), false);
    assert.equal(syncAllowed({ ...base, nativeAutoArrange: true }), false);
  });

  test('asks only for points the shell is not believed to have', () => {
    const known = new Map([['k1', { x: 10, y: 20 }], ['k2', { x: 5, y: 5 }]]);
    const { request, keys } = syncRequest(
      [
        { key: 'k1', path: '/d/1', point: { x: 10, y: 20 } },
        { key: 'k2', path: '/d/2', point: { x: 6, y: 5 } },
        { key: 'k3', path: '/d/3', point: { x: 0, y: 0 } },
      ],
      known,
    );
    assert.deepEqual(request, [{ path: '/d/2', x: 6, y: 5 }, { path: '/d/3', x: 0, y: 0 }]);
    assert.deepEqual(keys, ['k2', 'k3']);
  });

  test('keys the shell did not name are asked for again; names match by position key', () => {
    assert.deepEqual(unmovedKeys(['/d/a', '/d/b'].map(iconKey), ['/d//a'], iconKey), [iconKey('/d/b')]);
    // A name in another case is another item: moving it moved nothing of these.
    assert.deepEqual(unmovedKeys(['/d/a', '/d/b'].map(iconKey), ['/D/A'], iconKey), ['/d/a', '/d/b'].map(iconKey));
    assert.deepEqual(unmovedKeys(['x'], null, iconKey), ['x']);
  });
});

describe('auto-arrange from the shell', () => {
  const cases = [
    ['a change of the shell is adopted', { nativeAutoArrange: false, pendingAutoArrange: null, autoArrange: false }, true, true],
    ['the first report is a change', { nativeAutoArrange: null, pendingAutoArrange: null, autoArrange: false }, true, true],
    ['an unchanged flag leaves the setting alone', { nativeAutoArrange: true, pendingAutoArrange: null, autoArrange: false }, true, false],
    ['never while ours is on its way', { nativeAutoArrange: false, pendingAutoArrange: false, autoArrange: false }, true, false],
    ['nothing to adopt when both agree', { nativeAutoArrange: false, pendingAutoArrange: null, autoArrange: true }, true, false],
  ];
  for (const [name, state, flag, adopt] of cases) {
    test(name, () => {
      const step = nativeAutoArrangeStep(state, flag);
      assert.equal(step.adopt, adopt);
      assert.equal(step.nativeAutoArrange, flag);
    });
  }
});
