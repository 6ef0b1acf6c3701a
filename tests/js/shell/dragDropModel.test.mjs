// The pure parts of dragging: which zone takes a drop, the destination markers, and where a dragged tab goes.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import {
  caretLeft,
  crossTileTarget,
  dockOverlayBox,
  reorderIndex,
  tabSlotAt,
} from '../../../frontend/src/shell/model/dragGeometry.js';
import {
  atWindowEdge,
  boxContains,
  chooseDropZone,
  EXTERNAL_MARKER,
  externalPayload,
  ghostText,
  hasRealPaths,
  newTabDest,
  parseNewTabDest,
  passedThreshold,
} from '../../../frontend/src/shell/model/dropZones.js';

const box = (left, top, width, height) => ({ left, top, width, height });

describe('chooseDropZone', () => {
  // Each zone records whether it was asked, so the test sees which ones the walk skipped.
  const zone = (name, priority, b, destination = name) => ({ name, priority, box: b, asked: 0,
    accept(payload) {
      this.asked += 1;
      return typeof destination === 'function' ? destination(payload) : destination;
    } });
  const choose = (zones, x, y, payload = { paths: ['/a'] }) =>
    chooseDropZone(zones, (z) => z.box, x, y, payload, {})?.zone.name ?? null;

  test('the highest priority that accepts wins, the earlier registered on a tie', () => {
    const background = zone('background', 0, box(0, 0, 400, 400));
    const row = zone('row', 1, box(0, 0, 400, 400));
    const first = zone('first', 2, box(0, 0, 200, 40));
    const second = zone('second', 2, box(100, 0, 200, 40));
    const zones = [background, row, first, second];
    assert.equal(choose(zones, 150, 20), 'first');
    assert.equal(second.asked, 0, 'a zone of equal priority is not even asked');
    assert.equal(choose(zones, 250, 20), 'second');
    assert.equal(choose(zones, 50, 300), 'row');
  });

  test('a zone that refuses leaves the drop to the zones under it', () => {
    const zones = [zone('pane', 0, box(0, 0, 400, 400)), zone('strip', 2, box(0, 0, 400, 40), null)];
    assert.equal(choose(zones, 10, 10), 'pane');
    const refusing = [zone('strip', 2, box(0, 0, 400, 40), null)];
    assert.equal(choose(refusing, 10, 10), null);
  });

  test('edges are inside; empty boxes and points outside take nothing', () => {
    const cases = [
      [box(10, 10, 100, 50), 10, 10, true],
      [box(10, 10, 100, 50), 110, 60, true],
      [box(10, 10, 100, 50), 110.5, 60, false],
      [box(10, 10, 100, 50), 9, 30, false],
      [box(10, 10, 0, 50), 10, 30, false],
      [box(10, 10, 100, 0), 50, 10, false],
      [null, 0, 0, false],
    ];
    for (const [b, x, y, inside] of cases) {
      assert.equal(boxContains(b, x, y), inside, JSON.stringify([b, x, y]));
      assert.equal(choose([zone('z', 0, b)], x, y) === 'z', inside);
    }
  });

  test('the desktop takes a hovering external drag only once its files are named', () => {
    const desktop = zone('desktop', -1, box(0, 0, 800, 600), (p) => (hasRealPaths(p) ? '\u0000desktop' : null));
    assert.equal(choose([desktop], 100, 100, externalPayload([])), null);
    assert.equal(choose([desktop], 100, 100, externalPayload(['/home/u/a.txt'])), 'desktop');
  });
});

describe('markers, threshold and texts', () => {
  test('new-tab destinations round-trip and nothing else parses as one', () => {
    assert.equal(parseNewTabDest(newTabDest(0)), 0);
    assert.equal(parseNewTabDest(newTabDest(12)), 12);
    for (const text of ['\u0000newtab', '\u0000newtab-1', '\u0000newtab1.5', '\u0000newtab 2', 'newtab3', '/tmp', null]) {
      assert.equal(parseNewTabDest(text), null, JSON.stringify(text));
    }
  });

  test('a drag starts at 5 px along either axis', () => {
    assert.equal(passedThreshold(4, 4), false);
    assert.equal(passedThreshold(-4.9, 0), false);
    assert.equal(passedThreshold(5, 0), true);
    assert.equal(passedThreshold(0, -5), true);
  });

  test('the window edge is its outermost pixel on each side', () => {
    const cases = [[0, 300, true], [1, 300, false], [500, -3, true], [999, 300, true], [998, 300, false], [500, 699, true], [500, 698, false]];
    for (const [x, y, edge] of cases) assert.equal(atWindowEdge(x, y, 1000, 700), edge, `${x},${y}`);
  });

  test('ghost text and external payloads', () => {
    assert.equal(ghostText('报告.docx', 1), '报告.docx');
    assert.equal(ghostText('报告.docx', 3), '报告.docx 等 3 项');
    assert.deepEqual(externalPayload(undefined), {
      paths: [EXTERNAL_MARKER], sourceDir: EXTERNAL_MARKER, sourceTile: '', sourceKind: 'external',
    });
    assert.deepEqual(externalPayload(['/a', '/b']).paths, ['/a', '/b']);
    assert.equal(hasRealPaths({ paths: ['/a', EXTERNAL_MARKER] }), false);
    assert.equal(hasRealPaths({ paths: [] }), false);
  });
});

