// The desktop icon lattice: conversions between the layer and the screen, the shell's grid phase, the cells
// and the order in which free ones are handed out around tiles and icons.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  cellRect,
  drawnCorner,
  gridInset,
  gridPhase,
  latticeArea,
  latticeCells,
  latticeOrigin,
  latticeSize,
  layerToScreen,
  nearestFreeCell,
  placeInLattice,
  rectsOverlap,
  resolveCell,
  screenToLayer,
  shellIconBoxes,
  sizeForPixels,
} from '../../../frontend/src/desktop/model/lattice.js';

const bounds = (over = {}) => ({ origin_x: 0, origin_y: 0, width: 1920, height: 1080, scale: 1, primary_width: 1920, primary_height: 1080, ...over });

test('layer and screen points convert both ways, around a negative origin and any scale', () => {
  const cases = [
    [bounds(), { x: 10, y: 20 }, { x: 10, y: 20 }],
    [bounds({ origin_x: -1920, scale: 1.25 }), { x: 1600, y: 80 }, { x: 80, y: 100 }],
    [bounds({ origin_x: -100, origin_y: -50, scale: 2 }), { x: 50, y: 25 }, { x: 0, y: 0 }],
    [bounds({ scale: 0 }), { x: 7, y: 9 }, { x: 7, y: 9 }],
    [bounds({ scale: Number.NaN }), { x: 7, y: 9 }, { x: 7, y: 9 }],
  ];
  for (const [b, layer, screen] of cases) {
    assert.deepEqual(layerToScreen(layer, b), screen);
    assert.deepEqual(screenToLayer(screen, b), layer);
  }
});

test('the grid phase is the most common residue, the smaller on a tie, and nothing without a step or values', () => {
  assert.equal(gridPhase([10, 106, 202, 75], 96), 10);
  assert.equal(gridPhase([-86, 10], 96), 10);
  assert.equal(gridPhase([5, 7], 96), 5);
  assert.equal(gridPhase([7.6, 103.4], 96), 7);
  assert.equal(gridPhase([], 96), null);
  assert.equal(gridPhase([3], 0), null);
});

test('touching edges do not overlap', () => {
  const a = { left: 0, top: 0, right: 10, bottom: 10 };
  assert.equal(rectsOverlap(a, { left: 10, top: 0, right: 20, bottom: 10 }), false);
  assert.equal(rectsOverlap(a, { left: 0, top: 10, right: 10, bottom: 20 }), false);
  assert.equal(rectsOverlap(a, { left: 9, top: 9, right: 20, bottom: 20 }), true);
});

test('with "auto" the cell follows the shell: spacing 75 × 100 at 1.25 gives 60 × 80 anchored at the grid phase', () => {
  const state = { iconSizeSetting: 'auto', iconSize: 'large', nativeSpacing: [75, 100], nativeOrigin: { x: 20, y: 5 } };
  const b = bounds({ origin_x: -1600, scale: 1.25 });
  assert.deepEqual(resolveCell(state, b), { width: 60, height: 80 });
  assert.equal(gridInset(state, { width: 60, height: 80 }), 6);
  assert.deepEqual(latticeOrigin(state, b), { x: 1296, y: 4 });
  // Fixed sizes keep their own cells, the margin and no inset.
  const fixed = { ...state, iconSizeSetting: 'small', iconSize: 'small' };
  assert.deepEqual(resolveCell(fixed, b), { width: 60, height: 64 });
  assert.equal(gridInset(fixed, resolveCell(fixed, b)), 0);
  assert.deepEqual(latticeOrigin(fixed, b), { x: 1296, y: 10 });
  assert.deepEqual(latticeOrigin({ ...state, nativeSpacing: null }, bounds()), { x: 16, y: 10 });
});

