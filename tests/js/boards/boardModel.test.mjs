// The board model: ids, the constructors, and the normaliser that every loaded board passes through.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import {
  boardFromFavorite,
  boardFromPaneTabs,
  emptyLayouts,
  makeBoard,
  makeBoardId,
  makeFenceTile,
  makeFolderTile,
  makeSmartTile,
  makeTileId,
  normalizeBoard,
  normalizeFenceItems,
  normalizeSmartRule,
  normalizeTile,
} from '../../../frontend/src/boards/model/boardModel.js';
import { boardSavedAs } from '../../../frontend/src/boards/panel/model/panelModel.js';
import { SMART_PRESETS } from '../../../frontend/src/app/smart/model/smartPresets.js';
import { formFromRule, validateSmartForm } from '../../../frontend/src/app/smart/model/smartForm.js';

// The host's board id rule.
const VALID_ID = /^[A-Za-z0-9_-]{1,64}$/;
const rect = (x, y, w, h) => ({ x, y, w, h });
const folder = (id) => ({ id, data: { kind: 'folder', tabs: { paths: ['/home/u'], active: 0 } } });

describe('ids', () => {
  test('board and tile ids carry their prefix, pass the host id rule and differ from call to call', () => {
    const boards = Array.from({ length: 50 }, makeBoardId);
    const tiles = Array.from({ length: 50 }, makeTileId);
    for (const id of boards) assert.match(id, /^b_[0-9a-z]+$/);
    for (const id of tiles) assert.match(id, /^t_[0-9a-z]+$/);
    for (const id of [...boards, ...tiles]) assert.match(id, VALID_ID);
    assert.equal(new Set(boards).size, 50);
    assert.equal(new Set(tiles).size, 50);
  });

  test('without a UUID generator the ids still have 10 random characters', () => {
    const saved = Object.getOwnPropertyDescriptor(globalThis, 'crypto');
    Object.defineProperty(globalThis, 'crypto', { value: undefined, configurable: true });
    try {
      const id = makeTileId();
      const time = Date.now().toString(36);
      assert.match(id, VALID_ID);
      assert.ok(id.length >= 2 + time.length + 10, id);
    } finally {
      Object.defineProperty(globalThis, 'crypto', saved);
    }
  });
});

describe('constructors', () => {
  test('makeFolderTile turns paths into texts, fills an empty list and clamps the active tab', () => {
    const cases = [
      [[], 0, [''], 0],
      [['/a', 5, null], 7, ['/a', '5', ''], 2],
      [['/a', '/b'], -3, ['/a', '/b'], 0],
      [['/a', '/b'], 1.9, ['/a', '/b'], 1],
      [['/a'], 'x', ['/a'], 0],
    ];
    for (const [paths, active, wantPaths, wantActive] of cases) {
      const tile = makeFolderTile('t1', paths, active);
      assert.deepEqual(tile, {
        id: 't1',
        data: { kind: 'folder', tabs: { paths: wantPaths, active: wantActive } },
        title: null,
        rolledUp: false,
        locked: false,
      });
    }
    assert.deepEqual(makeFolderTile('t2').data.tabs, { paths: [''], active: 0 });
  });

  test('makeFenceTile normalises its items', () => {
    assert.deepEqual(makeFenceTile('f', [' /d/a ', '/d/a', 3, '']).data, { kind: 'fence', items: ['/d/a'] });
  });

  test('makeBoard takes the options or defaults, the first tile active, both times now', () => {
    const before = Date.now();
    const tiles = [makeFolderTile('t1'), makeFolderTile('t2')];
    const board = makeBoard('B', tiles);
    assert.match(board.id, /^b_/);
    assert.deepEqual(Object.keys(board), [
      'id',
      'name',
      'tiles',
      'layouts',
      'viewSizes',
      'activeTileId',
      'createdMs',
      'updatedMs',
    ]);
    assert.deepEqual(board.layouts, emptyLayouts());
    assert.deepEqual(board.viewSizes, {});
    assert.equal(board.activeTileId, 't1');
    assert.ok(board.createdMs >= before && board.createdMs === board.updatedMs);
    const given = makeBoard('C', tiles, { id: 'b_x', activeTileId: 't2', viewSizes: { main: { w: 5, h: 6 } } });
    assert.equal(given.id, 'b_x');
    assert.equal(given.activeTileId, 't2');
    assert.deepEqual(given.viewSizes, { main: { w: 5, h: 6 } });
    assert.equal(makeBoard('D', []).activeTileId, null);
    assert.notEqual(emptyLayouts(), emptyLayouts());
  });

  test('boardFromPaneTabs keeps text paths, drops empty sets unless asked, and answers null with none left', () => {
    const paneTabs = [
      { paths: ['/a', 7, '/b'], active: 9 },
      { paths: [''], active: 0 },
      { paths: 'nope' },
      { paths: ['/c'], active: 0 },
    ];
    const board = boardFromPaneTabs({ id: 'b_m', name: '主画板', paneTabs });
    assert.equal(board.id, 'b_m');
    assert.equal(board.name, '主画板');
    assert.deepEqual(
      board.tiles.map((t) => t.data.tabs),
      [
        { paths: ['/a', '/b'], active: 1 },
        { paths: ['/c'], active: 0 },
      ],
    );
    assert.equal(board.activeTileId, board.tiles[0].id);
    assert.equal(boardFromPaneTabs({ id: 'b_m', name: 'x', paneTabs, includeEmpty: true }).tiles.length, 4);
    assert.equal(boardFromPaneTabs({ id: 'b_m', name: 'x', paneTabs: [{ paths: [''] }] }), null);
  });

  test('boardFromFavorite makes four tiles from the favourite, stamped with its time', () => {
    const board = boardFromFavorite({ name: '工作', paths: ['/w', '/x'] }, 'b_fav', 1234);
    assert.deepEqual(
      board.tiles.map((t) => t.data.tabs.paths),
      [['/w'], ['/x'], [''], ['']],
    );
    assert.equal(board.name, '工作');
    assert.equal(board.createdMs, 1234);
    assert.equal(board.updatedMs, 1234);
    assert.throws(() => boardFromFavorite({ name: 'x' }, 'b_f', 1), /favorite migration produced no tiles/);
  });
});

