// Board geometry: fitting and rescaling, resizing, the first layouts, the cascade, guides, edge zones,
// pushing tiles aside, templates and the desktop's screen-pixel conversions.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import {
  cascadeRect,
  clamp,
  clampRect,
  desktopInitialLayout,
  edgeSnapZoneAt,
  edgeZoneRect,
  fitRect,
  fromStoredRect,
  initialLayout,
  layoutTemplatesFor,
  layoutTriggerArea,
  pushAway,
  rescaleRect,
  resizeRect,
  resizeToContentGrid,
  resolveOverlaps,
  snapMoveToGuides,
  snapResizeToGuides,
  templateRects,
  toStoredRect,
} from '../../../frontend/src/boards/model/boardGeometry.js';

const r = (x, y, w, h) => ({ x, y, w, h });

describe('fitting, clamping, rescaling', () => {
  test('fitRect snaps to the grid, keeps the minimum size and stays on the canvas', () => {
    const cases = [
      ['tiny canvas', r(50, 50, 100, 100), 200, 100, r(0, 0, 256, 176)],
      ['grid', r(3, 5, 301, 203), 2000, 2000, r(0, 8, 304, 200)],
      ['off the right edge', r(1900, -40, 400, 300), 2000, 1000, r(1600, 0, 400, 304)],
      ['larger than the canvas', r(0, 0, 5000, 5000), 1000, 600, r(0, 0, 1000, 600)],
      ['unknown canvas is 1200 x 800', r(2000, 2000, 300, 200), 0, -1, r(896, 600, 304, 200)],
    ];
    for (const [name, rect, W, H, want] of cases) assert.deepEqual(fitRect(rect, W, H), want, name);
  });

  test('clamp answers the low bound when the range is empty', () => {
    assert.equal(clamp(5, 10, 3), 10);
    assert.equal(clamp(5, 0, 3), 3);
    assert.equal(clamp(-1, 0, 3), 0);
  });

  test('clampRect keeps the rectangle inside without grid or minimum', () => {
    assert.deepEqual(clampRect(r(-5, 90, 50, 30), 100, 100), r(0, 70, 50, 30));
    assert.deepEqual(clampRect(r(10, 10, 500, 30), 100, 100), r(0, 10, 100, 30));
  });

  test('rescaleRect scales by the canvas ratio with a floor of 96 x 64', () => {
    assert.deepEqual(rescaleRect(r(100, 100, 300, 200), 1000, 800, 500, 400), r(50, 50, 150, 100));
    assert.deepEqual(rescaleRect(r(100, 100, 300, 200), 1000, 800, 100, 80), r(4, 10, 96, 64));
    assert.deepEqual(rescaleRect(r(100, 100, 300, 200), 0, 0, 1000, 800), r(100, 100, 300, 200));
  });
});

