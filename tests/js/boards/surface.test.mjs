// The board surface over stand-in panes in a page document: the save cycle and what it hands the page,
// replacing and adopting boards while a save waits, closing tiles (the question, where it sits, the save
// that must land first), moving tabs between tiles, titles, the tile menu and the overlay painter.
import assert from 'node:assert/strict';
import { afterEach, beforeEach, describe, mock, test } from 'node:test';
import '../support/fake-framework.mjs';
import { installDom, stubRects } from '../support/dom.mjs';

const window = installDom({ width: 1400, height: 900 });
globalThis.requestAnimationFrame = (fn) => setTimeout(fn, 0);
globalThis.cancelAnimationFrame = (id) => clearTimeout(id);
const { BoardSurface, SAVE_DEBOUNCE_MS } = await import('../../../frontend/src/boards/surface/BoardSurface.js');
const { BoardOverlay } = await import('../../../frontend/src/boards/surface/BoardOverlay.js');
const { closeQuestion, normalizeTileTitle, tileMenuEntries } = await import(
  '../../../frontend/src/boards/surface/model/surfaceModel.js'
);
const { el } = await import('../../../frontend/src/kit/domKit.js');

const settle = async () => {
  for (let i = 0; i < 10; i += 1) await Promise.resolve();
};

// A pane that keeps only what the surface reads and writes.
class StubPane {
  constructor(id, host) {
    this.id = id;
    this.host = host;
    this.root = el('div.pane', { dataset: { tile: id } }, [el('div.tab-strip')]);
    this.paths = [''];
    this.index = 0;
    this.userTitle = null;
    this.kindTitle = null;
    this.destroyed = false;
    this.reloads = 0;
  }
  restore(path, tabs) {
    this.paths = tabs?.paths?.slice() ?? [path];
    this.index = tabs?.active ?? 0;
  }
  restoreSmart(_rule, title) {
    this.kindTitle = title;
  }
  restoreFence(_items, title) {
    this.kindTitle = title;
  }
  restoreBlank() {
    this.kindTitle = '新建格子';
  }
  setUserTitle(title) {
    this.userTitle = title;
  }
  get displayTitle() {
    return this.userTitle ?? this.kindTitle ?? (this.paths[this.index].split('/').pop() || '此电脑');
  }
  get tabsState() {
    return { paths: this.paths.slice(), active: this.index };
  }
  get tabPaths() {
    return this.paths.slice();
  }
  get tabCount() {
    return this.paths.length;
  }
  newTab(path, index) {
    const at = Number.isInteger(index) && index >= 0 && index <= this.paths.length - 1 ? index : this.paths.length;
    this.paths.splice(at, 0, path);
    this.index = at;
    this.host.onTabsChange();
  }
  detachTabForDrag(index) {
    const path = this.paths[index];
    if (this.paths.length > 1) {
      this.paths.splice(index, 1);
      this.index = Math.min(this.index, this.paths.length - 1);
      this.host.onTabsChange();
    }
    return path;
  }
  async reload() {
    this.reloads += 1;
    return true;
  }
  onResize() {}
  setFixedViewMode() {}
  iconGridInfo() {
    return null;
  }
  destroy() {
    this.destroyed = true;
    this.root.remove();
  }
}

const folder = (id, paths = ['/home/u/' + id]) => ({ id, data: { kind: 'folder', tabs: { paths, active: 0 } } });
const board = (id, tiles, extra = {}) => ({ id, name: id, tiles, updatedMs: 1000, ...extra });

function makeHost(overrides = {}) {
  const calls = [];
  const host = {
    calls,
    view: 'main',
    watch: (path) => calls.push(['watch', path]),
    onActiveChange: (id) => calls.push(['active', id]),
    onBoardChange: (snapshot, pending) => calls.push(['save', snapshot, { ...pending }]),
    ...overrides,
  };
  host.saves = () => calls.filter((c) => c[0] === 'save');
  return host;
}

function mount(raw, hostOverrides, options = {}) {
  const host = makeHost(hostOverrides);
  const panes = new Map();
  const surface = new BoardSurface(host, {
    board: raw,
    createPane: (id, paneHost) => {
      const pane = new StubPane(id, paneHost);
      panes.set(id, pane);
      return pane;
    },
    ...options,
  });
  document.getElementById('app').append(surface.root);
  return { surface, host, panes };
}

beforeEach(() => {
  stubRects(window, [['.board-surface', { left: 40, top: 60, width: 1200, height: 800 }]]);
  mock.timers.enable({ apis: ['setTimeout'] });
});

afterEach(() => {
  mock.timers.reset();
  document.getElementById('app').replaceChildren();
  document.getElementById('modal-layer').replaceChildren();
  document.getElementById('menu-layer').replaceChildren();
});

