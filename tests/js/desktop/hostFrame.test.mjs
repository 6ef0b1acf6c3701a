// The desktop page's frame: the bounds at the page's own scale, the toast's anchor, the rectangles that the
// window takes the mouse in, and which stored rectangles the tiles start from.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { startLayout, toastAnchor, withPageScale } from '../../../frontend/src/desktop/model/desktopBounds.js';
import { toPhysicalRects, toScreenRects } from '../../../frontend/src/desktop/model/hitRects.js';

test('the page ratio replaces the host scale; a ratio that is no number above 0 counts as 1', () => {
  for (const [ratio, scale] of [[1.5, 1.5], [0, 1], [Number.NaN, 1], [-2, 1], [undefined, 1]]) {
    assert.equal(withPageScale({ origin_x: -5, scale: 3 }, ratio).scale, scale);
  }
  assert.deepEqual(withPageScale(null, 1), { origin_x: 0, origin_y: 0, width: 0, height: 0, scale: 1 });
});

test('toasts stand centred on the primary work area, 26 px above its bottom', () => {
  const bounds = { origin_x: -1920, origin_y: 0, width: 3840, height: 1200, scale: 1.25, primary_work_area: { x: 0, y: 0, width: 1920, height: 1040 } };
  assert.deepEqual(toastAnchor(bounds), { left: 2304, bottom: 154 });
  assert.equal(toastAnchor({ ...bounds, primary_work_area: null }), null);
  assert.equal(toastAnchor({ ...bounds, primary_work_area: { x: 0, y: 0, width: 0, height: 5 } }), null);
  assert.equal(toastAnchor({ ...bounds, scale: 0 }), null);
});

test('hit rectangles become whole device pixels whose edges meet, then screen pixels', () => {
  assert.deepEqual(toPhysicalRects([{ x: 0.3, y: 10.5, width: 99.4, height: 0.2 }], 1.25), [{ x: 0, y: 13, width: 125, height: 0 }]);
  assert.deepEqual(toPhysicalRects([{ x: 2, y: 2, width: 3, height: 3 }], Number.NaN), [{ x: 2, y: 2, width: 3, height: 3 }]);
  // Two boxes side by side stay side by side after rounding.
  const [a, b] = toPhysicalRects([{ x: 0, y: 0, width: 10.3, height: 1 }, { x: 10.3, y: 0, width: 10, height: 1 }], 1.5);
  assert.equal(a.x + a.width, b.x);
  assert.deepEqual(toScreenRects([{ x: 10, y: 10, width: 20, height: 20 }], 2, { origin_x: -1920, origin_y: -40 }), [
    { x: -1900, y: -20, width: 40, height: 40 },
  ]);
});

test('a start takes the profile for the tiles it names and the board rectangle for the others', () => {
  const board = { t1: { x: 0, y: 0, w: 10, h: 10 }, t2: { x: 50, y: 50, w: 10, h: 10 } };
  const profile = { t1: { x: 5, y: 5, w: 20, h: 20 }, gone: { x: 1, y: 1, w: 1, h: 1 } };
  assert.deepEqual(startLayout(board, profile, ['t1', 't2']), { t1: { x: 5, y: 5, w: 20, h: 20 }, t2: { x: 50, y: 50, w: 10, h: 10 } });
  assert.deepEqual(startLayout(undefined, profile, ['t1']), { t1: { x: 5, y: 5, w: 20, h: 20 } });
});