describe('normalizeBoard', () => {
  test('a document that is not an object yields a fresh empty board named 画板 with a new id, times now', () => {
    for (const raw of [null, undefined, [], 'text', 5]) {
      const before = Date.now();
      const board = normalizeBoard(raw);
      assert.match(board.id, /^b_/);
      assert.equal(board.name, '画板');
      assert.deepEqual(board.tiles, []);
      assert.deepEqual(board.layouts, { main: {}, board: {}, desktop: {} });
      assert.equal(board.activeTileId, null);
      assert.ok(board.createdMs >= before && board.updatedMs === board.createdMs);
    }
  });

  test('id, name and times are taken only when well-formed', () => {
    const kept = normalizeBoard({ id: 'b_1', name: 'N', createdMs: 5, updatedMs: 7 });
    assert.deepEqual([kept.id, kept.name, kept.createdMs, kept.updatedMs], ['b_1', 'N', 5, 7]);
    const dropped = normalizeBoard({ id: '', name: '', createdMs: '5', updatedMs: Infinity });
    assert.match(dropped.id, /^b_/);
    assert.equal(dropped.name, '画板');
    assert.notEqual(dropped.createdMs, '5');
    assert.ok(Number.isFinite(dropped.updatedMs));
  });

  test('tiles: unknown kinds and rule-less smart tiles go, a tile without kind is a folder, flat forms are read', () => {
    const board = normalizeBoard({
      tiles: [
        { id: 'u', data: { kind: 'weird' } },
        { id: 's0', data: { kind: 'smart', rule: { roots: [3] } } },
        { id: 'k' },
        { id: 'flat', kind: 'fence', items: ['/d/a'], origins: { '/d/a': '/home/u/a' } },
        { id: 's', kind: 'smart', rule: { roots: ['/r'] } },
        { data: { kind: 'blank' } },
        { id: 'b', data: { kind: 'blank', extra: 1 } },
      ],
    });
    assert.deepEqual(
      board.tiles.map((t) => [t.id, t.data.kind]),
      [
        ['k', 'folder'],
        ['flat', 'fence'],
        ['s', 'smart'],
        ['b', 'blank'],
      ],
    );
    assert.deepEqual(board.tiles[0].data.tabs, { paths: [''], active: 0 });
    assert.deepEqual(board.tiles[1].data, { kind: 'fence', items: ['/d/a'], origins: { '/d/a': '/home/u/a' } });
    assert.deepEqual(board.tiles[3].data, { kind: 'blank' });
  });

  test('activeTileId falls back to the first kept tile, or null without tiles', () => {
    const tiles = [{ id: 'gone', data: { kind: 'weird' } }, folder('a'), folder('b')];
    assert.equal(normalizeBoard({ tiles, activeTileId: 'b' }).activeTileId, 'b');
    assert.equal(normalizeBoard({ tiles, activeTileId: 'gone' }).activeTileId, 'a');
    assert.equal(normalizeBoard({ tiles: [], activeTileId: 'a' }).activeTileId, null);
  });

  test('later duplicates of a tile id get fresh ids and lose only their rectangle', () => {
    const raw = {
      tiles: [
        folder('t1'),
        { id: 't1', data: { kind: 'fence', items: ['/d/x'] }, title: '收纳', locked: true },
        folder('t2'),
        { id: 't1', data: { kind: 'blank' } },
      ],
      layouts: { main: { t1: rect(0, 0, 300, 200), t2: rect(400, 0, 300, 200) } },
      activeTileId: 't1',
    };
    const board = normalizeBoard(raw);
    const ids = board.tiles.map((t) => t.id);
    assert.equal(new Set(ids).size, 4);
    assert.equal(ids[0], 't1');
    assert.equal(ids[2], 't2');
    assert.match(ids[1], /^t_/);
    assert.match(ids[3], /^t_/);
    assert.deepEqual(board.tiles[1].data, { kind: 'fence', items: ['/d/x'] });
    assert.equal(board.tiles[1].title, '收纳');
    assert.equal(board.tiles[1].locked, true);
    assert.equal(board.tiles[3].data.kind, 'blank');
    assert.deepEqual(board.layouts.main, { t1: rect(0, 0, 300, 200), t2: rect(400, 0, 300, 200) });
    assert.equal(board.activeTileId, 't1');
  });

  test('rectangles: numeric texts count, sides of 20 or less and tiles that do not exist are dropped', () => {
    const board = normalizeBoard({
      tiles: [folder('a'), folder('b'), folder('c')],
      layouts: {
        main: { a: { x: '10', y: 0, w: 300, h: 200 }, b: rect(0, 0, 20, 200), c: rect(0, 0, 300, NaN), z: rect(0, 0, 99, 99) },
        side: { a: rect(0, 0, 300, 300) },
      },
    });
    assert.deepEqual(board.layouts, { main: { a: rect(10, 0, 300, 200) }, board: {}, desktop: {} });
  });

  test('legacy bounds fill the main view and, when it is still empty, the board view', () => {
    const tiles = [folder('a')];
    const only = normalizeBoard({ tiles, bounds: { a: rect(1, 2, 300, 200) } });
    assert.deepEqual(only.layouts.main, { a: rect(1, 2, 300, 200) });
    assert.deepEqual(only.layouts.board, { a: rect(1, 2, 300, 200) });
    assert.notEqual(only.layouts.main.a, only.layouts.board.a);
    const withBoard = normalizeBoard({
      tiles,
      bounds: { a: rect(1, 2, 300, 200) },
      layouts: { board: { a: rect(50, 50, 400, 400) } },
    });
    assert.deepEqual(withBoard.layouts.main, { a: rect(1, 2, 300, 200) });
    assert.deepEqual(withBoard.layouts.board, { a: rect(50, 50, 400, 400) });
    const mainSet = normalizeBoard({
      tiles,
      bounds: { a: rect(1, 2, 300, 200) },
      layouts: { main: { a: rect(8, 8, 300, 300) } },
    });
    assert.deepEqual(mainSet.layouts.main, { a: rect(8, 8, 300, 300) });
    assert.deepEqual(mainSet.layouts.board, {});
  });

  test('legacy desktopBounds: a flat map, then the given key, then the default key, then the fullest entry', () => {
    const tiles = [folder('a'), folder('b')];
    const r1 = rect(0, 0, 100, 100);
    const r2 = rect(200, 0, 100, 100);
    const cases = [
      ['flat map', { a: r1 }, undefined, { a: r1 }],
      ['given key', { mon1: { a: r1 }, '': { b: r2 } }, 'mon1', { a: r1 }],
      ['given key without rects falls to the default', { mon1: { z: r1 }, '': { b: r2 } }, 'mon1', { b: r2 }],
      ['fullest entry', { x: { a: r1 }, y: { a: r1, b: r2 } }, 'none', { a: r1, b: r2 }],
      ['first on a tie', { x: { a: r1 }, y: { b: r2 } }, undefined, { a: r1 }],
      ['nothing usable', { x: 5, y: { a: rect(0, 0, 10, 10) } }, undefined, {}],
    ];
    for (const [name, desktopBounds, desktopKey, want] of cases) {
      const board = normalizeBoard({ tiles, desktopBounds }, desktopKey === undefined ? {} : { desktopKey });
      assert.deepEqual(board.layouts.desktop, want, name);
    }
    const stored = normalizeBoard({ tiles, layouts: { desktop: { b: r2 } }, desktopBounds: { a: r1 } });
    assert.deepEqual(stored.layouts.desktop, { b: r2 });
  });

  test('view sizes are rounded and kept only for the three views with positive finite sides', () => {
    const board = normalizeBoard({
      viewSizes: { main: { w: '1200.6', h: 800.4 }, board: { w: 0, h: 5 }, desktop: { w: 5 }, side: { w: 1, h: 1 } },
    });
    assert.deepEqual(board.viewSizes, { main: { w: 1201, h: 800 } });
  });
});