test('an icon is drawn its inset left of its point, but its cell never leaves the layer', () => {
  const cell = { width: 96, height: 96 };
  const layer = { width: 1280, height: 800 };
  const cases = [
    [{ x: 24, y: 0 }, 24, { left: 0, top: 0 }],
    [{ x: 100, y: 40 }, 24, { left: 76, top: 40 }],
    // The shell put the image at the screen's edge: the name would lose its first letters.
    [{ x: 0, y: 10 }, 24, { left: 0, top: 10 }],
    [{ x: -30, y: -5 }, 0, { left: 0, top: 0 }],
    [{ x: 1270, y: 790 }, 24, { left: 1184, top: 704 }],
  ];
  for (const [point, inset, corner] of cases) assert.deepEqual(drawnCorner(point, inset, cell, layer), corner, JSON.stringify(point));
  // Without a known layer size only the left and top edges hold.
  assert.deepEqual(drawnCorner({ x: 5000, y: -1 }, 24, cell, { width: Number.NaN, height: 0 }), { left: 4976, top: 0 });
  assert.deepEqual(drawnCorner({ x: 10, y: 10 }, 0, cell, null), { left: 10, top: 10 });
});

test('the shell\'s icons stand in their cells on its grid, in layer pixels', () => {
  const items = [{ key: '::trash', x: 30, y: 0 }, { key: '/d/a', x: 150, y: 120 }, { key: 'bad', x: 'x', y: 1 }];
  // Spacing 120 at 1.25: cells of 96 CSS px, the image 24 px in from the cell's left.
  assert.deepEqual(shellIconBoxes(items, { spacing: [120, 120] }, bounds({ scale: 1.25 })), [
    { left: 0, top: 0, right: 96, bottom: 96 },
    { left: 96, top: 96, right: 192, bottom: 192 },
  ]);
  // Without a spacing the default cell, from the point itself; a window left of the origin moves them right.
  assert.deepEqual(shellIconBoxes(items.slice(0, 1), { spacing: null }, bounds({ origin_x: -100 })), [
    { left: 130, top: 0, right: 226, bottom: 98 },
  ]);
  assert.deepEqual(shellIconBoxes(null, null, bounds()), []);
});

test('the lattice spans the primary monitor from its origin, column by column', () => {
  const state = { iconSizeSetting: 'large', iconSize: 'large' };
  assert.deepEqual(latticeSize(bounds({ primary_width: 0, primary_height: 0, width: 0, height: 0 })), { width: 2560, height: 1440 });
  const b = bounds({ primary_width: 400, primary_height: 300, width: 800, height: 300 });
  const area = latticeArea(state, b);
  assert.deepEqual(area, { x: 16, y: 10, width: 384, height: 290 });
  const cells = latticeCells(area, { width: 96, height: 98 });
  assert.equal(cells.length, 4 * 2);
  assert.deepEqual(cells.slice(0, 3), [{ x: 16, y: 10 }, { x: 16, y: 108 }, { x: 112, y: 10 }]);
  // An area smaller than one cell still has one.
  assert.equal(latticeCells({ x: 0, y: 0, width: 10, height: 10 }, { width: 96, height: 98 }).length, 1);
  assert.equal(sizeForPixels(44), 'large');
  assert.equal(sizeForPixels(28), 'medium');
  assert.equal(sizeForPixels(27), 'small');
});

test('placing skips cells under tiles and taken cells; keys left over when the lattice is full keep no cell', () => {
  const cell = { width: 10, height: 10 };
  const cells = latticeCells({ x: 0, y: 0, width: 20, height: 20 }, cell);
  const tile = { left: 6, top: 6, right: 14, bottom: 14 }; // touches the cell at 10,10 and the first one
  const placed = placeInLattice(['a', 'b', 'c'], [{ x: 0, y: 10 }], cells, cell, [{ left: 12, top: 12, right: 20, bottom: 20 }]);
  assert.deepEqual([...placed], [['a', { x: 0, y: 0 }], ['b', { x: 10, y: 0 }]]);
  assert.deepEqual(placeInLattice(['a'], [], cells, cell, [tile]).size, 0);
  // Nearest free cell: the smallest distance, the first in visiting order on a tie.
  assert.deepEqual(nearestFreeCell(cells, cell, 9, 9, [cellRect({ x: 10, y: 10 }, cell)], []), { x: 0, y: 10 });
  assert.deepEqual(nearestFreeCell(cells, cell, 5, 5, [], []), { x: 0, y: 0 });
  assert.equal(nearestFreeCell(cells, cell, 0, 0, [], [{ left: 0, top: 0, right: 20, bottom: 20 }]), null);
});
