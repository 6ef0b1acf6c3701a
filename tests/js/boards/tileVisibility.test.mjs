// Which tiles of a board are in view: rolled up, outside the visible part of the canvas, or a pane wholly
// under one opaque frame above it means out of view.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { tileVisibility, tilesInView } from '../../../frontend/src/boards/surface/model/tileVisibility.js';

const box = (x, y, w, h) => ({ x, y, w, h });
const A = box(0, 0, 400, 300);

// Each case: frames from the bottom of the stack to the top as [id, box, flags], the visible area, the ids
// in view (sorted).
const CASES = [
  { name: 'side by side', frames: [['a', A], ['b', box(400, 0, 400, 300)]], inView: ['a', 'b'] },
  { name: 'the lower of two equal frames is hidden', frames: [['a', A], ['b', A]], inView: ['b'], shown: ['b'] },
  { name: 'a frame inside a larger one above', frames: [['a', box(10, 10, 100, 100)], ['b', A]], inView: ['b'] },
  { name: 'a larger frame under a smaller one shows', frames: [['a', A], ['b', box(10, 10, 100, 100)]], inView: ['a', 'b'] },
  { name: 'half covered shows', frames: [['a', A], ['b', box(200, 0, 400, 300)]], inView: ['a', 'b'] },
  {
    name: 'covered by two frames together still counts as shown',
    frames: [['a', A], ['b', box(0, 0, 200, 300)], ['c', box(200, 0, 200, 300)]],
    inView: ['a', 'b', 'c'],
  },
  { name: 'rolled up is out of view', frames: [['a', A, { rolledUp: true }], ['b', box(500, 0, 100, 100)]], inView: ['b'], shown: ['a', 'b'] },
  {
    name: 'a rolled-up frame covers only its bar',
    frames: [['a', box(0, 0, 400, 32)], ['b', box(0, 0, 400, 32), { rolledUp: true }], ['c', box(0, 100, 50, 50)]],
    inView: ['c'],
  },
  { name: 'a see-through frame hides nothing', frames: [['a', A], ['b', A, { seeThrough: true }]], inView: ['a', 'b'] },
  {
    name: 'under a see-through frame under an opaque one',
    frames: [['a', A], ['b', A, { seeThrough: true }], ['c', A]],
    inView: ['c'],
  },
  {
    name: 'outside the visible area',
    frames: [['a', A], ['b', box(0, 900, 400, 300)]],
    area: box(0, 0, 1200, 840),
    inView: ['a'],
    shown: ['a'],
  },
  { name: 'touching the area edge only is outside', frames: [['a', box(0, 840, 400, 300)]], area: box(0, 0, 1200, 840), inView: [] },
  { name: 'no occlusion where every frame is glass', frames: [['a', A], ['b', A]], occlusion: false, inView: ['a', 'b'] },
  { name: 'a frame without a size is not drawn', frames: [['a', box(0, 0, 0, 300)]], inView: [] },
  {
    name: 'a cascade 8 px apart shows only the bars of the lower frames',
    frames: Array.from({ length: 20 }, (_, i) => [`c${i}`, box(0, i * 8, 400, 300)]),
    bar: 26,
    inView: ['c19'],
    shown: Array.from({ length: 20 }, (_, i) => `c${i}`),
  },
  {
    name: 'a cascade 32 px apart shows a strip of each pane',
    frames: [['a', box(0, 0, 400, 300)], ['b', box(0, 32, 400, 300)]],
    bar: 26,
    inView: ['a', 'b'],
  },
  {
    name: 'a pile: each hidden by the one above it, the top one shown',
    frames: Array.from({ length: 50 }, (_, i) => [`p${i}`, box(0, 600, 400, 200)]),
    inView: ['p49'],
  },
];

test('tiles in view, case by case', () => {
  for (const c of CASES) {
    const boxes = new Map(c.frames.map(([id, b]) => [id, b]));
    const rolledUp = new Set(c.frames.filter(([, , f]) => f?.rolledUp).map(([id]) => id));
    const seeThrough = new Set(c.frames.filter(([, , f]) => f?.seeThrough).map(([id]) => id));
    const got = tilesInView({
      order: c.frames.map(([id]) => id),
      boxes,
      rolledUp,
      seeThrough,
      bar: c.bar ?? 0,
      area: c.area ?? null,
      occlusion: c.occlusion ?? true,
    });
    assert.deepEqual([...got].sort(), c.inView.slice().sort(), c.name);
    // A frame whose pane shows shows too; the cases that say so list every frame that shows.
    const { frames } = tileVisibility({ order: c.frames.map(([id]) => id), boxes, rolledUp, seeThrough, bar: c.bar ?? 0, area: c.area ?? null, occlusion: c.occlusion ?? true });
    for (const id of got) assert.ok(frames.has(id), `${c.name}: ${id}`);
    if (c.shown) assert.deepEqual([...frames].sort(), c.shown.slice().sort(), `${c.name}: frames shown`);
  }
});
