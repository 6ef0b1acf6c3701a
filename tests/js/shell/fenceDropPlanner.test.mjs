// Planning a drop of files on the desktop or on a fence, and where a drop lands among a fence's cells.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { fenceInsertIndex, FENCE_TITLE_HEIGHT } from '../../../frontend/src/shell/model/fenceDropGeometry.js';
import { isOnDesktop, mergeTransfers, planDrop } from '../../../frontend/src/boards/model/fenceDropPlanner.js';

const DESKTOP = '/home/u/Desktop';
const PUBLIC = '/srv/public/Desktop';
const folders = [DESKTOP, PUBLIC];
const fences = [
  { id: 'f1', items: ['/home/u/Desktop/a.txt', '/home/u/Desktop/sub'] },
  { id: 'f2', items: ['/srv/public/Desktop/p.txt', '/home/u/Documents/far.txt'] },
];
const empty = () => ({ transfers: [], membership: [], addAfterTransfer: [], removeAfterTransfer: [], noop: [] });
const plan = (parts) => ({ ...empty(), ...parts });
const toDesktop = { kind: 'desktop' };
const toFence = (fenceId) => ({ kind: 'fence', fenceId });

describe('isOnDesktop', () => {
  test('directly in a desktop folder, however the folder is spelled, and not deeper', () => {
    const cases = [
      ['/home/u/Desktop/x.txt', [DESKTOP], true],
      ['/home/u/Desktop/x.txt', ['/home//u/Desktop/'], true],
      // Linux names are case-sensitive: ~/desktop is another folder than ~/Desktop.
      ['/home/u/desktop/x.txt', [DESKTOP], false],
      ['/home/u/Desktop/x.txt', ['/home/u/desktop'], false],
      ['/srv/public/Desktop/x', folders, true],
      ['/home/u/Desktop/sub/x.txt', [DESKTOP], false],
      ['/home/u/x.txt', [DESKTOP], false],
      ['/home/u/Desktop', [DESKTOP], false],
      ['', [DESKTOP], false],
      ['/', ['/'], false],
      ['/x', ['/'], true],
    ];
    for (const [path, desktops, want] of cases) assert.equal(isOnDesktop(path, desktops), want, path);
  });
});