describe('save cycle', () => {
  test('edits 300 ms apart give one save 500 ms after the last, with the union of their kinds', () => {
    const { surface, host } = mount(board('b1', [folder('t1'), folder('t2')]));
    surface.scheduleSave('layout');
    mock.timers.tick(300);
    surface.toggleLocked('t1');
    mock.timers.tick(300);
    surface.scheduleSave('layout');
    mock.timers.tick(SAVE_DEBOUNCE_MS - 1);
    assert.equal(host.saves().length, 0);
    mock.timers.tick(1);
    assert.equal(host.saves().length, 1);
    const [, snapshot, kinds] = host.saves()[0];
    assert.deepEqual(kinds, { content: true, layout: true });
    assert.equal(snapshot.tiles.find((t) => t.id === 't1').locked, true);
    assert.deepEqual(Object.keys(snapshot.layouts.main).sort(), ['t1', 't2']);
    mock.timers.tick(2000);
    assert.equal(host.saves().length, 1, 'nothing more without a new edit');
  });

  test('a snapshot carries the panes\' tabs, the active tile and the canvas size once measured', () => {
    const { surface, host, panes } = mount(board('b1', [folder('t1'), folder('t2')]));
    surface.layoutInitial();
    panes.get('t2').newTab('/srv/data', 5);
    surface.setActive('t2');
    mock.timers.tick(SAVE_DEBOUNCE_MS);
    const [, snapshot] = host.saves().at(-1);
    assert.deepEqual(snapshot.tiles[1].data.tabs, { paths: ['/home/u/t2', '/srv/data'], active: 1 });
    assert.equal(snapshot.activeTileId, 't2');
    assert.deepEqual(snapshot.viewSizes.main, { w: 1200, h: 800 });
  });

  test('replacing the board sends the old board\'s waiting save first, and never for the new board', () => {
    const { surface, host } = mount(board('old', [folder('t1')]));
    surface.toggleRolledUp('t1');
    surface.replaceBoard(board('new', [folder('n1'), folder('n2')]));
    assert.equal(host.saves().length, 1);
    assert.equal(host.saves()[0][1].id, 'old');
    assert.equal(host.saves()[0][1].tiles[0].rolledUp, true);
    mock.timers.tick(5000);
    assert.equal(host.saves().length, 1, 'the old timer does not fire for the new board');
    assert.equal(surface.id, 'new');
    assert.deepEqual(
      [...surface.root.querySelectorAll('.float-tile')].map((f) => f.dataset.tile),
      ['n1', 'n2'],
    );
  });

  test('adopting a newer board discards the local changes not yet sent', () => {
    const { surface, host } = mount(board('b1', [folder('t1')]));
    surface.toggleLocked('t1');
    surface.adoptBoard(board('b1', [folder('t1'), folder('t9')], { updatedMs: 5000 }));
    mock.timers.tick(5000);
    assert.equal(host.saves().length, 0);
    assert.equal(surface.updatedMs, 5000);
    assert.equal(surface.root.querySelectorAll('.float-tile').length, 2);
  });

  test('adopting in place keeps the panes that did not change, the focus, and the kinds still to send', () => {
    const { surface, host, panes } = mount(board('b1', [folder('t1'), folder('t2')]));
    const kept = panes.get('t1');
    const field = el('input.probe');
    kept.root.append(field);
    field.focus();
    const frame = surface.frameOf('t1');
    surface.toggleLocked('t1');
    const next = board('b1', [folder('t1'), folder('t2', ['/srv']), folder('t3')], { updatedMs: 5000 });
    next.tiles[0].locked = true;
    surface.adoptBoard(next, { content: true, layout: false });
    assert.equal(panes.get('t1'), kept, 'an unchanged tile keeps its pane');
    assert.equal(surface.frameOf('t1'), frame, 'and its frame, which never left the page');
    assert.equal(frame.isConnected, true);
    assert.deepEqual(
      [...surface.root.querySelectorAll('.float-tile')].map((f) => f.dataset.tile),
      ['t1', 't2', 't3'],
      'new frames stand in board order',
    );
    assert.equal(kept.destroyed, false);
    assert.equal(window.document.activeElement, field, 'the focus stays where it was');
    assert.equal(panes.get('t3').reloads, 1, 'a new pane lists itself');
    assert.deepEqual(panes.get('t2').paths, ['/srv'], 'a tile changed elsewhere gets a pane of its new content');
    assert.equal(surface.updatedMs, 5000);
    mock.timers.tick(SAVE_DEBOUNCE_MS);
    assert.equal(host.saves().length, 1);
    const [, snapshot, kinds] = host.saves()[0];
    assert.deepEqual(kinds, { content: true, layout: false });
    assert.deepEqual(snapshot.tiles.map((t) => [t.id, t.locked]), [['t1', true], ['t2', false], ['t3', false]]);
  });

  test('a title editor or a frame drag holds adoptions and due saves back until it ends', async () => {
    const { surface, host } = mount(board('b1', [folder('t1')]));
    surface.setTileOpacity('t1', 60);
    surface.beginTitleEdit('t1');
    assert.equal(surface.busy, true);
    let idle = false;
    surface.whenIdle().then(() => (idle = true));
    mock.timers.tick(SAVE_DEBOUNCE_MS * 3);
    await settle();
    assert.equal(idle, false);
    assert.equal(host.saves().length, 0, 'the save waits for the editor too');
    const input = surface.root.querySelector('.float-bar-title-input');
    input.value = '新标题';
    input.dispatchEvent(new window.KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
    await settle();
    assert.equal(idle, true);
    assert.equal(surface.busy, false);
    mock.timers.tick(SAVE_DEBOUNCE_MS);
    assert.equal(host.saves().length, 1);
    const [, snapshot] = host.saves()[0];
    assert.deepEqual([snapshot.tiles[0].opacity, snapshot.tiles[0].title], [60, '新标题']);
    const bar = surface.frameOf('t1').querySelector('.float-bar');
    bar.dispatchEvent(new window.MouseEvent('mousedown', { button: 0, buttons: 1, clientX: 100, clientY: 80, bubbles: true }));
    assert.equal(surface.busy, true);
    idle = false;
    surface.whenIdle().then(() => (idle = true));
    window.dispatchEvent(new window.MouseEvent('mouseup', { button: 0, clientX: 120, clientY: 90, bubbles: true }));
    await settle();
    assert.equal(idle, true);
  });

  test('adopting layouts keeps this view while its own change waits, and takes them otherwise', () => {
    const { surface, host } = mount(board('b1', [folder('t1')]));
    surface.adoptLayouts({ layouts: { main: { t1: { x: 64, y: 64, w: 400, h: 300 } } }, updatedMs: 7000 });
    assert.deepEqual(surface.drawnRect('t1'), { x: 64, y: 64, w: 400, h: 300 });
    assert.equal(surface.updatedMs, 7000);
    surface.working.t1 = { x: 10, y: 10, w: 300, h: 200 };
    surface.scheduleSave('layout');
    surface.adoptLayouts({ layouts: { main: {}, board: { t1: { x: 1, y: 1, w: 200, h: 200 } } }, updatedMs: 8000 });
    assert.deepEqual(surface.drawnRect('t1'), { x: 10, y: 10, w: 300, h: 200 });
    assert.equal(surface.updatedMs, 8000);
    mock.timers.tick(SAVE_DEBOUNCE_MS);
    const [, snapshot, kinds] = host.saves()[0];
    assert.deepEqual(kinds, { content: false, layout: true });
    assert.deepEqual(snapshot.layouts.main.t1, { x: 10, y: 10, w: 300, h: 200 });
    assert.deepEqual(snapshot.layouts.board.t1, { x: 1, y: 1, w: 200, h: 200 });
  });

  test('a smaller canvas rescales every rectangle and saves the layout; half a pixel less does not', () => {
    const stored = { t1: { x: 100, y: 100, w: 600, h: 400 } };
    const { surface, host } = mount(board('b1', [folder('t1')], { layouts: { main: stored }, viewSizes: { main: { w: 2400, h: 1600 } } }));
    surface.layoutInitial();
    assert.deepEqual(surface.drawnRect('t1'), { x: 50, y: 50, w: 300, h: 200 });
    mock.timers.tick(SAVE_DEBOUNCE_MS);
    assert.deepEqual(host.saves()[0][2], { content: false, layout: true });

    const same = mount(board('b2', [folder('t1')], { layouts: { main: stored }, viewSizes: { main: { w: 1200.4, h: 800 } } }));
    same.surface.layoutInitial();
    assert.deepEqual(same.surface.drawnRect('t1'), stored.t1);
    mock.timers.tick(SAVE_DEBOUNCE_MS);
    assert.equal(same.host.saves().length, 0);
  });
});

describe('closing tiles', () => {
  const confirmButton = () => document.querySelector('#modal-layer .btn-primary');
  const cancelButton = () => document.querySelector('#modal-layer .modal-actions .btn:not(.btn-primary)');

  test('the question names the tile and, with several tabs, how many go with it', () => {
    assert.equal(closeQuestion('docs', 1), '关闭「docs」？');
    assert.equal(closeQuestion('docs', 3), '关闭「docs」？\n该格子的 3 个标签页会一起关闭。');
  });

  test('declining leaves the tile; the question sits over the tile in page coordinates', async () => {
    const { surface } = mount(board('b1', [folder('t1', ['/a', '/b', '/c']), folder('t2')]));
    surface.layoutInitial();
    const asked = surface.requestCloseTile('t1');
    await settle();
    assert.equal(surface.requestCloseTile('t1') instanceof Promise, true);
    assert.equal(document.querySelectorAll('#modal-layer .modal-backdrop').length, 1, 'one question at a time');
    assert.equal(document.querySelector('.modal-label').textContent, '关闭「a」？\n该格子的 3 个标签页会一起关闭。');
    const drawn = surface.drawnRect('t1');
    const box = document.querySelector('.modal-box.anchored');
    // jsdom lays nothing out: the box counts as the fallback size and is kept 12 px inside the window.
    const expectedX = Math.max(40 + drawn.x + drawn.w / 2, 180 + 12);
    assert.equal(box.style.left, `${Math.round(expectedX)}px`);
    assert.equal(box.style.top, `${Math.round(60 + drawn.y + drawn.h / 2)}px`);
    cancelButton().click();
    assert.equal(await asked, false);
    assert.ok(surface.pane('t1'));
  });

  test('a confirmed close waits for the waiting save before the host releases the tile', async () => {
    const order = [];
    let landSave;
    const { surface, host } = mount(board('b1', [folder('t1'), folder('t2')]), {
      onBoardChange: (snapshot) => {
        order.push(['save', snapshot.tiles.length]);
        return new Promise((resolve) => (landSave = resolve));
      },
      onTileClosing: (tile) => order.push(['closing', tile.id]),
    });
    surface.setTileTitle('t1', '工作');
    const closed = surface.requestCloseTile('t1');
    await settle();
    confirmButton().click();
    await settle();
    assert.deepEqual(order, [['save', 2]], 'the host is not told before the save landed');
    landSave();
    assert.equal(await closed, true);
    assert.deepEqual(order, [['save', 2], ['closing', 't1']]);
    assert.equal(surface.pane('t1'), null);
    assert.equal(surface.activeTileId, 't2');
    assert.deepEqual(host.calls.filter((c) => c[0] === 'active').at(-1), ['active', 't2']);
  });

  test('a failing release is logged and the tile still closes', async () => {
    const errors = mock.method(console, 'error', () => {});
    const { surface } = mount(board('b1', [folder('t1')]), {
      onTileClosing: () => Promise.reject(new Error('busy')),
    });
    const closed = surface.requestCloseTile('t1');
    await settle();
    confirmButton().click();
    assert.equal(await closed, true);
    assert.equal(errors.mock.calls[0].arguments[0], 'failed to release native icons before closing');
    errors.mock.restore();
  });

  test('closing the last tile empties the board, stops watching and shows the empty state', () => {
    const { surface, host, panes } = mount(board('b1', [folder('t1')]));
    assert.equal(surface.closeTile('t1'), true);
    assert.equal(panes.get('t1').destroyed, true);
    assert.deepEqual(host.calls.slice(-2), [['watch', ''], ['active', '']]);
    assert.equal(surface.root.querySelector('.board-empty-title').textContent, '空画板');
    assert.equal(surface.root.querySelector('.board-empty-btn').textContent, '新建文件夹格');
    mock.timers.tick(SAVE_DEBOUNCE_MS);
    const [, snapshot, kinds] = host.saves()[0];
    assert.deepEqual(kinds, { content: true, layout: true });
    assert.deepEqual(snapshot.tiles, []);
    assert.equal(snapshot.activeTileId, null);
    assert.equal(surface.closeTile('t1'), false);
  });

  test('the empty desktop shows no empty state', () => {
    const { surface } = mount(board('desktop', []), { view: 'desktop' });
    assert.equal(surface.root.querySelector('.board-empty'), null);
  });

  test('moving a tile to the desktop waits for the waiting save first', async () => {
    const order = [];
    let landSave;
    const { surface } = mount(board('b1', [folder('t1')]), {
      onBoardChange: () => {
        order.push('save');
        return new Promise((resolve) => (landSave = resolve));
      },
      onMoveToDesktop: (id) => order.push(`move ${id}`),
    });
    surface.toggleLocked('t1');
    const moved = surface.moveTileToDesktop('t1');
    await settle();
    assert.deepEqual(order, ['save']);
    landSave();
    await moved;
    assert.deepEqual(order, ['save', 'move t1']);
  });
});

describe('moving tabs between tiles', () => {
  const ids = (surface) => surface.board.tiles.map((t) => t.id);

  test('the only tab merged into another strip takes its tile along; one of several is only detached', () => {
    const cases = [
      { tabs: ['/a'], index: 0, target: { kind: 'merge', slot: 0 }, tiles: 1, into: ['/a', '/home/u/t2'], left: null },
      { tabs: ['/a', '/b'], index: 1, target: { kind: 'merge', slot: 1 }, tiles: 2, into: ['/home/u/t2', '/b'], left: ['/a'] },
      { tabs: ['/a'], index: 0, target: { kind: 'merge', slot: 9 }, tiles: 1, into: ['/home/u/t2', '/a'], left: null },
    ];
    for (const c of cases) {
      const { surface, panes } = mount(board('b1', [folder('t1', c.tabs), folder('t2')]));
      assert.equal(surface.commitTabDrag('t1', c.index, { tileId: 't2', ...c.target }), true);
      assert.equal(surface.board.tiles.length, c.tiles);
      assert.deepEqual(panes.get('t2').tabPaths, c.into);
      assert.equal(surface.activeTileId, 't2');
      if (c.left) assert.deepEqual(surface.tileById('t1').data.tabs.paths, c.left);
      else assert.equal(surface.tileById('t1'), null);
    }
  });

  test('a dock makes a new folder tile of the tab at the cascade position', () => {
    const { surface } = mount(board('b1', [folder('t1', ['/a', '/b']), folder('t2')]));
    surface.layoutInitial();
    surface.commitTabDrag('t1', 0, { tileId: 't2', kind: 'dock', place: 'right' });
    const added = ids(surface)[2];
    assert.deepEqual(surface.tileById(added).data.tabs.paths, ['/a']);
    assert.equal(surface.activeTileId, added);
    assert.deepEqual(surface.drawnRect(added), { x: 96, y: 96, w: 440, h: 344 });
    assert.equal(surface.pane(added).reloads, 1);
  });

  test('a merge onto its own tile or a tab that is not there changes nothing', () => {
    const { surface } = mount(board('b1', [folder('t1', ['/a', '/b']), folder('t2')]));
    assert.equal(surface.commitTabDrag('t1', 0, { tileId: 't1', kind: 'merge', slot: 1 }), false);
    assert.equal(surface.commitTabDrag('t1', 4, { tileId: 't2', kind: 'merge', slot: 0 }), false);
    assert.deepEqual(ids(surface), ['t1', 't2']);
  });
});

describe('titles and flags', () => {
  test('titles are normalised; blanks only around the old title change nothing', () => {
    const table = [
      ['  工作  区 ', '工作 区'],
      ['\t\n', null],
      ['', null],
      [null, null],
      ['a\u3000b', 'a b'],
    ];
    for (const [input, expected] of table) assert.equal(normalizeTileTitle(input), expected, JSON.stringify(input));

    const { surface, host } = mount(board('b1', [{ ...folder('t1'), title: '工作' }]));
    assert.equal(surface.setTileTitle('t1', '  工作 '), true);
    mock.timers.tick(SAVE_DEBOUNCE_MS);
    assert.equal(host.saves().length, 0);
    surface.setTileTitle('t1', '');
    assert.equal(surface.tileTitle('t1'), null);
    assert.equal(surface.frameOf('t1').querySelector('.float-bar-title').textContent, 't1');
    assert.equal(surface.setTileTitle('nope', 'x'), false);
  });

  test('the title field commits on Enter, cancels on Escape and keeps its keys to itself', () => {
    const { surface } = mount(board('b1', [folder('t1')]));
    const keys = [];
    window.addEventListener('keydown', (e) => keys.push(e.key));
    const edit = (text, key) => {
      assert.equal(surface.beginTitleEdit('t1'), true);
      const input = surface.frameOf('t1').querySelector('input.float-bar-title-input');
      assert.equal(input.getAttribute('maxlength'), '60');
      input.value = text;
      input.dispatchEvent(new window.KeyboardEvent('keydown', { key, bubbles: true }));
      return surface.frameOf('t1').querySelector('.float-bar-title').textContent;
    };
    assert.equal(edit('草稿', 'Escape'), 't1');
    assert.equal(edit('项目  资料', 'Enter'), '项目 资料');
    assert.equal(surface.tileTitle('t1'), '项目 资料');
    assert.deepEqual(keys, []);
  });

  test('a line feed in the name of a tile folder stays one blank in its title, also after the title field closed', () => {
    const { surface } = mount(board('b1', [folder('t1', ['/home/u/line\nfeed'])]));
    const title = () => surface.frameOf('t1').querySelector('.float-bar-title');
    const drawn = () => [title().textContent, title().querySelectorAll('.name-break').length];
    assert.deepEqual(drawn(), ['line\nfeed', 1]);
    surface.beginTitleEdit('t1');
    const input = surface.frameOf('t1').querySelector('input.float-bar-title-input');
    input.dispatchEvent(new window.KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    assert.deepEqual(drawn(), ['line\nfeed', 1]);
  });

  test('rolling up draws the frame 32 px high and keeps the working height', () => {
    const { surface } = mount(board('b1', [folder('t1')], { layouts: { main: { t1: { x: 16, y: 16, w: 500, h: 400 } } } }));
    surface.toggleRolledUp('t1');
    const frame = surface.frameOf('t1');
    assert.equal(frame.style.height, '32px');
    assert.ok(frame.classList.contains('rolled-up'));
    assert.equal(frame.querySelector('.roll-btn').textContent, '▴');
    assert.equal(surface.drawnRect('t1').h, 400);
  });

  test('opacity is rounded and clamped, and removed by anything that is not a number', () => {
    const { surface } = mount(board('b1', [folder('t1')]), { view: 'desktop' });
    const table = [
      [42.6, 43, '0.43'],
      [140, 100, '1'],
      [-5, 0, '0'],
      [null, undefined, ''],
      [Number.NaN, undefined, ''],
    ];
    for (const [value, stored, css] of table) {
      surface.setTileOpacity('t1', value);
      assert.equal(surface.tileById('t1').opacity, stored, String(value));
      assert.equal(surface.frameOf('t1').style.getPropertyValue('--tile-opacity'), css);
    }
  });
});

describe('frames', () => {
  test('a frame has the bar buttons of its view and kind, its pane between the bar and the handles, its own elements', async () => {
    const { buildTileFrame, setFrameTitle } = await import('../../../frontend/src/boards/surface/tileFrame.js');
    const { FRAME_HANDLES } = await import('../../../frontend/src/boards/surface/model/surfaceModel.js');
    const acts = (frame) => [...frame.querySelectorAll('.float-bar-btn')].map((button) => button.dataset.act);
    const cases = [
      ['main', 'folder', ['roll', 'lock', 'more']],
      ['main', 'smart', ['roll', 'lock', 'rule', 'more']],
      ['desktop', 'fence', ['view', 'roll', 'lock', 'more']],
      ['desktop', 'smart', ['view', 'roll', 'lock', 'rule', 'more']],
      ['board', 'folder', ['roll', 'lock', 'more']],
    ];
    for (const [view, kind, expected] of cases) {
      const name = `${view} ${kind}`;
      const tile = { id: `${view}-${kind}`, data: { kind }, locked: true };
      const paneRoot = el('div.pane');
      const [frame, other] = [buildTileFrame(tile, paneRoot, view), buildTileFrame({ ...tile, id: 'other' }, el('div.pane'), view)];
      assert.deepEqual(acts(frame), expected, name);
      assert.equal(frame.dataset.tile, tile.id, name);
      assert.deepEqual(
        [...frame.children].map((child) => child.className),
        ['float-bar', 'pane', ...FRAME_HANDLES.map((handle) => `float-resize fr-${handle}`)],
        name,
      );
      assert.equal(frame.children[1], paneRoot, name);
      assert.equal(frame.classList.contains('locked'), true, name);
      setFrameTitle(frame, 'mine');
      assert.deepEqual([frame.textContent.includes('mine'), other.textContent.includes('mine')], [true, false], name);
    }
  });

  test('laying the board out places the frames drawn before it again, where they now stand; a tile given a new record gets a new frame', () => {
    const stored = { t1: { x: 100, y: 100, w: 600, h: 400 }, t2: { x: 800, y: 100, w: 600, h: 400 } };
    const raw = board('b1', [folder('t1'), folder('t2')], { layouts: { main: stored }, viewSizes: { main: { w: 2400, h: 1600 } } });
    const { surface } = mount(raw);
    const first = surface.frameOf('t1');
    surface.layoutInitial();
    assert.equal(surface.frameOf('t1'), first);
    assert.equal(first.style.left, '50px');
    assert.equal(first.style.width, '300px');
    assert.deepEqual(
      [...surface.root.querySelectorAll('.float-tile')].map((frame) => frame.dataset.tile),
      ['t1', 't2'],
      'each tile drawn once',
    );
  });

  test('layouts, full renders, tiles added, replaced and closed never take the other frames out of the page', () => {
    const { surface } = mount(board('b1', [folder('t1'), folder('t2'), { id: 't3', data: { kind: 'blank' } }]));
    surface.layoutInitial();
    const first = surface.frameOf('t1');
    const observer = new window.MutationObserver(() => {});
    observer.observe(surface.root, { childList: true });
    // [step, the frames that leave the canvas]
    const cases = [
      ['laid out again', () => surface.layoutInitial(), []],
      ['a full render', () => surface.render(), []],
      [
        'a new record of the tile, rolled up',
        () => {
          surface.board.tiles[0] = { ...surface.board.tiles[0], rolledUp: true };
          surface.render();
        },
        [],
      ],
      ['a tile added', () => surface.addTile('/srv'), []],
      ['a blank tile made a fence, with a new pane', () => surface.setTileFence('t3'), ['t3']],
      ['a tile closed', () => surface.closeTile('t2'), ['t2']],
    ];
    for (const [name, step, leaving] of cases) {
      step();
      const left = observer.takeRecords().flatMap((record) => [...record.removedNodes].map((node) => node.dataset?.tile));
      assert.deepEqual(left, leaving, name);
      assert.equal(surface.frameOf('t1'), first, name);
    }
    observer.disconnect();
    assert.ok(first.classList.contains('rolled-up'), 'the kept frame follows its new record');
    assert.deepEqual(
      [...surface.root.querySelectorAll('.float-tile')].map((frame) => frame.dataset.tile),
      surface.board.tiles.map((tile) => tile.id),
    );
  });
});

describe('finding tiles', () => {
  test('a tile is found by id after tiles come and go, and in a board taken in or replaced', () => {
    const { surface } = mount(board('b1', [folder('t1'), folder('t2'), folder('t3')]));
    const found = (ids) => ids.map((id) => surface.tileById(id)?.data.tabs.paths[0] ?? null);
    assert.deepEqual(found(['t1', 't3', 'none']), ['/home/u/t1', '/home/u/t3', null]);
    surface.closeTile('t1');
    assert.deepEqual(found(['t1', 't2', 't3']), [null, '/home/u/t2', '/home/u/t3']);
    const added = surface.addTile('/srv/new');
    assert.deepEqual(found([added, 't3']), ['/srv/new', '/home/u/t3']);
    surface.adoptBoard(board('b1', [folder('t3', ['/srv/moved']), folder('t2')], { updatedMs: 5000 }));
    assert.equal(surface.tileById('t3'), surface.board.tiles[0]);
    assert.deepEqual(found(['t3', 't2', added]), ['/srv/moved', '/home/u/t2', null]);
    surface.replaceBoard(board('b2', [folder('t2', ['/srv/other'])]));
    assert.deepEqual(found(['t2', 't3']), ['/srv/other', null]);
  });
});

describe('tiles out of view wait to list their folders', () => {
  // A canvas taller than the window: its lower part is out of view.
  const tall = () => stubRects(window, [['.board-surface', { left: 40, top: 60, width: 1200, height: 2000 }]]);
  const at = (x, y, w = 400, h = 300) => ({ x, y, w, h });
  const layouts = {
    main: {
      low: at(16, 16),
      top: at(16, 16), // the same place, above "low": it hides it
      rolled: at(600, 16),
      below: at(600, 1200), // under the window's bottom edge
      open: at(600, 400),
    },
  };
  const tiles = () => [folder('low'), folder('top'), { ...folder('rolled'), rolledUp: true }, folder('below'), folder('open')];
  // A tile's pane is built once it comes into view: one not built yet has not listed either.
  const reloadsOf = (panes) =>
    Object.fromEntries(['low', 'top', 'rolled', 'below', 'open'].map((id) => [id, panes.get(id)?.reloads ?? 0]));

  test('only tiles in view list at first; each of the others once it comes into view', async () => {
    tall();
    const { surface, panes } = mount(board('b1', tiles(), { layouts, activeTileId: 'open' }));
    await surface.reloadAll();
    assert.deepEqual(reloadsOf(panes), { low: 0, top: 1, rolled: 0, below: 0, open: 1 });
    assert.deepEqual(['low', 'rolled', 'below'].filter((id) => surface.isWaiting(id)), ['low', 'rolled', 'below']);

    // Raised above the one that hid it.
    surface.setActive('low');
    mock.timers.tick(1);
    assert.equal(panes.get('low').reloads, 1);
    // Rolled out.
    surface.toggleRolledUp('rolled');
    mock.timers.tick(1);
    assert.equal(panes.get('rolled').reloads, 1);
    // Moved up into the window.
    surface.working.below = at(16, 500);
    surface.updateFrameBox('below');
    mock.timers.tick(1);
    assert.deepEqual(reloadsOf(panes), { low: 1, top: 1, rolled: 1, below: 1, open: 1 });
    assert.equal(['low', 'top', 'rolled', 'below', 'open'].some((id) => surface.isWaiting(id)), false);

    // Nothing lists twice for coming into view again.
    surface.setActive('top');
    surface.render();
    mock.timers.tick(1);
    assert.deepEqual(reloadsOf(panes), { low: 1, top: 1, rolled: 1, below: 1, open: 1 });
  });

  test('a waiting tile that goes away is forgotten, and a new board starts its own waiting', async () => {
    tall();
    const { surface, panes } = mount(board('b1', tiles(), { layouts }));
    await surface.reloadAll();
    surface.closeTile('below');
    assert.equal(surface.isWaiting('below'), false);
    surface.replaceBoard(board('b2', [folder('n1'), folder('n2')], { layouts: { main: { n1: at(16, 16), n2: at(16, 16) } } }));
    assert.equal(surface.isWaiting('low'), false);
    await surface.reloadAll();
    // The active tile (the first one) is drawn on top and hides the other.
    assert.deepEqual([panes.get('n1').reloads, panes.get('n2')?.reloads ?? 0], [1, 0]);
    assert.equal(surface.isWaiting('n2'), true);
  });
  test('a tile out of view has a stand-in until it comes into view or is asked for, built from the tile as it is then', async () => {
    tall();
    const titled = { ...folder('low', ['/home/u/a', '/home/u/b']), title: 'Old' };
    const { surface, host, panes } = mount(board('b1', [titled, ...tiles().slice(1)], { layouts, activeTileId: 'open' }));
    await surface.reloadAll();
    assert.deepEqual([...panes.keys()].sort(), ['open', 'top']);
    // What every pane is asked for comes from the tile, and a save carries its tabs.
    const low = surface.visiblePanes[0];
    assert.equal(surface.frameOf('low').contains(low.root), true);
    surface.setTileTitle('low', '  New  ');
    assert.equal(surface.frameOf('low').querySelector('.float-bar-title').textContent, 'New');
    assert.deepEqual([low.tabCount, low.tabsState], [2, { paths: ['/home/u/a', '/home/u/b'], active: 0 }]);
    mock.timers.tick(SAVE_DEBOUNCE_MS);
    assert.deepEqual(host.saves().at(-1)[1].tiles[0].data.tabs, { paths: ['/home/u/a', '/home/u/b'], active: 0 });
    // Raised into view: the pane is built with the title given meanwhile, in the stand-in's place, marked active.
    surface.setActive('low');
    mock.timers.tick(1);
    const built = panes.get('low');
    assert.deepEqual([built.userTitle, built.tabPaths, built.reloads], ['New', ['/home/u/a', '/home/u/b'], 1]);
    assert.equal(surface.frameOf('low').contains(built.root), true);
    assert.equal(surface.frameOf('low').contains(low.root), false);
    assert.equal(built.root.classList.contains('active'), true);
    assert.equal(surface.pane('low'), built);
    // Asked for by the page (here the active pane, then one by id), a pane is built even out of view.
    surface.setActive('rolled');
    assert.equal(surface.activePane, panes.get('rolled'));
    assert.equal(surface.pane('below'), panes.get('below'));
    assert.equal(panes.get('below').reloads, 0, 'built, it still waits to list until it comes into view');
    assert.equal(surface.isWaiting('below'), true);
  });
});

describe('tile menu', () => {
  const labels = (entries) => entries.map((e) => (e.separator ? '—' : e.label));
  const tile = { id: 't1', data: { kind: 'folder' }, viewMode: 'details', opacity: 75 };

  test('each view offers its entries', () => {
    const base = { tile, boardId: 'b1', desktopBoardId: 'desktop', canOpenInWindow: true, canMoveToDesktop: true };
    assert.deepEqual(labels(tileMenuEntries({ ...base, view: 'main' })), [
      '重命名格子', '—', '在独立画板窗口打开', '移动到桌面', '—', '关闭格子',
    ]);
    assert.deepEqual(labels(tileMenuEntries({ ...base, view: 'board', canOpenInWindow: false, boardId: 'desktop' })), [
      '重命名格子', '—', '—', '关闭格子',
    ]);
    const desktop = tileMenuEntries({ ...base, view: 'desktop', canOpenInWindow: false, canMoveToDesktop: false });
    assert.deepEqual(labels(desktop), ['重命名格子', '—', '显示方式', '标签栏与地址栏', '透明度', '—', '关闭格子']);
    const [shown, chrome, opacity] = desktop.slice(2, 5);
    assert.deepEqual(shown.submenu.map((e) => [e.label, e.checked]), [['图标网格', false], ['列表', true]]);
    assert.deepEqual(chrome.submenu.map((e) => [e.label, e.checked]), [['悬停显示', true], ['常驻显示', false]]);
    assert.deepEqual(
      opacity.submenu.filter((e) => e.checked).map((e) => e.label),
      ['75%'],
    );
    assert.deepEqual(labels(opacity.submenu), ['跟随默认', '—', '不透明', '90%', '75%', '60%', '45%', '30%', '全透明']);
    const fence = tileMenuEntries({ ...base, view: 'desktop', tile: { ...tile, data: { kind: 'fence' } } });
    assert.equal(fence.find((e) => e.label === '标签栏与地址栏').submenu[0].label, '隐藏');
    assert.equal(desktop.at(-1).danger, true);
  });

  test('the menu opens under the "⋯" button and its close entry asks first', async () => {
    const { surface } = mount(board('b1', [folder('t1')]));
    surface.frameOf('t1').querySelector('.more-btn').click();
    const items = [...document.querySelectorAll('#menu-layer .ctx-item')];
    assert.deepEqual(items.map((i) => i.textContent), ['重命名格子', '关闭格子']);
    items[1].click();
    await settle();
    assert.equal(document.querySelector('#modal-layer .modal-title').textContent, '关闭格子');
  });
});

describe('board overlay', () => {
  test('guides and the preview exist once, hiding what is not shown is silent, forget starts afresh', () => {
    const root = el('div');
    const overlay = new BoardOverlay(root, (element, r) => (element.style.left = `${r.x}px`));
    let events = 0;
    const count = () => (events += 1);
    window.addEventListener('kelo:overlay', count);
    overlay.hideGuides();
    overlay.hideSnapPreview();
    overlay.clearLayoutGhost();
    overlay.hideLayouts();
    assert.equal(events, 0);

    overlay.showGuides({ v: [10, 20], h: [5] });
    overlay.showGuides({ v: [30], h: [] });
    assert.equal(root.querySelectorAll('.float-guides').length, 1);
    assert.deepEqual([...root.querySelectorAll('.float-guide')].map((g) => g.className + ' ' + g.style.left), ['float-guide guide-v 30px']);
    assert.equal(events, 2);

    overlay.showLayouts([{ id: 'cols-3', label: '三列', zones: [{ x: 0, y: 0, w: 1 / 3, h: 1 }] }], 1200, 800);
    overlay.showLayouts([], 1200, 800);
    assert.equal(root.querySelectorAll('.snap-layouts .snap-tpl').length, 1);
    const button = root.querySelector('.snap-tpl');
    assert.equal(button.dataset.tpl, 'cols-3');
    assert.equal(button.querySelector('.snap-tpl-cell').style.width, `${(1 / 3) * 100}%`);
    button.dispatchEvent(new window.MouseEvent('mouseenter'));
    assert.ok(button.classList.contains('active'));
    assert.equal(root.querySelectorAll('.snap-ghost .float-snap-preview.ghost').length, 1);

    root.replaceChildren();
    overlay.forget();
    overlay.showGuides({ v: [1], h: [] });
    assert.equal(root.querySelectorAll('.float-guides').length, 1, 'a new element after forget');
    window.removeEventListener('kelo:overlay', count);
  });
});

test('a new order of the frames keeps the longest run already in order where it stands', async () => {
  const { framesInOrder } = await import('../../../frontend/src/boards/surface/canvasFrames.js');
  // [frames on the canvas, the new order, how many of them stay]
  const cases = [
    ['abcd', 'abcd', 4],
    ['abcd', 'bcda', 3],
    ['abcd', 'dabc', 3],
    ['abcd', 'badc', 2],
    ['abc', 'xaybc', 3],
    ['abcde', 'aedcb', 2],
    ['abcd', 'dcba', 1],
    ['', 'ab', 0],
  ];
  for (const [present, order, stay] of cases) {
    const kept = framesInOrder([...order], [...present]);
    const name = `${present} → ${order}`;
    assert.equal(kept.size, stay, name);
    const inOrder = [...order].filter((frame) => kept.has(frame)).join('');
    assert.equal(inOrder, [...present].filter((frame) => kept.has(frame)).join(''), `${name}: they stand in the new order`);
  }
});
