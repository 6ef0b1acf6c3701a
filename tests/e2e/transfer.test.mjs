// The transfer centre on a test page of the real host: a copy's progress to "done", a cancel of a long
// copy, a cancel of one of two copies side by side, a failed job's message, collapse and dismiss; each job
// enqueued for real.
import assert from 'node:assert/strict';
import { mkdirSync, readdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, test } from 'node:test';
import { openFixturePage } from './support/fixturePage.mjs';
import { eventually, shareHostAndBrowser } from './support/host.mjs';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const ENTRY = path.join(repo, 'tests/e2e/fixtures/transferFixture.js');
const SHOTS = '/tmp/app-shots';

describe('transfer centre', () => {
  let host;
  let chrome;
  shareHostAndBrowser((h, c) => {
    host = h;
    chrome = c;
  });

  async function open(colorScheme = 'light') {
    const fixture = await openFixturePage(chrome.browser, host, { entry: ENTRY, label: 'board-transfers', colorScheme });
    await fixture.page.addStyleTag({ path: path.join(repo, 'frontend/styles/transfers.css') });
    return fixture;
  }
  const enqueue = (page, sources, destDir, op = 'copy') =>
    page.evaluate(([s, d, o]) => window.__KELO_IPC__.invoke('transfer_enqueue', { sources: s, destDir: d, op: o }), [
      sources,
      destDir,
      op,
    ]);
  const item = (page, id) => page.locator(`.tc-item[data-id="${id}"]`);
  const statusOf = (page, id) => item(page, id).locator('.tc-item-status').textContent();

  test('a copy runs to "已完成" at 100 %, and "关闭" removes it here and in the host', async () => {
    const home = host.home.env.HOME;
    const src = path.join(home, 'src');
    mkdirSync(src, { recursive: true });
    writeFileSync(path.join(src, 'a.bin'), Buffer.alloc(3000));
    writeFileSync(path.join(src, 'b.bin'), Buffer.alloc(1096));
    const { context, page } = await open();
    try {
      assert.equal(await page.isVisible('.transfer-center'), false);
      const id = await enqueue(page, [path.join(src, 'a.bin'), path.join(src, 'b.bin')], path.join(home, '备份'));
      await eventually(async () => (await statusOf(page, id)) === '已完成');
      assert.equal(await page.isVisible('.transfer-center'), true);
      const done = item(page, id);
      assert.equal(await done.locator('.tc-item-title').textContent(), `复制 · 2 项 → ${path.join(home, '备份')}`);
      assert.equal(await done.locator('.tc-item-status').getAttribute('class'), 'tc-item-status tc-done');
      assert.equal(await done.locator('.tc-bar-fill').evaluate((n) => n.style.width), '100%');
      assert.equal(await done.locator('.tc-item-meta span').textContent(), '100% · 4.0 KB / 4.0 KB · 2/2 文件');
      assert.deepEqual(readdirSync(path.join(home, '备份')).sort(), ['a.bin', 'b.bin']);
      await page.screenshot({ path: `${SHOTS}/transfer-done-light.png` });

      // Collapsed, it comes back with the next event.
      await page.click('.tc-head .icon-btn');
      assert.equal(await page.isVisible('.transfer-center'), false);
      const failing = await enqueue(page, [path.join(src, 'a.bin')], path.join(src, 'a.bin', 'under-a-file'));
      await eventually(async () => (await item(page, failing).count()) === 1 && (await statusOf(page, failing)) === '出错');
      assert.equal(await page.isVisible('.transfer-center'), true);
      assert.match(await item(page, failing).locator('.tc-item-err').textContent(), /os error/);
      assert.equal(await item(page, failing).locator('.tc-btn').textContent(), '关闭');
      await page.screenshot({ path: `${SHOTS}/transfer-error-light.png` });

      await item(page, id).locator('.tc-btn').click();
      await eventually(async () => (await item(page, id).count()) === 0);
      const left = await page.evaluate(() => window.__KELO_IPC__.invoke('transfer_list'));
      assert.deepEqual(left.map((job) => job.id), [failing]);
      await item(page, failing).locator('.tc-btn').click();
      await eventually(async () => (await page.locator('.tc-item').count()) === 0);
    } finally {
      await context.close();
    }
  });

  test('a long destination is shortened in its middle: its last name stays in view, the whole path in the tooltip', async () => {
    const home = host.home.env.HOME;
    const src = path.join(home, 'long-src');
    mkdirSync(src, { recursive: true });
    writeFileSync(path.join(src, 'a.txt'), 'a');
    const deep = path.join(home, '一个名字相当长的上级文件夹', 'second level with a long name', 'Downloads');
    // [destination, its last name, whether the folders above it are cut]
    const cases = [
      [path.join(deep, '照片备份 2024'), '照片备份 2024', true],
      [path.join(home, '短'), '短', false],
      [path.join(deep, '一个本身就非常非常非常非常非常长的最后一层文件夹名字'), null, true],
    ];
    for (const colorScheme of ['light', 'dark']) {
      const { context, page } = await open(colorScheme);
      const ids = [];
      try {
        for (const [destination, last, aboveCut] of cases) {
          const id = await enqueue(page, [path.join(src, 'a.txt')], destination);
          ids.push(id);
          await eventually(async () => (await item(page, id).count()) === 1 && (await statusOf(page, id)) === '已完成');
          const title = item(page, id).locator('.tc-item-title');
          const drawn = await title.evaluate((node) => {
            const cut = (part) => part.scrollWidth > part.clientWidth + 0.5;
            const [above, last] = ['.tc-dest-above', '.tc-dest-last'].map((s) => node.querySelector(s));
            const box = node.getBoundingClientRect();
            const lastBox = last.getBoundingClientRect();
            return {
              text: node.textContent,
              tooltip: node.title,
              aboveCut: cut(above),
              lastCut: cut(last),
              lastInRow: lastBox.left >= box.left - 0.5 && lastBox.right <= box.right + 0.5,
              lastWide: lastBox.width / node.querySelector('.tc-dest').getBoundingClientRect().width,
            };
          });
          const name = path.basename(destination);
          assert.equal(drawn.text, `复制 · 1 项 → ${destination}`, name);
          assert.equal(drawn.tooltip, drawn.text, `${name}: the tooltip holds the whole path`);
          assert.equal(drawn.aboveCut, aboveCut, `${name}: the folders above it are cut`);
          assert.ok(drawn.lastInRow, `${name}: the last name lies in the row`);
          // A last name too long for the row gives way as well, but keeps most of the row.
          assert.equal(drawn.lastCut, last === null, `${name}: the last name is whole`);
          if (last === null) assert.ok(drawn.lastWide > 0.6, `${name}: the last name keeps most of the destination's room`);
        }
        await page.screenshot({ path: `${SHOTS}/transfer-long-destination-${colorScheme}.png` });
        for (const id of ids) await page.evaluate((job) => window.__KELO_IPC__.invoke('transfer_dismiss', { id: job }), id);
      } finally {
        await context.close();
      }
    }
  });

  test('"取消" stops a running copy, which ends "已取消" with part of its files copied', async () => {
    const home = host.home.env.HOME;
    const big = path.join(home, 'big');
    mkdirSync(big, { recursive: true });
    for (let i = 0; i < 30000; i += 1) writeFileSync(path.join(big, `f${i}.dat`), 'data');
    const { context, page } = await open('dark');
    try {
      const id = await enqueue(page, [big], path.join(home, 'big-copy'));
      await eventually(async () => (await item(page, id).count()) === 1 && (await statusOf(page, id)) === '进行中');
      assert.equal(await item(page, id).locator('.tc-btn').textContent(), '取消');
      await page.screenshot({ path: `${SHOTS}/transfer-running-dark.png` });
      await item(page, id).locator('.tc-btn').click();
      await eventually(async () => (await statusOf(page, id)) === '已取消', { timeout: 10000 });
      assert.equal(await item(page, id).locator('.tc-item-status').getAttribute('class'), 'tc-item-status tc-canceled');
      assert.equal(await item(page, id).locator('.tc-btn').textContent(), '关闭');
      const copied = readdirSync(path.join(home, 'big-copy', 'big')).length;
      assert.ok(copied < 30000, `copied ${copied}`);
      const [job] = await page.evaluate(() => window.__KELO_IPC__.invoke('transfer_list'));
      const percent = Math.min(100, Math.round((job.done_bytes / job.total_bytes) * 100));
      assert.equal(await item(page, id).locator('.tc-bar-fill').evaluate((n) => n.style.width), `${percent}%`);
      await page.screenshot({ path: `${SHOTS}/transfer-canceled-dark.png` });
      await item(page, id).locator('.tc-btn').click();
      await eventually(async () => (await page.locator('.tc-item').count()) === 0);
    } finally {
      await context.close();
    }
  });

  test('"取消" on one of two running copies ends that one alone; the other copies every file', async () => {
    const home = host.home.env.HOME;
    // Big enough that both still run when the press lands, the second more so: it is the one whose run
    // through the cancel is checked.
    const tree = (name, files) => {
      const root = path.join(home, name);
      for (let i = 0; i < files; i += 1) {
        const dir = path.join(root, `d${i % 30}`);
        if (i < 30) mkdirSync(dir, { recursive: true });
        writeFileSync(path.join(dir, `f${i}.dat`), 'data');
      }
      return root;
    };
    const countFiles = (root) =>
      readdirSync(root, { recursive: true, withFileTypes: true }).filter((entry) => entry.isFile()).length;
    const first = tree('first', 30000);
    const second = tree('second', 60000);
    const { context, page } = await open();
    try {
      const a = await enqueue(page, [first], path.join(home, 'first-copy'));
      const b = await enqueue(page, [second], path.join(home, 'second-copy'));
      await eventually(
        async () =>
          (await item(page, a).count()) === 1 &&
          (await item(page, b).count()) === 1 &&
          (await statusOf(page, a)) === '进行中' &&
          (await statusOf(page, b)) === '进行中',
        { timeout: 30000 },
      );
      await item(page, a).locator('.tc-btn').click();
      await eventually(async () => (await statusOf(page, a)) === '已取消', { timeout: 30000 });
      assert.ok(countFiles(path.join(home, 'first-copy')) < 30000);
      const ended = await eventually(
        async () => {
          const status = await statusOf(page, b);
          return status !== '进行中' && status;
        },
        { timeout: 240000, interval: 200 },
      );
      assert.equal(ended, '已完成');
      assert.equal(countFiles(path.join(home, 'second-copy', 'second')), 60000);
      const listed = await page.evaluate(() => window.__KELO_IPC__.invoke('transfer_list'));
      const [one, two] = [a, b].map((id) => listed.find((job) => job.id === id));
      assert.equal(one.status, 'canceled');
      assert.ok(one.done_files < 30000, `the first copied ${one.done_files}`);
      assert.deepEqual([two.status, two.done_files], ['done', 60000]);
    } finally {
      await context.close();
    }
  });
});
