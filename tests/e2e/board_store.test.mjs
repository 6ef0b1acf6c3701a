// Two windows showing one board: each adopts the other's saves and drops saves older than what it shows.
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { openFixturePage } from './support/fixturePage.mjs';
import { eventually, shareHostAndBrowser } from './support/host.mjs';

const entry = path.join(path.dirname(fileURLToPath(import.meta.url)), 'fixtures/boardStoreFixture.js');

let host;
let chrome;
shareHostAndBrowser((h, c) => {
  host = h;
  chrome = c;
});

test('two stores on two pages adopt each other\'s saves and drop older ones', async () => {
  const seed = { id: 'shared', name: '工作', tiles: [], createdMs: 1000, updatedMs: 1000 };
  const boards = path.join(host.home.env.XDG_DATA_HOME, 'com.kelo.app/boards');
  mkdirSync(boards, { recursive: true });
  writeFileSync(path.join(boards, 'shared.json'), JSON.stringify(seed, null, 2));
  const pages = [];
  try {
    for (const label of ['board-left', 'board-right']) {
      pages.push(await openFixturePage(chrome.browser, host, { entry, label, query: { board: 'shared' } }));
    }
    const [left, right] = pages.map((p) => p.page);
    assert.equal(await right.evaluate(() => window.fixture.revision()), 1000);

    const rev = await left.evaluate(() => window.fixture.rename('旅行计划'));
    await eventually(() => right.evaluate(() => window.fixture.events.length === 1));
    assert.deepEqual(await right.evaluate(() => window.fixture.events[0]), { kind: 'adopted', name: '旅行计划', rev });
    assert.equal(await right.evaluate(() => window.fixture.name()), '旅行计划');
    assert.deepEqual(await left.evaluate(() => window.fixture.events), [], 'the writer does not adopt its own echo');

    // A save of an older document by another writer: announced, loaded, and dropped by both.
    await right.evaluate(
      (board) => window.__KELO_IPC__.invoke('board_save', { id: board.id, board }),
      { ...seed, name: '旧名字', updatedMs: 500 },
    );
    // A save that every page must see, as the marker that the older one has been handled.
    const newer = await right.evaluate(() => window.fixture.rename('最终'));
    await eventually(() => left.evaluate(() => window.fixture.events.length === 1));
    assert.deepEqual(await left.evaluate(() => window.fixture.events), [{ kind: 'adopted', name: '最终', rev: newer }]);
    assert.equal(await right.evaluate(() => window.fixture.events.length), 1, 'only the first rename was adopted');
  } finally {
    for (const p of pages) await p.context.close();
  }
});