describe('tab geometry', () => {
  const chips = [box(0, 0, 100, 30), box(100, 0, 100, 30), box(200, 0, 100, 30)];

  test('slots and the index a tab ends at', () => {
    const slots = [[-5, 0], [49, 0], [50, 1], [149, 1], [251, 3], [999, 3]];
    for (const [x, slot] of slots) assert.equal(tabSlotAt(chips, x), slot, `x=${x}`);
    assert.equal(tabSlotAt([], 10), 0);
    // Tab 0 put down after tab 2 ends at index 2; put down in front of itself it stays.
    assert.equal(reorderIndex(3, 0), 2);
    assert.equal(reorderIndex(0, 0), 0);
    assert.equal(reorderIndex(1, 0), 0);
    assert.equal(reorderIndex(0, 2), 0);
  });

  test('cross-tile targets: dock in the outer 28 % of any tile, merge in the middle of another', () => {
    const tiles = [
      { id: 'src', box: box(0, 0, 400, 300) },
      { id: 'other', box: box(500, 0, 400, 300) },
      { id: 'hidden', box: box(0, 0, 0, 0) },
    ];
    const at = (x, y) => crossTileTarget(tiles, x, y, 'src', (tile) => `slot of ${tile.id}`);
    const cases = [
      [10, 150, { tileId: 'src', kind: 'dock', place: 'left' }],
      [390, 150, { tileId: 'src', kind: 'dock', place: 'right' }],
      [200, 20, { tileId: 'src', kind: 'dock', place: 'top' }],
      [200, 290, { tileId: 'src', kind: 'dock', place: 'bottom' }],
      [200, 150, null],
      [700, 150, { tileId: 'other', kind: 'merge', slot: 'slot of other' }],
      [612, 150, { tileId: 'other', kind: 'dock', place: 'left' }],
      [616, 150, { tileId: 'other', kind: 'merge', slot: 'slot of other' }],
      [950, 150, null],
      // In a corner the horizontal edges are named first.
      [0, 0, { tileId: 'src', kind: 'dock', place: 'left' }],
      [400, 300, { tileId: 'src', kind: 'dock', place: 'right' }],
    ];
    for (const [x, y, expected] of cases) assert.deepEqual(at(x, y), expected, `${x},${y}`);
  });

  test('the overlay sits 2 px inside the tile, on the docking half', () => {
    const b = box(100, 50, 400, 300);
    assert.deepEqual(dockOverlayBox(b, { kind: 'dock', place: 'left' }), { className: 'tab-dock-overlay dock-left', left: 102, top: 52, width: 198, height: 296 });
    assert.deepEqual(dockOverlayBox(b, { kind: 'dock', place: 'right' }), { className: 'tab-dock-overlay dock-right', left: 300, top: 52, width: 198, height: 296 });
    assert.deepEqual(dockOverlayBox(b, { kind: 'dock', place: 'top' }), { className: 'tab-dock-overlay dock-top', left: 102, top: 52, width: 396, height: 148 });
    assert.deepEqual(dockOverlayBox(b, { kind: 'dock', place: 'bottom' }), { className: 'tab-dock-overlay dock-bottom', left: 102, top: 200, width: 396, height: 148 });
    assert.deepEqual(dockOverlayBox(b, { kind: 'merge', slot: 1 }), { className: 'tab-dock-overlay merge', left: 102, top: 52, width: 396, height: 296 });
  });

  test('the caret stands at the left edge of the slot chip, past the last at its right edge', () => {
    const scrolled = [box(40, 0, 100, 30), box(140, 0, 100, 30)];
    assert.equal(caretLeft(scrolled, 0, 50, 20), 10);
    assert.equal(caretLeft(scrolled, 1, 50, 20), 110);
    assert.equal(caretLeft(scrolled, 2, 50, 20), 210);
    assert.equal(caretLeft(scrolled, 7, 50, 0), 190);
    assert.equal(caretLeft([], 0, 50, 0), null);
  });
});