describe('resizing', () => {
  test('resizeRect moves the dragged edges and stops them at the minimum size', () => {
    const start = r(400, 400, 400, 300);
    const cases = [
      ['right', 40, 0, { right: true }, r(400, 400, 440, 304)],
      ['bottom-right', 40, 24, { right: true, bottom: true }, r(400, 400, 440, 328)],
      ['left', -40, 0, { left: true }, r(360, 400, 440, 304)],
      ['left past the minimum keeps the right edge', 300, 0, { left: true }, r(544, 400, 256, 304)],
      ['top past the minimum keeps the bottom edge, then the grid', 0, 200, { top: true }, r(400, 528, 400, 176)],
    ];
    for (const [name, dx, dy, edges, want] of cases) assert.deepEqual(resizeRect(start, dx, dy, edges, 2000, 2000), want, name);
  });

  test('resizeToContentGrid snaps within the threshold to whole cells and puts a guide on the dragged edge', () => {
    // cells of 100 x 80; chrome 20 wide, 40 high; inner 407 x 245 -> 400 x 240
    const right = resizeToContentGrid(r(100, 100, 427, 285), { right: true }, 100, 80, 20, 40, 2000, 2000);
    assert.deepEqual(right.bounds, r(100, 100, 420, 280));
    assert.equal(right.snappedW, true);
    assert.equal(right.snappedH, true);
    assert.deepEqual(right.guides, { v: [520], h: [380] });

    const left = resizeToContentGrid(r(100, 100, 427, 285), { left: true, top: true }, 100, 80, 20, 40, 2000, 2000);
    assert.deepEqual(left.bounds, r(107, 105, 420, 280));
    assert.deepEqual(left.guides, { v: [107], h: [105] });

    const far = resizeToContentGrid(r(100, 100, 470, 300), { right: true }, 100, 0, 20, 40, 2000, 2000);
    assert.equal(far.snappedW, false);
    assert.equal(far.snappedH, false);
    assert.deepEqual(far.bounds, r(100, 100, 470, 300));

    // A snapped width below the minimum tile width is refused.
    const narrow = resizeToContentGrid(r(0, 0, 225, 300), { right: true }, 100, 0, 20, 0, 2000, 2000);
    assert.equal(narrow.snappedW, false);

    // A snap that the canvas would clip is not a snap.
    const clipped = resizeToContentGrid(r(0, 0, 427, 300), { right: true }, 100, 0, 20, 0, 410, 2000);
    assert.equal(clipped.snappedW, false);
    assert.deepEqual(clipped.guides.v, []);
  });
});

