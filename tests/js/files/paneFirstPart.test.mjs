// A tile pane in a page document over a fake host whose listings come in parts: the first screen drawn from
// the first part, what keeps a pane from drawing it (another order, a folder already shown, a newer load),
// and a listing asked for before the pane existed, taken by the pane's load.
import assert from 'node:assert/strict';
import { afterEach, describe, test } from 'node:test';
import '../support/fake-framework.mjs';
import { installPaneDocument } from '../support/dom.mjs';

installPaneDocument({ width: 1200, height: 900 });
const { TilePane } = await import('../../../frontend/src/files/pane/TilePane.js');
const { localStore } = await import('../../../frontend/src/store/localSettings.js');
const { dropEarlyListing, listEarly } = await import('../../../frontend/src/files/pane/earlyListing.js');
const { sortEntries } = await import('../../../frontend/src/files/model/listModel.js');
const { compareListingOrder } = await import('../../../frontend/src/files/model/listPatch.js');

const VIEW_HEIGHT = 400;

function entry(dir, name, { isDir = false, size = 1 } = {}) {
  const dot = name.lastIndexOf('.');
  return {
    name,
    path: `${dir}/${name}`,
    is_dir: isDir,
    is_file: !isDir,
    is_symlink: false,
    size: isDir ? 0 : size,
    modified_ms: 1700000000000,
    ext: !isDir && dot > 0 ? name.slice(dot + 1) : '',
    hidden: false,
  };
}

// A folder as the host lists it: folders first, then by lower-cased name. Sizes run against the names.
function folder(dir, dirs, files) {
  const entries = [];
  for (let i = 0; i < dirs; i += 1) entries.push(entry(dir, `Dir-${String(i).padStart(3, '0')}`, { isDir: true }));
  for (let i = 0; i < files; i += 1) entries.push(entry(dir, `file-${String(i).padStart(4, '0')}.txt`, { size: files - i }));
  return entries.sort(compareListingOrder);
}

// The host: each listDir waits until the test hands out its parts and its whole answer.
function partedHost() {
  const calls = [];
  return {
    calls,
    api: {
      listDir: (path, showHidden, { onPart } = {}) =>
        new Promise((resolve) => calls.push({ path, showHidden, onPart, resolve })),
      entriesForPaths: async () => [],
      systemDoubleClickTime: async () => 500,
      calcDirSizes: async () => ({}),
      thumbnail: async () => null,
    },
  };
}

// Hands out `whole` in parts of `size`: every part but the last to onPart, then the whole value.
function answerInParts(call, whole, size) {
  for (let at = 0; at + size < whole.length; at += size) call.onPart?.(whole.slice(at, at + size));
  call.resolve(whole);
}

const panes = [];
function mountPane(api, path) {
  // Each pane starts from the default order: no folder's remembered view.
  localStore.settings.folderViews = {};
  const pane = new TilePane({}, { api, id: `t${panes.length}` });
  panes.push(pane);
  document.getElementById('app').append(pane.root);
  Object.defineProperty(pane.viewport, 'clientHeight', { configurable: true, get: () => VIEW_HEIGHT });
  Object.defineProperty(pane.viewport, 'clientWidth', { configurable: true, get: () => 800 });
  pane.restore(path);
  return pane;
}

const drawnNames = (pane) => [...pane.root.querySelectorAll('.vrow .file-name')].map((node) => node.textContent);
const hint = (pane) => pane.root.querySelector('.list-hint')?.textContent ?? null;
const tick = () => new Promise((resolve) => setTimeout(resolve, 0));

afterEach(() => {
  for (const pane of panes.splice(0)) pane.destroy();
  dropEarlyListing();
});

