// The desktop icon layer over a scripted host: places from the shell at the first start, fences and hidden
// icons, a lattice that runs out, tiles that keep icons away, sorting that leaves the shell's own items where
// they are, refreshes that collapse, and a failed save shown to the user.
import assert from 'node:assert/strict';
import { beforeEach, describe, test } from 'node:test';
import { installDom, stubRects } from '../support/dom.mjs';

const win = installDom({ width: 800, height: 600 });
const { DesktopIconLayer } = await import('../../../frontend/src/desktop/iconLayer/DesktopIconLayer.js');

const DESK = '/home/u/Desktop';
const entry = (name, extra = {}) => ({ name, path: `${DESK}/${name}`, is_dir: false, is_file: true, size: 0, modified_ms: 0, ext: '', hidden: false, ...extra });
const keyOf = (path) => path.replaceAll('/', '\\');
// How an earlier build, which folded case, keyed an item.
const foldedKeyOf = (path) => keyOf(path).toLowerCase();

function scripted({ files = [], shell = [], view = {}, loose = { positions: {} }, failSave = null } = {}) {
  const calls = { saves: [], icons: 0, lists: 0 };
  const api = {
    desktopLooseGet: async () => loose,
    desktopLooseSet: async (doc) => {
      if (failSave) throw failSave;
      calls.saves.push(doc);
    },
    knownDirs: async () => ({ desktop: DESK, publicDesktop: '' }),
    listDir: async () => {
      calls.lists += 1;
      return files;
    },
    desktopShellItems: async () => shell,
    desktopViewState: async () => ({ spacing: null, snap_to_grid: false, auto_arrange: false, recycle_bin_non_empty: false, confirm_file_delete: false, show_desktop_icons: true, icon_size: 48, ...view }),
    desktopIconsSnapshot: async () => ({ icons: [], spacing: null, auto_arrange: false }),
    desktopExplorerIconSize: async () => 48,
    shellIcon: async () => {
      calls.icons += 1;
      throw new Error('no icon here');
    },
    shellItemIcon: async () => {
      throw new Error('no icon here');
    },
  };
  return { api, calls };
}

function makeLayer(api, { bounds, members = new Set(), notices = [] } = {}) {
  const host = {
    bounds: () => bounds ?? { origin_x: 0, origin_y: 0, width: 800, height: 600, scale: 1, primary_width: 800, primary_height: 600 },
    memberKeys: () => members,
    changed: () => {},
    notice: (text, kind) => notices.push([text, kind]),
  };
  const layer = new DesktopIconLayer(host, { api });
  document.getElementById('app').append(layer.root);
  return layer;
}

const drawn = (layer) =>
  [...layer.root.querySelectorAll('.desk-loose-icon')].map((icon) => [
    icon.querySelector('.desk-loose-name').textContent,
    icon.style.left,
    icon.style.top,
  ]);