describe('first layouts and the cascade', () => {
  test('one tile fills the canvas inside the margin', () => {
    assert.deepEqual(initialLayout(['a'], 1200, 800), { a: r(16, 16, 1168, 768) });
  });

  test('three tiles make two columns and two rows; the third sits at column 0, row 1', () => {
    const rects = initialLayout(['a', 'b', 'c'], 1200, 800);
    // cell 576 x 376
    assert.deepEqual(rects, { a: r(16, 16, 576, 376), b: r(608, 16, 576, 376), c: r(16, 408, 576, 376) });
  });

  test('five tiles take three columns; placed tiles keep their rectangle and the slots after them', () => {
    const existing = { a: r(0, 0, 300, 300) };
    const rects = initialLayout(['a', 'b', 'c', 'd', 'e'], 1200, 800, existing);
    assert.deepEqual(rects.a, existing.a);
    // slots 1..4; cell (1200 - 64) / 3 = 378.67 wide, (800 - 48) / 2 = 376 high
    assert.deepEqual(rects.b, fitRect(r(16 + 394.666, 16, 378.666, 376), 1200, 800));
    assert.deepEqual(rects.e, fitRect(r(16 + 394.666, 408, 378.666, 376), 1200, 800));
    const full = { a: r(0, 0, 300, 300), b: r(300, 0, 300, 300) };
    assert.deepEqual(initialLayout(['a', 'b'], 1200, 800, full), full);
    assert.deepEqual(initialLayout(['a'], 0, 0), { a: r(16, 16, 1168, 768) });
  });

  test('the desktop view starts with small tiles from the top left', () => {
    const cases = [
      // W, H, ids, slot rects: width min(400, ...), height min(300, round(H * 0.4)), gap 14, fitted
      ['one tile on the default canvas', 0, 0, ['a'], { a: r(16, 16, 400, 304) }],
      ['two tiles side by side', 1280, 800, ['a', 'b'], { a: r(16, 16, 400, 304), b: r(432, 16, 400, 304) }],
      [
        'three tiles in two columns',
        1280,
        800,
        ['a', 'b', 'c'],
        { a: r(16, 16, 400, 304), b: r(432, 16, 400, 304), c: r(16, 328, 400, 304) },
      ],
      [
        'narrow and low: width (1000 - 32 - 28) / 3, height round(500 * 0.4)',
        1000,
        500,
        ['a', 'b', 'c', 'd', 'e'],
        {
          a: r(16, 16, 312, 200),
          b: r(344, 16, 312, 200),
          c: r(672, 16, 312, 200),
          d: r(16, 232, 312, 200),
          e: r(344, 232, 312, 200),
        },
      ],
    ];
    for (const [name, W, H, ids, want] of cases) assert.deepEqual(desktopInitialLayout(ids, W, H), want, name);
    const kept = desktopInitialLayout(['a', 'b'], 1280, 800, { a: r(500, 500, 300, 300) });
    assert.deepEqual(kept, { a: r(500, 500, 300, 300), b: r(432, 16, 400, 304) });
  });

  test('the first desktop layout stands right of the desktop icons at the top left, where there is room', () => {
    // Two columns of 96-pixel icon cells from the screen's left edge.
    const column = (left) => [0, 96, 192].map((top) => ({ left, top, right: left + 96, bottom: top + 96 }));
    const icons = [...column(0), ...column(96)];
    const cases = [
      ['no icons: the margin', 1280, 800, ['a'], [], { a: r(16, 16, 400, 304) }],
      ['right of both columns and the gap', 1280, 800, ['a'], icons, { a: r(208, 16, 400, 304) }],
      ['two tiles side by side, both clear', 1280, 800, ['a', 'b'], icons, { a: r(208, 16, 400, 304), b: r(624, 16, 400, 304) }],
      ['an icon further right in the way as well', 1280, 800, ['a'], [...icons, { left: 500, top: 10, right: 596, bottom: 106 }], { a: r(608, 16, 400, 304) }],
      ['icons below the tiles do not count', 1280, 800, ['a'], [{ left: 0, top: 600, right: 96, bottom: 696 }], { a: r(16, 16, 400, 304) }],
      ['no room right of them: the margin stands', 600, 800, ['a'], icons, { a: r(16, 16, 400, 304) }],
    ];
    for (const [name, W, H, ids, clear, want] of cases) assert.deepEqual(desktopInitialLayout(ids, W, H, {}, clear), want, name);
  });

  test('the cascade steps 26 px per tile and starts again after eight', () => {
    const offsets = [1, 2, 7, 8, 9].map((n) => cascadeRect(n, 2000, 2000).x);
    // 16 + (n mod 8) * 26 = 42, 68, 198, 16, 42 before the grid: 40, 72, 200, 16, 40
    assert.deepEqual(offsets, [40, 72, 200, 16, 40]);
    assert.deepEqual(cascadeRect(9, 2000, 2000), r(40, 40, 440, 344));
    assert.deepEqual(cascadeRect(7, 500, 400), r(60, 56, 440, 344));
  });
});