describe('normalizeTile', () => {
  test('common keys: title text (empty included), booleans, opacity clamped, known view modes only', () => {
    const tile = normalizeTile({
      id: 'a',
      title: '',
      rolledUp: true,
      locked: 'yes',
      opacity: 140.4,
      viewMode: 'list',
      chromePinned: false,
      extra: 1,
    });
    assert.deepEqual(tile, {
      id: 'a',
      data: { kind: 'folder', tabs: { paths: [''], active: 0 } },
      title: '',
      rolledUp: true,
      locked: false,
      opacity: 100,
      viewMode: 'list',
      chromePinned: false,
    });
    assert.equal(normalizeTile({ id: 'a', opacity: -3 }).opacity, 0);
    assert.equal('opacity' in normalizeTile({ id: 'a', opacity: '50' }), false);
    assert.equal('viewMode' in normalizeTile({ id: 'a', viewMode: 'huge' }), false);
    assert.equal(normalizeTile({ id: 'a', title: 5 }).title, null);
    assert.equal(normalizeTile({ id: '' }), null);
    assert.equal(normalizeTile('a'), null);
  });

  test('a tile with 70 tab paths keeps the first 64 and clamps active into them', () => {
    const paths = Array.from({ length: 70 }, (_, i) => `/p${i}`);
    const tile = normalizeTile({ id: 'a', data: { kind: 'folder', tabs: { paths: [...paths, 5], active: 69 } } });
    assert.deepEqual(tile.data.tabs, { paths: paths.slice(0, 64), active: 63 });
    const noActive = normalizeTile({ id: 'a', data: { tabs: { paths: ['/a', ''], active: 'x' } } });
    assert.deepEqual(noActive.data.tabs, { paths: ['/a', ''], active: 0 });
    assert.deepEqual(normalizeTile({ id: 'a', data: { tabs: { paths: [1, 2] } } }).data.tabs, { paths: [''], active: 0 });
  });

  test('fence origins and icon origins keep only entries of items with usable values', () => {
    const tile = normalizeTile({
      id: 'f',
      data: {
        kind: 'fence',
        items: ['/d/a', '/d/b'],
        origins: { '/d/a': '/home/u/a', '/d/b': '', '/d/z': '/x' },
        iconOrigins: { '/d/a': { x: 10.6, y: -2.2 }, '/d/b': { x: 'a', y: 1 }, '/d/z': { x: 1, y: 1 } },
      },
    });
    assert.deepEqual(tile.data, {
      kind: 'fence',
      items: ['/d/a', '/d/b'],
      origins: { '/d/a': '/home/u/a' },
      iconOrigins: { '/d/a': { x: 11, y: -2 } },
    });
    const bare = normalizeTile({
      id: 'f',
      data: { kind: 'fence', items: ['/d/a'], origins: { '/d/b': '/x' }, iconOrigins: [] },
    });
    assert.deepEqual(bare.data, { kind: 'fence', items: ['/d/a'] });
  });
});