describe('desktop icon layer', () => {
  beforeEach(() => {
    document.getElementById('app').replaceChildren();
    stubRects(win, []);
  });

  test('the first start takes the shell places; fence members and hidden icons are not drawn', async () => {
    const files = [entry('a.txt'), entry('b.lnk'), entry('c.txt')];
    const shell = [
      { key: '::trash', name: '回收站', is_virtual: true, x: 0, y: 0 },
      { key: `${DESK}/a.txt`, name: 'a.txt', is_virtual: false, x: 200, y: 100 },
    ];
    const { api, calls } = scripted({ files, shell });
    const layer = makeLayer(api, { members: new Set([keyOf(`${DESK}/c.txt`)]) });
    layer.setIconSizeSetting('large');
    await layer.start();
    // a.txt where the shell had it; b takes the first cell clear of the trash's, which covers 0..96 × 0..98.
    assert.deepEqual(drawn(layer).sort(), [
      ['a.txt', '200px', '100px'],
      ['b', '16px', '108px'],
      ['回收站', '0px', '0px'],
    ].sort());
    assert.equal(calls.saves.at(-1).version, 2);
    assert.equal(layer.positions.has(keyOf(`${DESK}/c.txt`)), false, 'a fence member takes no cell');
    await new Promise((r) => setTimeout(r, 0));
    assert.ok(layer.root.querySelector('.desk-loose-img.unavailable'), 'a failed image is hidden, its name stays');

    layer.showDesktopIcons = false;
    const { api: hidden } = scripted({ files, shell, view: { show_desktop_icons: false } });
    layer.api = hidden;
    await layer.refresh();
    assert.deepEqual(drawn(layer), []);
    layer.destroy();
  });

  test('more items than cells: the rest keep no place; a tile keeps new icons 4 px away', async () => {
    const files = Array.from({ length: 12 }, (_, i) => entry(`f${String(i).padStart(2, '0')}.txt`));
    // A primary of 300 × 300: 2 columns of 2 cells from the margin (16, 10).
    const bounds = { origin_x: 0, origin_y: 0, width: 300, height: 300, scale: 1, primary_width: 300, primary_height: 300 };
    const tile = document.createElement('div');
    tile.className = 'float-tile';
    document.body.append(tile);
    // The tile begins 2 px right of the first cell's edge (112): only its clearance reaches that cell.
    stubRects(win, [['.float-tile', { left: 114, top: 0, width: 8, height: 40 }]]);
    const { api } = scripted({ files });
    const layer = makeLayer(api, { bounds });
    layer.setIconSizeSetting('large');
    await layer.start();
    assert.deepEqual(drawn(layer).map(([, left, top]) => `${left},${top}`), ['16px,108px', '112px,108px']);
    assert.equal(layer.positions.size, 2);
    tile.remove();
    layer.destroy();
  });

  test('sorting places the files in order and leaves the shell items; refreshes meanwhile collapse into one', async () => {
    const files = [entry('b.txt', { size: 1 }), entry('a.txt', { size: 9 }), entry('c.txt', { size: 5 })];
    const shell = [{ key: '::home', name: '主目录', is_virtual: true, x: 16, y: 10 }];
    const { api, calls } = scripted({ files, shell });
    const layer = makeLayer(api);
    layer.setIconSizeSetting('large');
    await layer.start();
    layer.applySort('size');
    const order = () =>
      drawn(layer)
        .sort((x, y) => parseFloat(x[1]) - parseFloat(y[1]) || parseFloat(x[2]) - parseFloat(y[2]))
        .map(([name]) => name);
    assert.deepEqual(order(), ['主目录', 'a.txt', 'c.txt', 'b.txt']);
    layer.setSortDescending(true);
    assert.deepEqual(order(), ['主目录', 'b.txt', 'c.txt', 'a.txt']);

    const before = calls.lists;
    await Promise.all([layer.refresh(), layer.refresh(), layer.refresh()]);
    await new Promise((r) => setTimeout(r, 10));
    assert.equal(calls.lists - before, 2, 'one refresh and one more for the two asked meanwhile');
    layer.destroy();
  });

  test('names that differ only in case are two icons; an earlier build\'s folded keys are claimed once', async () => {
    const files = [entry('README.txt'), entry('Readme.txt'), entry('plain.txt')];
    const loose = {
      version: 2,
      positions: {
        [foldedKeyOf(`${DESK}/Readme.txt`)]: { x: 300, y: 200 },
        [foldedKeyOf(`${DESK}/plain.txt`)]: { x: 500, y: 200 },
        [foldedKeyOf(`${DESK}/Gone.txt`)]: { x: 600, y: 400 },
      },
    };
    const { api, calls } = scripted({ files, loose });
    const layer = makeLayer(api);
    layer.setIconSizeSetting('large');
    await layer.start();
    // The first of the two in layer order had the position in the earlier build; the other gets a cell.
    assert.deepEqual(drawn(layer), [
      ['README.txt', '300px', '200px'],
      ['Readme.txt', '16px', '10px'],
      ['plain.txt', '500px', '200px'],
    ]);
    const saved = calls.saves.at(-1);
    assert.deepEqual(saved.positions, {
      [foldedKeyOf(`${DESK}/Gone.txt`)]: { x: 600, y: 400 },
      [keyOf(`${DESK}/README.txt`)]: { x: 300, y: 200 },
      [keyOf(`${DESK}/plain.txt`)]: { x: 500, y: 200 },
      [keyOf(`${DESK}/Readme.txt`)]: { x: 16, y: 10 },
    });
    // Nothing stored is lost: a folded key that no item claims yet waits, across restarts, for its item.
    assert.deepEqual(saved.lowerCasedKeys, [foldedKeyOf(`${DESK}/Gone.txt`)]);
    layer.destroy();

    const later = scripted({ files: [...files, entry('Gone.txt')], loose: saved });
    const again = makeLayer(later.api);
    again.setIconSizeSetting('large');
    await again.start();
    assert.deepEqual(drawn(again).at(-1), ['Gone.txt', '600px', '400px']);
    assert.deepEqual(later.calls.saves.at(-1).lowerCasedKeys, []);
    assert.equal(Object.hasOwn(later.calls.saves.at(-1).positions, foldedKeyOf(`${DESK}/Gone.txt`)), false);
    again.destroy();

    // A key this build wrote is exact: a file named like it in another case does not take its place.
    const exact = { version: 2, positions: { [keyOf(`${DESK}/note.txt`)]: { x: 300, y: 200 } }, lowerCasedKeys: [] };
    const own = scripted({ files: [entry('Note.txt')], loose: exact });
    const third = makeLayer(own.api);
    third.setIconSizeSetting('large');
    await third.start();
    assert.deepEqual(drawn(third), [['Note.txt', '16px', '10px']]);
    assert.deepEqual(own.calls.saves.at(-1).positions[keyOf(`${DESK}/note.txt`)], { x: 300, y: 200 });
    third.destroy();
  });

  test('a monitor added on the left keeps the icons on their screen places; a failed save is shown', async () => {
    let bounds = { origin_x: 0, origin_y: 0, width: 800, height: 600, scale: 1, primary_width: 800, primary_height: 600 };
    const notices = [];
    const { api } = scripted({
      files: [entry('a.txt')],
      loose: { version: 2, positions: { [keyOf(`${DESK}/a.txt`)]: { x: 300, y: 200 } } },
      failSave: '磁盘已满',
    });
    const layer = makeLayer(api, { notices });
    layer.host.bounds = () => bounds;
    layer.setIconSizeSetting('large');
    await layer.start();
    assert.deepEqual(drawn(layer), [['a.txt', '300px', '200px']]);
    bounds = { ...bounds, origin_x: -1280, width: 2080 };
    await layer.refresh();
    assert.deepEqual(drawn(layer), [['a.txt', '1580px', '200px']]);
    layer.applySort('name');
    await new Promise((r) => setTimeout(r, 0));
    assert.deepEqual(notices.at(-1), ['无法保存桌面图标位置：磁盘已满', 'error']);
    layer.destroy();
  });
});