describe('guides', () => {
  test('a move snaps the closest edge or centre within 6 px; the canvas centre comes first', () => {
    const cases = [
      ['left edge to another tile', r(105, 300, 200, 100), [r(0, 0, 100, 100)], r(100, 300, 200, 100), { v: [100], h: [] }],
      ['centre to the canvas centre', r(397, 600, 200, 100), [], r(400, 600, 200, 100), { v: [500], h: [] }],
      ['right edge to the canvas edge', r(796, 300, 200, 100), [], r(800, 300, 200, 100), { v: [1000], h: [] }],
      ['nothing within 6 px', r(150, 300, 200, 100), [], r(150, 300, 200, 100), { v: [], h: [] }],
      ['top to another tile bottom', r(300, 104, 100, 100), [r(0, 0, 50, 100)], r(300, 100, 100, 100), { v: [], h: [100] }],
      [
        'closer pair wins over an earlier one',
        r(102, 300, 200, 100),
        [r(0, 0, 99, 10), r(0, 0, 101, 10)],
        r(101, 300, 200, 100),
        { v: [101], h: [] },
      ],
    ];
    for (const [name, rect, others, bounds, guides] of cases) {
      assert.deepEqual(snapMoveToGuides(rect, others, 1000, 1000), { bounds, guides }, name);
    }
  });

  test('a resize snaps only the dragged edge, and only when the tile stays large enough and inside', () => {
    const other = [r(600, 0, 100, 100)];
    assert.deepEqual(snapResizeToGuides(r(100, 100, 496, 300), { right: true }, other, 1000, 1000), {
      bounds: r(100, 100, 500, 300),
      guides: { v: [600], h: [] },
    });
    assert.deepEqual(snapResizeToGuides(r(604, 100, 300, 300), { left: true }, other, 1000, 1000), {
      bounds: r(600, 100, 304, 300),
      guides: { v: [600], h: [] },
    });
    const skipped = snapResizeToGuides(r(100, 100, 496, 300), { right: true }, other, 1000, 1000, { skipX: true });
    assert.deepEqual(skipped.guides, { v: [], h: [] });
    // The guide at 600 would leave 252 px: below the minimum width.
    const narrow = snapResizeToGuides(r(348, 100, 256, 300), { left: true }, other, 1000, 1000, {});
    assert.deepEqual(narrow.bounds, r(348, 100, 256, 300));
    assert.deepEqual(snapResizeToGuides(r(100, 100, 400, 197), { bottom: true }, [], 1000, 600).bounds, r(100, 100, 400, 200));
  });
});