describe('normalizeFenceItems and normalizeSmartRule', () => {
  test('fence items: trimmed, distinct, texts only, at most 2000', () => {
    const items = Array.from({ length: 2500 }, (_, i) => `/d/${i}`);
    const kept = normalizeFenceItems(items);
    assert.equal(kept.length, 2000);
    assert.equal(kept[1999], '/d/1999');
    assert.deepEqual(normalizeFenceItems([' /d/a', '/d/a', '  ', 7, null, '/d/b ']), ['/d/a', '/d/b']);
    assert.deepEqual(normalizeFenceItems('nope'), []);
  });

  test('smart rules keep the typed keys in order and drop the rest', () => {
    assert.equal(normalizeSmartRule({ roots: [] }), null);
    assert.equal(normalizeSmartRule({ roots: [1, null] }), null);
    assert.equal(normalizeSmartRule({ roots: '/r' }), null);
    assert.equal(normalizeSmartRule(null), null);
    const rule = normalizeSmartRule({
      source: 'recent',
      recursive: true,
      nameContains: 'rep',
      modifiedWithinDays: -4,
      categories: ['image', 'bogus', 'folder'],
      roots: ['/r', 2, '/s'],
      extra: true,
    });
    assert.deepEqual(rule, {
      roots: ['/r', '/s'],
      categories: ['image', 'folder'],
      modifiedWithinDays: 0,
      nameContains: 'rep',
      recursive: true,
      source: 'recent',
    });
    assert.deepEqual(Object.keys(rule), ['roots', 'categories', 'modifiedWithinDays', 'nameContains', 'recursive', 'source']);
    assert.deepEqual(normalizeSmartRule({ roots: ['/r'], categories: ['bogus'], source: 'web', recursive: 1 }), {
      roots: ['/r'],
      categories: [],
    });
  });
});

