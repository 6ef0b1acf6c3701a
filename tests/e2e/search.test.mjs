// The quick search on a test page of the real host: hits below the root as the user types, the newest
// answer only, and a pick that names the folder the hit lies in, by Linux path rules.
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { before, describe, test } from 'node:test';
import { openFixturePage } from './support/fixturePage.mjs';
import { eventually, shareHostAndBrowser } from './support/host.mjs';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const ENTRY = path.join(repo, 'tests/e2e/fixtures/searchFixture.js');
const SHOTS = '/tmp/app-shots';

function touch(file, text = 'x') {
  mkdirSync(path.dirname(file), { recursive: true });
  writeFileSync(file, text);
}

describe('search overlay', () => {
  let host;
  let chrome;
  let root;
  shareHostAndBrowser((h, c) => {
    host = h;
    chrome = c;
  });

  before(() => {
    root = path.join(host.home.env.HOME, 'proj');
    touch(path.join(root, 'docs', 'Report-2024.txt'), 'r'.repeat(3000));
    touch(path.join(root, 'dir\\name', 'weird\\report.md'));
    touch(path.join(root, '.git', 'report-hidden.txt'));
    mkdirSync(path.join(root, 'reports'), { recursive: true });
    touch(path.join(root, 'a-very-long-folder-name-that-goes-on-and-on-and-on', '非常长的中文文件名报告-report-最终版本-第三次修订-请勿删除.docx'));
    for (let i = 0; i < 310; i += 1) touch(path.join(root, 'many', `bulk-${String(i).padStart(3, '0')}.log`));
  });

  async function open(colorScheme = 'light') {
    const fixture = await openFixturePage(chrome.browser, host, { entry: ENTRY, label: 'board-search', colorScheme });
    await fixture.page.addStyleTag({ path: path.join(repo, 'frontend/styles/search.css') });
    await fixture.page.evaluate((r) => window.__openSearch(r), root);
    await fixture.page.waitForFunction(() => document.activeElement?.classList.contains('search-input'));
    return fixture;
  }
  const status = (page) => page.textContent('.search-status');
  const names = (page) => page.$$eval('.search-item-name', (nodes) => nodes.map((n) => n.textContent));

  test('typing finds names below the root, folders of a level before deeper hits, hidden ones left out', async () => {
    const { context, page } = await open();
    try {
      assert.equal(await status(page), `搜索范围：${root}`);
      await page.keyboard.type('r');
      await eventually(async () => (await status(page)) === '至少输入 2 个字符');
      await page.keyboard.type('EPORT');
      await eventually(async () => /个结果/.test(await status(page)));
      assert.equal(await status(page), '4 个结果（目录优先，最多 300）');
      const found = await names(page);
      assert.equal(found[0], 'reports');
      assert.deepEqual([...found].sort(), [
        'Report-2024.txt',
        'reports',
        'weird\\report.md',
        '非常长的中文文件名报告-report-最终版本-第三次修订-请勿删除.docx',
      ]);
      const meta = await page.$$eval('.search-item-meta', (nodes) => nodes.map((n) => n.textContent));
      assert.equal(meta[0], '文件夹');
      assert.ok(meta.some((text) => text.startsWith('2.9 KB · ')));
      await page.screenshot({ path: `${SHOTS}/search-light.png` });

      await page.fill('.search-input', '');
      await page.keyboard.type('no-such-name');
      await eventually(async () => (await status(page)) === '没有找到匹配 “no-such-name” 的项目');
      assert.equal((await names(page)).length, 0);
    } finally {
      await context.close();
    }
  });

  test('a hit whose folder has a backslash in its name opens that folder, with the hit selected', async () => {
    const { context, page } = await open();
    try {
      await page.keyboard.type('weird');
      await page.waitForSelector('.search-item');
      await page.dblclick('.search-item');
      const [pick] = await eventually(() => page.evaluate(() => window.__fixtureLog.length && window.__fixtureLog));
      const folder = path.join(root, 'dir\\name');
      assert.deepEqual(pick, { path: folder, select: path.join(folder, 'weird\\report.md') });
      assert.equal(await page.evaluate(() => window.__search.isOpen), false);
      // The folder named is one the host lists, with the hit in it.
      const listed = await page.evaluate((p) => window.__KELO_IPC__.invoke('list_dir', { path: p, showHidden: false }), pick.path);
      assert.deepEqual(listed.map((entry) => entry.path), [pick.select]);
    } finally {
      await context.close();
    }
  });

  test('300 hits: the count, 120 rows, and Enter opens the first hit\'s folder', async () => {
    const { context, page } = await open('dark');
    try {
      await page.keyboard.type('bulk-');
      await eventually(async () => /个结果/.test(await status(page)));
      assert.equal(await status(page), '300 个结果（目录优先，最多 300）');
      assert.equal((await names(page)).length, 120);
      await page.keyboard.press('ArrowDown');
      await page.keyboard.press('ArrowDown');
      assert.equal(await page.$$eval('.search-item.selected', (nodes) => nodes.length), 1);
      await page.screenshot({ path: `${SHOTS}/search-dark.png` });
      const first = (await names(page))[0];
      await page.keyboard.press('Enter');
      const [pick] = await eventually(() => page.evaluate(() => window.__fixtureLog.length && window.__fixtureLog));
      assert.deepEqual(pick, { path: path.join(root, 'many'), select: path.join(root, 'many', first) });
    } finally {
      await context.close();
    }
  });

  test('an answer that comes after a newer search started is not shown; closing drops the one under way', async () => {
    const { context, page } = await open();
    try {
      // The host answers in order, so the older answer is held back in the page until the newer one is in.
      await page.evaluate(() => {
        const search = window.__search;
        const real = search.host.searchFiles;
        const held = [];
        window.__release = () => held.splice(0).forEach((go) => go());
        search.host = {
          ...search.host,
          searchFiles: (...args) => {
            const answer = real(...args);
            if (args[1] !== 'report') return answer;
            return new Promise((resolve) => held.push(() => resolve(answer)));
          },
        };
      });
      await page.keyboard.type('report');
      await eventually(async () => (await status(page)) === '搜索中…');
      await page.fill('.search-input', 'bulk-00');
      await eventually(async () => /个结果/.test(await status(page)));
      await page.evaluate(() => window.__release());
      await new Promise((resolve) => setTimeout(resolve, 200));
      assert.equal(await status(page), '10 个结果（目录优先，最多 300）');
      assert.ok((await names(page)).every((name) => name.startsWith('bulk-00')));

      await page.fill('.search-input', 'report');
      await eventually(async () => (await status(page)) === '搜索中…');
      await page.keyboard.press('Escape');
      assert.equal(await page.evaluate(() => window.__search.isOpen), false);
      await page.evaluate(() => window.__release());
      await new Promise((resolve) => setTimeout(resolve, 200));
      assert.equal(await status(page), '搜索中…');
    } finally {
      await context.close();
    }
  });
});