describe('planDrop', () => {
  test('the plans of single drops', () => {
    const cases = [
      [
        'a desktop item without a fence dropped on the desktop needs nothing',
        { paths: ['/home/u/Desktop/loose.txt'] },
        toDesktop,
        plan({ noop: ['/home/u/Desktop/loose.txt'] }),
      ],
      [
        'a fenced desktop item dropped on the desktop only leaves its fence',
        { paths: ['/home/u//Desktop/a.txt'] },
        toDesktop,
        plan({ membership: [{ fenceId: 'f1', add: [], remove: ['/home/u//Desktop/a.txt'] }] }),
      ],
      [
        'a name that differs only in case from a fenced item is another item: it joins the fence beside it',
        { paths: ['/home/u/Desktop/A.txt'] },
        toFence('f1'),
        plan({ membership: [{ fenceId: 'f1', add: ['/home/u/Desktop/A.txt'], remove: [] }] }),
      ],
      [
        'another fence taking it leaves the fenced item where it is',
        { paths: ['/home/u/Desktop/A.txt'] },
        toFence('f2'),
        plan({ membership: [{ fenceId: 'f2', add: ['/home/u/Desktop/A.txt'], remove: [] }] }),
      ],
      [
        'dropped on the desktop it leaves no fence',
        { paths: ['/home/u/Desktop/A.txt'] },
        toDesktop,
        plan({ noop: ['/home/u/Desktop/A.txt'] }),
      ],
      [
        'a file of ~/desktop is not on the desktop: it is moved there first',
        { paths: ['/home/u/desktop/a.txt'] },
        toFence('f2'),
        plan({
          transfers: [{ sources: ['/home/u/desktop/a.txt'], destDir: DESKTOP, op: 'move' }],
          addAfterTransfer: [{ fenceId: 'f2', source: '/home/u/desktop/a.txt' }],
        }),
      ],
      [
        'a file from elsewhere dropped on the desktop is moved into the first desktop folder',
        { paths: ['/home/u/Documents/n.txt'] },
        toDesktop,
        plan({ transfers: [{ sources: ['/home/u/Documents/n.txt'], destDir: DESKTOP, op: 'move' }] }),
      ],
      [
        'copy only when copy is true',
        { paths: ['/home/u/Documents/n.txt'], copy: true },
        toDesktop,
        plan({ transfers: [{ sources: ['/home/u/Documents/n.txt'], destDir: DESKTOP, op: 'copy' }] }),
      ],
      [
        'a truthy copy that is not true still moves',
        { paths: ['/home/u/Documents/n.txt'], copy: 'yes' },
        toDesktop,
        plan({ transfers: [{ sources: ['/home/u/Documents/n.txt'], destDir: DESKTOP, op: 'move' }] }),
      ],
      [
        'a file from elsewhere dropped on a fence moves in and joins the fence afterwards',
        { paths: ['/home/u/Documents/n.txt'] },
        toFence('f1'),
        plan({
          transfers: [{ sources: ['/home/u/Documents/n.txt'], destDir: DESKTOP, op: 'move' }],
          addAfterTransfer: [{ fenceId: 'f1', source: '/home/u/Documents/n.txt' }],
        }),
      ],
      [
        'a fenced file from elsewhere dropped on another fence also leaves its fence afterwards',
        { paths: ['/home/u/Documents/far.txt'] },
        toFence('f1'),
        plan({
          transfers: [{ sources: ['/home/u/Documents/far.txt'], destDir: DESKTOP, op: 'move' }],
          addAfterTransfer: [{ fenceId: 'f1', source: '/home/u/Documents/far.txt' }],
          removeAfterTransfer: [{ fenceId: 'f2', source: '/home/u/Documents/far.txt' }],
        }),
      ],
      [
        'a desktop item moves from one fence to another',
        { paths: ['/srv/public/Desktop/p.txt'] },
        toFence('f1'),
        plan({
          membership: [
            { fenceId: 'f2', add: [], remove: ['/srv/public/Desktop/p.txt'] },
            { fenceId: 'f1', add: ['/srv/public/Desktop/p.txt'], remove: [] },
          ],
        }),
      ],
      [
        'a loose desktop item joins the fence',
        { paths: ['/home/u/Desktop/loose.txt'] },
        toFence('f2'),
        plan({ membership: [{ fenceId: 'f2', add: ['/home/u/Desktop/loose.txt'], remove: [] }] }),
      ],
      [
        'an item the target fence holds needs nothing',
        { paths: ['/home/u/Desktop/a.txt'] },
        toFence('f1'),
        plan({ noop: ['/home/u/Desktop/a.txt'] }),
      ],
      [
        'a fence that is not on the board makes every path a no-op',
        { paths: ['/home/u/Documents/n.txt', '/home/u/Desktop/a.txt'] },
        toFence('gone'),
        plan({ noop: ['/home/u/Documents/n.txt', '/home/u/Desktop/a.txt'] }),
      ],
    ];
    for (const [name, source, target, want] of cases) assert.deepEqual(planDrop(source, target, folders, fences), want, name);
  });

  test('without a desktop folder every path not already on the desktop is a no-op', () => {
    const source = { paths: ['/home/u/Documents/n.txt', '/home/u/Desktop/a.txt'] };
    assert.deepEqual(planDrop(source, toDesktop, [], fences), plan({ noop: source.paths }));
    assert.deepEqual(planDrop({ paths: ['/x/y'] }, toFence('f1'), [], fences), plan({ noop: ['/x/y'] }));
  });

  test('files of two folders dropped together go in one merged transfer, in order; empty paths are skipped', () => {
    const source = { paths: ['/home/u/Documents/a', '', '/home/u/Documents/b', '/media/usb/c'] };
    assert.deepEqual(
      planDrop(source, toDesktop, folders, fences),
      plan({
        transfers: [{ sources: ['/home/u/Documents/a', '/home/u/Documents/b', '/media/usb/c'], destDir: DESKTOP, op: 'move' }],
      }),
    );
  });

  test('a desktop folder or a folder above one is never moved or copied into itself', () => {
    const cases = [
      ['/home/u/Desktop', toDesktop],
      ['/home/u/Desktop/', toFence('f1')],
      ['/home/u', toDesktop],
      ['/home', toFence('f2')],
      ['/', toDesktop],
      ['/srv/public/Desktop', toDesktop],
      ['/srv', toFence('f1')],
    ];
    for (const [path, target] of cases) {
      assert.deepEqual(planDrop({ paths: [path], copy: true }, target, folders, fences), plan({ noop: [path] }), path);
    }
    // A sibling whose name only begins like the desktop folder is an ordinary folder.
    assert.deepEqual(
      planDrop({ paths: ['/home/u/Desktop2'] }, toDesktop, folders, fences).transfers,
      [{ sources: ['/home/u/Desktop2'], destDir: DESKTOP, op: 'move' }],
    );
  });

  test('the same path twice in one drop counts once, whatever its spelling', () => {
    const source = {
      paths: ['/home/u/Documents/n.txt', '/home/u//Documents/n.txt', '/home/u/Desktop/a.txt', '/home/u/Desktop/a.txt/'],
    };
    assert.deepEqual(
      planDrop(source, toFence('f2'), folders, fences),
      plan({
        transfers: [{ sources: ['/home/u/Documents/n.txt'], destDir: DESKTOP, op: 'move' }],
        addAfterTransfer: [{ fenceId: 'f2', source: '/home/u/Documents/n.txt' }],
        membership: [
          { fenceId: 'f1', add: [], remove: ['/home/u/Desktop/a.txt'] },
          { fenceId: 'f2', add: ['/home/u/Desktop/a.txt'], remove: [] },
        ],
      }),
    );
  });
});