describe('the first screen of a listing in parts', () => {
  test('is drawn from the first part, and is the first screen of the whole listing', async () => {
    const whole = folder('/big', 12, 600);
    const host = partedHost();
    const pane = mountPane(host.api, '/big');
    const loaded = pane.reload();
    assert.equal(hint(pane), '加载中…');

    host.calls[0].onPart(whole.slice(0, 150));
    await Promise.resolve();
    const early = drawnNames(pane);
    assert.ok(early.length >= VIEW_HEIGHT / 26, `a screenful of rows is drawn (${early.length})`);
    assert.equal(hint(pane), null);
    assert.equal(pane.loading, true, 'the load goes on');

    host.calls[0].onPart(whole.slice(150, 300));
    host.calls[0].resolve(whole);
    assert.equal(await loaded, true);
    assert.deepEqual(drawnNames(pane), early, 'the whole listing draws the same first screen');
    assert.equal(pane.rawEntries.length, whole.length);
    assert.deepEqual(
      pane.listView().entries.map((e) => e.path),
      sortEntries(whole).map((e) => e.path),
      'the list is the whole listing in the pane order',
    );
  });

  test('waits for the whole listing where the pane order is not the host order', async () => {
    const whole = folder('/big', 3, 400);
    const cases = [
      ['sorted by size', (pane) => pane.setSort('size')],
      ['sorted by name, descending', (pane) => pane.setSortOrder(false)],
      ['grouped by type', (pane) => pane.setGroup('type')],
    ];
    for (const [label, choose] of cases) {
      const host = partedHost();
      const pane = mountPane(host.api, '/big');
      choose(pane);
      const loaded = pane.reload();
      host.calls.at(-1).onPart(whole.slice(0, 100));
      await tick();
      assert.deepEqual(drawnNames(pane), [], label);
      assert.equal(hint(pane), '加载中…', label);
      answerInParts({ ...host.calls.at(-1), onPart: null }, whole, 100);
      assert.equal(await loaded, true, label);
      const expected = pane.listView().entries.slice(0, 5).map((e) => e.name);
      assert.deepEqual(drawnNames(pane).slice(0, 5), expected, label);
      pane.destroy();
    }
  });

  test('a reload of the folder shown keeps its rows until the new listing is whole', async () => {
    const host = partedHost();
    const pane = mountPane(host.api, '/big');
    const first = pane.reload();
    answerInParts(host.calls[0], folder('/big', 2, 300), 100);
    await first;
    const shown = drawnNames(pane);

    const again = pane.reload();
    // The new listing lost the first folder: a part of it drawn alone would show the folder gone too early,
    // and a list cut short.
    const next = folder('/big', 2, 300).slice(1);
    host.calls[1].onPart?.(next.slice(0, 50));
    await tick();
    assert.deepEqual(drawnNames(pane), shown);
    host.calls[1].resolve(next);
    await again;
    const drawn = drawnNames(pane);
    assert.deepEqual(drawn, sortEntries(next).slice(0, drawn.length).map((e) => e.name));
    assert.equal(drawn[0], shown[1]);
  });

  test('a load overtaken by a newer one takes none of its parts', async () => {
    const cases = [
      ['before the newer load drew its first part', false],
      ['after the newer load drew its first part', true],
    ];
    for (const [label, newerFirst] of cases) {
      const host = partedHost();
      const pane = mountPane(host.api, '/old');
      const stale = pane.reload();
      const fresh = pane.navigate('/new');
      const [oldCall, newCall] = host.calls;
      const newer = folder('/new', 1, 300);
      if (newerFirst) newCall.onPart(newer.slice(0, 100));
      await tick();
      const before = drawnNames(pane);
      oldCall.onPart(folder('/old', 0, 300).slice(0, 100));
      await tick();
      // Drawn again as a resize would, from what the pane holds now.
      pane.onResize();
      assert.deepEqual(drawnNames(pane), before, label);
      if (!newerFirst) assert.equal(hint(pane), '加载中…', label);
      oldCall.resolve(folder('/old', 0, 300));
      assert.equal(await stale, false, label);
      newCall.resolve(newer);
      assert.equal(await fresh, true, label);
      assert.deepEqual(drawnNames(pane).slice(0, 2), ['Dir-000', 'file-0000.txt'], label);
      assert.equal(pane.shownPath, '/new', label);
      pane.destroy();
    }
  });
});

describe('a listing asked for before its pane', () => {
  test('the pane loading that folder takes it, with the parts that came before it', async () => {
    const whole = folder('/big', 4, 500);
    const host = partedHost();
    listEarly(host.api, '/big', false);
    assert.equal(host.calls.length, 1);
    host.calls[0].onPart(whole.slice(0, 120));
    host.calls[0].onPart(whole.slice(120, 240));

    const pane = mountPane(host.api, '/big');
    const loaded = pane.reload();
    assert.equal(host.calls.length, 1, 'nothing asked again');
    await Promise.resolve();
    const early = drawnNames(pane);
    assert.deepEqual(early, sortEntries(whole.slice(0, 120)).slice(0, early.length).map((e) => e.name));
    host.calls[0].resolve(whole);
    assert.equal(await loaded, true);
    assert.equal(pane.rawEntries.length, whole.length);
    assert.deepEqual(drawnNames(pane), early);

    // Taken once: the next load asks the host.
    const again = pane.reload();
    assert.equal(host.calls.length, 2);
    host.calls[1].resolve(whole);
    await again;
  });

  test('another folder, another hidden-files choice, another host or a dropped listing ask afresh', async () => {
    const cases = [
      ['another folder', (api) => listEarly(api, '/other', false), false],
      ['hidden files shown', (api) => listEarly(api, '/big', true), false],
      ['another host', () => listEarly(partedHost().api, '/big', false), false],
      [
        'dropped',
        (api) => {
          listEarly(api, '/big', false);
          dropEarlyListing();
        },
        false,
      ],
      ['the same listing', (api) => listEarly(api, '/big', false), true],
    ];
    for (const [label, ask, taken] of cases) {
      const host = partedHost();
      ask(host.api);
      const before = host.calls.length;
      const pane = mountPane(host.api, '/big');
      const loaded = pane.reload();
      assert.equal(host.calls.length, taken ? before : before + 1, label);
      host.calls.at(-1).resolve(folder('/big', 0, 3));
      for (const call of host.calls) call.resolve([]);
      assert.equal(await loaded, true, label);
      assert.deepEqual(drawnNames(pane), ['file-0000.txt', 'file-0001.txt', 'file-0002.txt'], label);
      pane.destroy();
      dropEarlyListing();
    }
  });
});