describe('edge zones, overlaps and templates', () => {
  test('zones under the pointer: corners before edges, the reserved top centre answers none', () => {
    const topReserved = layoutTriggerArea(1000);
    const cases = [
      [10, 10, 'tl'],
      [990, 10, 'tr'],
      [10, 790, 'bl'],
      [990, 790, 'br'],
      [10, 300, 'left'],
      [980, 300, 'right'],
      [500, 780, 'bottom'],
      [100, 5, 'maximize'],
      [500, 5, null],
      [500, 300, null],
    ];
    for (const [px, py, zone] of cases) {
      const hit = edgeSnapZoneAt(px, py, 1000, 800, { topReserved });
      assert.equal(hit?.zone ?? null, zone, `${px},${py}`);
      if (hit) assert.deepEqual(hit.rect, edgeZoneRect(zone, 1000, 800));
    }
    assert.equal(edgeSnapZoneAt(0, 0, 0, 800), null);
    assert.equal(edgeSnapZoneAt(500, 5, 1000, 800).zone, 'maximize');
  });

  test('zone rectangles on a 1000 x 800 canvas with a 16 px gap', () => {
    const cases = [
      ['left', r(16, 16, 476, 768)],
      ['right', r(508, 16, 476, 768)],
      ['top', r(16, 16, 968, 376)],
      ['bottom', r(16, 408, 968, 376)],
      ['tl', r(16, 16, 476, 376)],
      ['tr', r(508, 16, 476, 376)],
      ['bl', r(16, 408, 476, 376)],
      ['br', r(508, 408, 476, 376)],
      ['maximize', r(16, 16, 968, 768)],
    ];
    for (const [zone, want] of cases) assert.deepEqual(edgeZoneRect(zone, 1000, 800), want, zone);
  });

  test('the template trigger is 40 % of the width, at most 480 px, centred', () => {
    assert.deepEqual(layoutTriggerArea(1000), { x: 300, width: 400 });
    assert.deepEqual(layoutTriggerArea(2000), { x: 760, width: 480 });
  });

  test('pushAway picks the nearest free place beside the obstacle, or null', () => {
    const obstacle = r(100, 100, 200, 200);
    assert.deepEqual(pushAway(r(500, 500, 100, 100), [obstacle], 1000, 1000), r(500, 500, 100, 100));
    // left: floor8(0) = 0 (250 away); right: ceil8(300) = 304 (54); above: y 0 (150); below: y 304 (154)
    assert.deepEqual(pushAway(r(250, 150, 100, 100), [obstacle], 1000, 1000), r(304, 150, 100, 100));
    // touching edges do not overlap
    assert.deepEqual(pushAway(r(300, 100, 100, 100), [obstacle], 1000, 1000), r(300, 100, 100, 100));
    assert.equal(pushAway(r(0, 0, 300, 300), [r(0, 0, 300, 300)], 300, 300), null);
  });

  test('resolveOverlaps moves the overlapped unlocked tiles aside and never moves locked ones', () => {
    const placed = r(16, 16, 476, 768);
    const others = [
      { id: 'a', bounds: r(400, 100, 200, 200) },
      { id: 'b', bounds: r(720, 100, 200, 200) },
      { id: 'c', bounds: r(100, 500, 200, 200) },
    ];
    // a goes right of the placed tile (ceil8(492) = 496), clear of b; c is pushed below the placed tile as far
    // as the canvas lets it, which still overlaps, so it goes right too; b never overlapped and stays
    assert.deepEqual(resolveOverlaps(placed, others, [], 1000, 800), {
      a: r(496, 100, 200, 200),
      c: r(496, 500, 200, 200),
    });
    // A tile with no free place stays where it is.
    assert.deepEqual(resolveOverlaps(placed, [{ id: 'z', bounds: r(0, 0, 1000, 800) }], [], 1000, 800), {});
    const blocked = resolveOverlaps(placed, [{ id: 'a', bounds: r(400, 100, 200, 200) }], [r(496, 0, 504, 800)], 1000, 800);
    assert.deepEqual(blocked, {});
  });

  test('templates by tile count, then always the automatic grid', () => {
    const ids = (n) => layoutTemplatesFor(n).map((t) => t.id);
    assert.deepEqual(ids(2), ['split-h', 'split-v', 'grid']);
    assert.deepEqual(ids(3), ['cols-3', 'focus-l', 'focus-r', 'focus-t', 'focus-b', 'grid']);
    assert.deepEqual(ids(4), ['grid-2x2', 'cols-4', 'grid']);
    assert.deepEqual(ids(0), ['grid']);
    const five = layoutTemplatesFor(5);
    assert.equal(five.length, 1);
    assert.equal(five[0].label, '自动网格');
    assert.deepEqual(
      five[0].zones.map((z) => [z.x, z.y]),
      [
        [0, 0],
        [1 / 3, 0],
        [2 / 3, 0],
        [0, 0.5],
        [1 / 3, 0.5],
      ],
    );
    assert.deepEqual(layoutTemplatesFor(3)[1].zones, [r(0, 0, 0.5, 1), r(0.5, 0, 0.5, 0.5), r(0.5, 0.5, 0.5, 0.5)]);
    assert.equal(layoutTemplatesFor(4)[0].label, '2 × 2');
  });

  test('template rectangles fill the area inside the margin and touch each other', () => {
    const [left, right] = templateRects(layoutTemplatesFor(2)[0], 1000, 800);
    assert.deepEqual(left, r(16, 16, 484, 768));
    assert.deepEqual(right, r(500, 16, 484, 768));
    assert.deepEqual(templateRects(layoutTemplatesFor(1)[0], 0, 0), [r(16, 16, 1168, 768)]);
  });
});

describe('desktop screen pixels', () => {
  test('stored rectangles are screen pixels from the monitor union origin; the canvas is CSS pixels', () => {
    const bounds = { origin_x: -1920, origin_y: 0, scale: 1.5 };
    assert.deepEqual(fromStoredRect(r(-1620, 150, 600, 300), bounds), r(200, 100, 400, 200));
    assert.deepEqual(toStoredRect(r(200.2, 100.4, 400.3, 0.1), bounds), r(-1620, 151, 600, 1));
    assert.deepEqual(toStoredRect(fromStoredRect(r(10, 20, 300, 200), { scale: 0 }), {}), r(10, 20, 300, 200));
  });
});