describe('mergeTransfers', () => {
  test('one transfer per op and destination key, sources in order, first appearance first', () => {
    const merged = mergeTransfers([
      { sources: ['/a'], destDir: '/d', op: 'move' },
      { sources: ['/b'], destDir: '/e', op: 'move' },
      { sources: ['/c'], destDir: '//d/', op: 'move' },
      { sources: ['/x'], destDir: '/d', op: 'copy' },
      { sources: ['/y', '/z'], destDir: '/d', op: 'move' },
      { sources: ['/w'], destDir: '/D', op: 'move' },
    ]);
    assert.deepEqual(merged, [
      { sources: ['/a', '/c', '/y', '/z'], destDir: '/d', op: 'move' },
      { sources: ['/b'], destDir: '/e', op: 'move' },
      { sources: ['/x'], destDir: '/d', op: 'copy' },
      { sources: ['/w'], destDir: '/D', op: 'move' },
    ]);
  });
});

describe('fenceInsertIndex', () => {
  // Three cells of 80 x 90 in a row, then one on the next row.
  const cells = [
    { left: 0, top: 0, width: 80, height: 90 },
    { left: 80, top: 0, width: 80, height: 90 },
    { left: 160, top: 0, width: 80, height: 90 },
    { left: 0, top: 90, width: 80, height: 90 },
  ];
  test('the cell under the point decides, one further past its middle along the flow', () => {
    const cases = [
      [10, 10, false, 0],
      [50, 10, false, 1],
      [40, 10, false, 0],
      [80, 10, false, 1],
      [210, 45, false, 3],
      [170, 80, true, 3],
      [170, 10, true, 2],
      [10, 170, false, 3],
      [10, 400, false, 4],
      [240, 10, false, 4],
    ];
    for (const [x, y, vertical, want] of cases) assert.equal(fenceInsertIndex(cells, x, y, vertical), want, `${x},${y}`);
    assert.equal(fenceInsertIndex([], 0, 0, false), 0);
    assert.equal(FENCE_TITLE_HEIGHT, 27);
  });
});
