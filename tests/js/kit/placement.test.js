import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  anchorCentre,
  effectiveViewport,
  placeMenu,
  placeSelectList,
  placeSubmenu,
  selectListWidth,
} from '../../../frontend/src/kit/placement.js';

const rect = (left, top, width, height) => ({ left, top, right: left + width, bottom: top + height, width, height });

test('a context menu stays 8 px inside the window', () => {
  const cases = [
    // x, y, menu size, window size → corner
    { at: [100, 50], size: [200, 150], view: [800, 600], expect: { left: 100, top: 50 } },
    { at: [800, 600], size: [200, 150], view: [800, 600], expect: { left: 592, top: 442 } },
    { at: [-30, -5], size: [200, 150], view: [800, 600], expect: { left: 8, top: 8 } },
    { at: [400, 300], size: [900, 700], view: [800, 600], expect: { left: 8, top: 8 } },
  ];
  for (const { at, size, view, expect } of cases) {
    assert.deepEqual(placeMenu(...at, ...size, ...view), expect, JSON.stringify({ at, size }));
  }
});

test('a submenu overlaps its item by 1 px, flips left at the right edge and stays 2 px inside', () => {
  // Room on the right: beside the item, 5 px above its top.
  assert.deepEqual(placeSubmenu(rect(100, 100, 180, 30), 180, 120, 1000, 700), { left: 279, top: 95 });
  // 280 + 180 > 400 − 2: opens on the left of the item, clamped when that crosses the left edge.
  assert.deepEqual(placeSubmenu(rect(100, 100, 180, 30), 180, 120, 400, 700), { left: 2, top: 95 });
  assert.deepEqual(placeSubmenu(rect(300, 100, 180, 30), 180, 120, 600, 700), { left: 121, top: 95 });
  // Taller than the room below: ends 2 px above the bottom, but never above 2 px from the top.
  assert.deepEqual(placeSubmenu(rect(100, 500, 180, 30), 180, 300, 1000, 700), { left: 279, top: 398 });
  assert.deepEqual(placeSubmenu(rect(100, 500, 180, 30), 180, 900, 1000, 700), { left: 279, top: 2 });
});

test('an anchored box is centred on its point, 12 px inside the window', () => {
  const view = [1000, 700];
  // Not measured yet: the fallback 360 × 160.
  assert.deepEqual(anchorCentre({ x: 1000, y: 0 }, 0, 0, ...view), { x: 808, y: 92 });
  assert.deepEqual(anchorCentre({ x: 500.4, y: 300.6 }, 0, 0, ...view), { x: 500, y: 301 });
  // Measured: its real size decides how far in it must sit.
  assert.deepEqual(anchorCentre({ x: 1000, y: 700 }, 380, 240, ...view), { x: 798, y: 568 });
  assert.deepEqual(anchorCentre({ x: 0, y: 0 }, 380, 240, ...view), { x: 202, y: 132 });
  // A window too small for the box and its margins: the far bound wins.
  assert.deepEqual(anchorCentre({ x: 0, y: 0 }, 380, 240, 300, 200), { x: 98, y: 68 });
});

test('a select list opens below its trigger, above when it must, never narrower than 176 px', () => {
  assert.equal(selectListWidth(120.4), 176);
  assert.equal(selectListWidth(196.6), 197);
  assert.deepEqual(effectiveViewport(0, 0), { width: 1024, height: 768 });
  assert.deepEqual(effectiveViewport(800, 0), { width: 800, height: 768 });

  const view = [800, 600];
  assert.deepEqual(placeSelectList(rect(100, 100, 196, 32), 196, 200, ...view), { left: 100, top: 136 });
  // Exactly fits below: 132 + 4 + 456 = 592 = 600 − 8.
  assert.deepEqual(placeSelectList(rect(100, 100, 196, 32), 196, 456, ...view), { left: 100, top: 136 });
  assert.deepEqual(placeSelectList(rect(100, 500, 196, 32), 196, 200, ...view), { left: 100, top: 296 });
  // Fits neither way: the top stays 8 px below the window's top.
  assert.deepEqual(placeSelectList(rect(100, 200, 196, 32), 196, 500, ...view), { left: 100, top: 8 });
  // Kept 8 px from both sides when the window is wide enough.
  assert.deepEqual(placeSelectList(rect(-20, 100, 100, 32), 176, 100, ...view), { left: 8, top: 136 });
  assert.deepEqual(placeSelectList(rect(700, 100, 90, 32), 176, 100, ...view), { left: 616, top: 136 });
  assert.deepEqual(placeSelectList(rect(700.6, 100.2, 90, 32), 176, 100, 2000, 900), { left: 701, top: 136 });
});
