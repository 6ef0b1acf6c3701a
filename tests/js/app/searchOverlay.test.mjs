// The quick search over a fake host: when it asks, which answer it keeps, what it draws and what a pick
// opens.
import assert from 'node:assert/strict';
import { afterEach, beforeEach, describe, mock, test } from 'node:test';
import '../support/fake-framework.mjs';
import { installDom, key } from '../support/dom.mjs';

installDom();
const { SearchOverlay } = await import('../../../frontend/src/app/search/searchOverlay.js');
const { hitMeta, pickTarget, movedIndex, nameExtension, hitKind, searchScope, SEARCH_TEXTS } = await import(
  '../../../frontend/src/app/search/model/searchModel.js'
);

const flush = async () => {
  for (let i = 0; i < 5; i += 1) await Promise.resolve();
};

function hit(name, dir = '/data', extra = {}) {
  return { name, path: `${dir}/${name}`, is_dir: false, size: 2048, modified_ms: 0, ...extra };
}

/** A host whose answers the test releases one by one. */
function fakeHost({ showHidden = false } = {}) {
  const calls = [];
  return {
    calls,
    showHidden: () => showHidden,
    searchFiles(root, query, limit, skipHidden) {
      return new Promise((resolve, reject) => calls.push({ root, query, limit, skipHidden, resolve, reject }));
    },
  };
}

describe('search overlay', () => {
  let host;
  let picks;
  let overlay;
  const status = () => overlay.status.textContent;
  const rows = () => [...overlay.results.querySelectorAll('.search-item')];
  const type = async (text) => {
    overlay.input.value = text;
    overlay.input.dispatchEvent(new window.Event('input', { bubbles: true }));
    mock.timers.tick(220);
    await flush();
  };

  beforeEach(() => {
    mock.timers.enable({ apis: ['setTimeout'] });
    host = fakeHost();
    picks = [];
    overlay = new SearchOverlay(host, { onPick: (target) => picks.push([overlay.isOpen, target]) });
    overlay.open('/data');
    mock.timers.tick(0);
  });
  afterEach(() => {
    overlay.dispose();
    mock.timers.reset();
  });

  test('opens in the modal layer on its root, and sends nothing below two characters', async () => {
    assert.equal(overlay.element.parentElement.id, 'modal-layer');
    assert.equal(overlay.isOpen, true);
    assert.equal(overlay.element.dataset.root, '/data');
    assert.equal(status(), '搜索范围：/data');
    assert.equal(document.activeElement, overlay.input);

    await type(' a ');
    assert.equal(status(), '至少输入 2 个字符');
    await type('');
    assert.equal(status(), '搜索范围：/data');
    assert.equal(host.calls.length, 0);
  });

  test('waits 220 ms after the last key, then asks with the limit and the hidden-files choice', async () => {
    overlay.input.value = 'rep';
    overlay.input.dispatchEvent(new window.Event('input'));
    mock.timers.tick(200);
    overlay.input.value = ' report ';
    overlay.input.dispatchEvent(new window.Event('input'));
    mock.timers.tick(219);
    assert.equal(host.calls.length, 0);
    mock.timers.tick(1);
    assert.deepEqual(
      host.calls.map(({ root, query, limit, skipHidden }) => [root, query, limit, skipHidden]),
      [['/data', 'report', 300, true]],
    );
    assert.equal(status(), '搜索中…');

    const shown = new SearchOverlay(fakeHost({ showHidden: true }), {});
    shown.open('/x');
    shown.input.value = 'ab';
    shown.input.dispatchEvent(new window.Event('input'));
    mock.timers.tick(220);
    assert.equal(shown.host.calls[0].skipHidden, false);
    shown.dispose();
  });

  test('an answer to an older query is dropped, also when it comes last', async () => {
    await type('old');
    await type('new');
    host.calls[1].resolve([hit('new.txt')]);
    await flush();
    host.calls[0].resolve([hit('old.txt'), hit('old2.txt')]);
    await flush();
    assert.deepEqual(rows().map((row) => row.querySelector('.search-item-name').textContent), ['new.txt']);
    assert.equal(status(), '1 个结果（目录优先，最多 300）');

    // A failure of the older one says nothing either.
    await type('newer');
    host.calls[1].reject('late');
    await flush();
    assert.equal(status(), '搜索中…');
    host.calls[2].reject('无法读取');
    await flush();
    assert.equal(status(), '搜索失败：无法读取');
  });

  test('closing stops the search: neither a pending key nor an answer under way lands afterwards', async () => {
    await type('report');
    overlay.close();
    host.calls[0].resolve([hit('report.txt')]);
    await flush();
    overlay.input.value = 'again';
    overlay.input.dispatchEvent(new window.Event('input'));
    overlay.close();
    mock.timers.tick(500);
    assert.equal(host.calls.length, 1);
    assert.equal(overlay.isOpen, false);

    overlay.open('/other');
    assert.equal(rows().length, 0);
    assert.equal(overlay.input.value, '');
    assert.equal(status(), '搜索范围：/other');
  });

  test('300 hits: the count says 300, 120 rows are drawn, Enter opens the first hit\'s folder', async () => {
    await type('data');
    const hits = Array.from({ length: 300 }, (_, i) => hit(`f${i}.png`, `/data/sub${i}`));
    host.calls[0].resolve(hits);
    await flush();
    assert.equal(status(), '300 个结果（目录优先，最多 300）');
    assert.equal(rows().length, 120);

    // The selection does not decide what Enter opens.
    key(overlay.input, 'ArrowDown');
    key(overlay.input, 'ArrowDown');
    assert.equal(rows()[1].classList.contains('selected'), true);
    key(overlay.input, 'Enter');
    assert.deepEqual(picks, [[false, { path: '/data/sub0', select: '/data/sub0/f0.png' }]]);
  });

  test('no hits, names as text, rows chosen by click and picked by double click', async () => {
    await type('<b>x</b>');
    host.calls[0].resolve([]);
    await flush();
    assert.equal(status(), '没有找到匹配 “<b>x</b>” 的项目');
    assert.equal(overlay.status.querySelector('b'), null);

    await type('img');
    const evil = hit('<img src=x onerror=alert(1)>.txt');
    host.calls[1].resolve([hit('notes', '/data', { is_dir: true, size: 0 }), evil]);
    await flush();
    const [folder, file] = rows();
    assert.equal(file.querySelector('img'), null);
    assert.equal(file.querySelector('.search-item-name').textContent, evil.name);
    assert.equal(file.querySelector('.search-item-name').title, evil.path);
    assert.equal(folder.querySelector('.file-ic').className, 'file-ic kind-folder');
    assert.equal(folder.querySelector('.search-item-meta').textContent, '文件夹');

    file.click();
    folder.click();
    assert.deepEqual(rows().map((row) => row.classList.contains('selected')), [true, false]);
    folder.dispatchEvent(new window.MouseEvent('dblclick', { bubbles: true }));
    assert.deepEqual(picks, [[false, { path: '/data', select: '/data/notes' }]]);
  });

  test('keys stay inside the overlay; Escape closes; ArrowUp does nothing', async () => {
    let reached = 0;
    const count = () => (reached += 1);
    window.addEventListener('keydown', count);
    try {
      key(overlay.input, 'ArrowUp');
      key(overlay.input, 'a');
      key(overlay.input, 'Escape');
    } finally {
      window.removeEventListener('keydown', count);
    }
    assert.equal(reached, 0);
    assert.equal(overlay.isOpen, false);
  });

  test('opened without a range it says why, takes no typing and asks nothing; the next range clears that', async () => {
    overlay.close();
    overlay.open('', SEARCH_TEXTS.noScopeFence);
    assert.equal(status(), SEARCH_TEXTS.noScopeFence);
    assert.equal(overlay.input.readOnly, true);
    assert.equal(overlay.element.classList.contains('open'), true);
    await type('report');
    assert.equal(host.calls.length, 0);
    overlay.close();
    assert.equal(overlay.element.classList.contains('open'), false);
    overlay.open('/data');
    assert.equal(overlay.input.readOnly, false);
    assert.equal(status(), '搜索范围：/data');
  });

  test('a press on the backdrop closes, one in the box does not', () => {
    overlay.box.dispatchEvent(new window.MouseEvent('mousedown', { bubbles: true }));
    assert.equal(overlay.isOpen, true);
    overlay.element.dispatchEvent(new window.MouseEvent('mousedown', { bubbles: true }));
    assert.equal(overlay.isOpen, false);
  });
});