describe('smart rules survive every load', () => {
  const DIRS = {
    home: '/home/u',
    desktop: '/home/u/Desktop',
    publicDesktop: null,
    downloads: '/home/u/Downloads',
    documents: '/home/u/Documents',
    pictures: '/home/u/Pictures',
    music: '/home/u/Music',
    videos: '/home/u/Videos',
  };
  const dialogRule = (form) => {
    const answer = validateSmartForm({ ...formFromRule(null), ...form });
    assert.ok(answer.rule, `the dialog accepts ${JSON.stringify(form)}`);
    return answer.rule;
  };
  // Every preset as built on a machine with all its folders, and the kinds of rule the dialog can make.
  const RULES = [
    ...SMART_PRESETS.map((preset) => [`preset ${preset.id}`, preset.build(DIRS)]),
    ['dialog: recent', dialogRule({ source: 'recent' })],
    ['dialog: recent with age and name', dialogRule({ source: 'recent', days: '7', nameContains: ' 报告 ' })],
    ['dialog: recent, hidden ticks left behind', dialogRule({ source: 'recent', roots: [DIRS.music], categories: ['audio'] })],
    ['dialog: folders, flat, no categories', dialogRule({ roots: [DIRS.desktop], recursive: false })],
    [
      'dialog: folders with every filter',
      dialogRule({ roots: [DIRS.documents, DIRS.downloads], categories: ['folder', 'image'], days: '0', nameContains: 'x' }),
    ],
    ['a hand-written recent rule with roots left in', { roots: ['/srv'], source: 'recent' }],
  ];
  // The host keeps board documents with their object keys in ascending order.
  const sortedKeys = (value) =>
    Array.isArray(value)
      ? value.map(sortedKeys)
      : value && typeof value === 'object'
        ? Object.fromEntries(Object.keys(value).sort().map((key) => [key, sortedKeys(value[key])]))
        : value;
  const stored = (board) => sortedKeys(JSON.parse(JSON.stringify(board)));

  test('each rule comes back unchanged from the normaliser, a save and load, a reload and ＋ 存当前', () => {
    for (const [name, rule] of RULES) {
      assert.ok(rule, `${name} builds a rule`);
      assert.deepEqual(normalizeSmartRule(rule), rule, name);
      const tile = makeSmartTile('t_s', rule, name);
      const board = normalizeBoard(makeBoard('b', [folder('t_f'), tile], { id: 'b_1' }));
      const loaded = normalizeBoard(stored(board));
      const again = normalizeBoard(stored(loaded));
      const copy = boardSavedAs(stored(again), { id: 'b_2', name: '画板 2', now: 5 });
      for (const [step, result] of [['first normalise', board], ['load', loaded], ['second load', again], ['save as', copy]]) {
        const kept = result.tiles.find((t) => t.id === 't_s');
        assert.ok(kept, `${name}: the tile is there after ${step}`);
        assert.deepEqual(kept.data, { kind: 'smart', rule }, `${name}: the rule after ${step}`);
        assert.equal(kept.title, name);
      }
    }
  });

  test('a rule that scans folders still needs one; a recent rule needs none', () => {
    const CASES = [
      [{ roots: [], source: 'recent' }, { roots: [], source: 'recent' }],
      [{ source: 'recent', nameContains: 'a' }, { roots: [], nameContains: 'a', source: 'recent' }],
      [{ roots: [7], source: 'recent' }, { roots: [], source: 'recent' }],
      [{ roots: [], source: 'folders' }, null],
      [{ roots: [] }, null],
      [{ source: 'folders' }, null],
      [{ roots: [], source: 'web' }, null],
      [{ roots: 'x', source: 'folders' }, null],
    ];
    for (const [raw, expected] of CASES) assert.deepEqual(normalizeSmartRule(raw), expected, JSON.stringify(raw));
  });
});