describe('search hits', () => {
  test('a hit opens its parent folder by "/" rules: a backslash is part of a Linux name', () => {
    const cases = [
      ['/home/u/a\\b.txt', '/home/u'],
      ['/home/u/dir\\name/x', '/home/u/dir\\name'],
      ['/top', '/'],
    ];
    for (const [path, folder] of cases) assert.deepEqual(pickTarget({ path }), { path: folder, select: path });
  });

  test('kind, extension and the meta line', () => {
    assert.deepEqual(
      ['photo.JPG', '.png', 'archive.tar.gz', 'README', 'a.'].map(nameExtension),
      ['jpg', '', 'gz', '', ''],
    );
    assert.equal(hitKind({ name: 'x.png', is_dir: true }), 'folder');
    assert.equal(hitKind({ name: 'x.Mp4', is_dir: false }), 'video');
    assert.equal(hitKind({ name: '.png', is_dir: false }), 'file');
    assert.equal(hitMeta({ is_dir: false, size: 1536, modified_ms: 0 }), '1.5 KB · ');
  });

  test('the range of a search from each kind of tile', () => {
    const cases = [
      [{ kind: 'folder', path: '/home/u/docs' }, { root: '/home/u/docs' }],
      [{ kind: 'folder', path: '' }, { reason: SEARCH_TEXTS.noScopeThisPc }],
      [{ kind: 'smart', path: '', smartRule: { roots: ['/home/u/pics'], categories: ['image'] } }, { root: '/home/u/pics' }],
      [{ kind: 'smart', path: '', smartRule: { roots: ['/a', '/b'] } }, { reason: SEARCH_TEXTS.noScopeSmart }],
      [{ kind: 'smart', path: '', smartRule: { roots: [], source: 'recent' } }, { reason: SEARCH_TEXTS.noScopeSmart }],
      [{ kind: 'fence', path: '' }, { reason: SEARCH_TEXTS.noScopeFence }],
      [{ kind: 'blank', path: '' }, { reason: SEARCH_TEXTS.noScopeBlank }],
    ];
    for (const [pane, scope] of cases) assert.deepEqual(searchScope(pane), scope, JSON.stringify(pane));
  });

  test('moving the selection stays on the rows', () => {
    const cases = [
      [-1, 1, 5, 0],
      [4, 1, 5, 4],
      [0, -3, 5, 0],
      [-1, 1, 0, -1],
    ];
    for (const [from, n, count, to] of cases) assert.equal(movedIndex(from, n, count), to);
  });
});
