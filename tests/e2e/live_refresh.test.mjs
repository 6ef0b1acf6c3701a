// The panes of the real main page keep showing what is on disk: the last change of a burst, a download's
// ".part" renamed a moment later, a pane that was not active, both panes of a cut and paste, and the target of
// a long copy once its job ends.
import assert from 'node:assert/strict';
import { mkdirSync, readdirSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';
import { eventually, openPage, shareHostAndBrowser } from './support/host.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function seedBoard(host, folders) {
  const boards = path.join(host.home.env.XDG_DATA_HOME, 'com.kelo.app', 'boards');
  mkdirSync(boards, { recursive: true });
  const board = {
    id: 'live',
    name: '实时',
    tiles: folders.map((p, i) => ({ id: `live-t${i}`, data: { kind: 'folder', tabs: { paths: [p], active: 0 } } })),
    activeTileId: 'live-t0',
    createdMs: Date.now() - 1000,
    updatedMs: Date.now() - 1000,
  };
  writeFileSync(path.join(boards, 'live.json'), JSON.stringify(board));
  writeFileSync(path.join(boards, 'current'), 'live');
}

const pane = (i) => `.pane[data-tile="live-t${i}"]`;
const names = (page, i) =>
  page.$$eval(`${pane(i)} .vrow .file-name`, (nodes) => nodes.map((n) => n.textContent).sort());
const listsExactly = (page, i, want, timeout = 3000) =>
  eventually(async () => (await names(page, i)).join('|') === [...want].sort().join('|'), { timeout });
const count = async (page, i) => Number.parseInt((await page.textContent(`${pane(i)} .pane-status`)) ?? '', 10);

describe('panes follow the disk', () => {
  let host;
  let chrome;
  shareHostAndBrowser((h, c) => {
    host = h;
    chrome = c;
  });

  async function mainPage(folders) {
    seedBoard(host, folders);
    const context = await chrome.browser.newContext({ viewport: { width: 1400, height: 900 } });
    const page = await openPage(context, host);
    for (let i = 0; i < folders.length; i += 1) await page.waitForSelector(`${pane(i)} .pane-status`);
    return { page, close: () => context.close() };
  }

  const fresh = (name) => {
    const dir = path.join(host.home.env.HOME, name);
    mkdirSync(dir, { recursive: true });
    return dir;
  };

  test('a ".part" renamed 200 ms later, and five files 50 ms apart, are all shown as they end', async () => {
    const dir = fresh('downloads');
    const { page, close } = await mainPage([dir]);
    try {
      await listsExactly(page, 0, []);
      writeFileSync(path.join(dir, 'report.pdf.part'), 'partial');
      await sleep(200);
      renameSync(path.join(dir, 'report.pdf.part'), path.join(dir, 'report.pdf'));
      await listsExactly(page, 0, ['report.pdf']);
      // Still so once every event has come and gone.
      await sleep(800);
      assert.deepEqual(await names(page, 0), ['report.pdf']);

      const burst = ['b1.txt', 'b2.txt', 'b3.txt', 'b4.txt', 'b5.txt'];
      for (const name of burst) {
        writeFileSync(path.join(dir, name), name);
        await sleep(50);
      }
      await listsExactly(page, 0, ['report.pdf', ...burst], 1500);
    } finally {
      await close();
    }
  });

  test('a pane on a folder removed and made again lists it once it is there again', async () => {
    const live = fresh('live');
    writeFileSync(path.join(live, 'before.txt'), 'a');
    const { page, close } = await mainPage([live]);
    try {
      await listsExactly(page, 0, ['before.txt']);
      rmSync(live, { recursive: true });
      // The pane reloads while the folder is gone and shows why.
      await eventually(async () => ((await page.textContent(`${pane(0)} .pane-status`)) ?? '').includes('没有那个文件或目录'), {
        timeout: 3000,
      });
      await sleep(800);
      mkdirSync(live);
      writeFileSync(path.join(live, 'again.txt'), 'b');
      await listsExactly(page, 0, ['again.txt'], 4000);
    } finally {
      await close();
    }
  });

  test('an inactive pane shows a file made in its folder, at the latest once the user clicks into it', async () => {
    const a = fresh('active-a');
    const b = fresh('inactive-b');
    writeFileSync(path.join(b, 'old.txt'), '');
    const { page, close } = await mainPage([a, b]);
    try {
      await listsExactly(page, 1, ['old.txt']);
      await page.click(`${pane(0)} .pane-list`);
      writeFileSync(path.join(b, 'made-elsewhere.txt'), 'x');
      await page.click(`${pane(1)} .pane-list`, { position: { x: 40, y: 200 } });
      await listsExactly(page, 1, ['made-elsewhere.txt', 'old.txt']);
    } finally {
      await close();
    }
  });

  test('cut in one pane and paste in another: both show the move once its job ends', async () => {
    const a = fresh('cut-from');
    const b = fresh('paste-into');
    writeFileSync(path.join(a, 'moving.txt'), 'm');
    writeFileSync(path.join(a, 'staying.txt'), 's');
    const { page, close } = await mainPage([a, b]);
    try {
      await listsExactly(page, 0, ['moving.txt', 'staying.txt']);
      await page.click(`${pane(0)} .vrow:has(.file-name:text-is("moving.txt"))`);
      await page.keyboard.press('Control+x');
      await page.click(`${pane(1)} .pane-list`, { position: { x: 40, y: 200 } });
      await page.keyboard.press('Control+v');
      await listsExactly(page, 1, ['moving.txt']);
      await listsExactly(page, 0, ['staying.txt']);
      assert.deepEqual(readdirSync(a), ['staying.txt']);
    } finally {
      await close();
    }
  });

  test('a refresh keeps the selection, the scroll position, the rename field with its text and the filter', async () => {
    const dir = fresh('keeps');
    for (let i = 0; i < 300; i += 1) writeFileSync(path.join(dir, `file-${String(i).padStart(3, '0')}.txt`), '');
    const { page, close } = await mainPage([dir]);
    try {
      const list = page.locator(`${pane(0)} .pane-list`);
      await eventually(async () => (await count(page, 0)) === 300);
      await list.evaluate((el) => (el.scrollTop = 26 * 150));
      const target = `${pane(0)} .vrow:has(.file-name:text-is("file-160.txt"))`;
      await page.click(target);
      await page.keyboard.press('F2');
      const input = page.locator(`${pane(0)} .rename-input`);
      await input.waitFor();
      await page.keyboard.type('renamed-by-hand');
      const scrolled = await list.evaluate((el) => el.scrollTop);

      writeFileSync(path.join(dir, 'file-159b.txt'), 'new'); // lands just above the renamed row
      writeFileSync(path.join(dir, 'file-161.txt'), 'rewritten');
      await eventually(async () => (await count(page, 0)) === 301);
      await sleep(400);
      assert.equal(await list.evaluate((el) => el.scrollTop), scrolled);
      assert.equal(await input.inputValue(), 'renamed-by-hand.txt');
      assert.ok(await input.evaluate((el) => document.activeElement === el));
      assert.match(await page.textContent(`${pane(0)} .pane-status`), /已选 1 项/);
      await page.keyboard.press('Escape');

      await page.fill(`${pane(0)} .filter-input`, 'file-2');
      await eventually(async () => (await names(page, 0)).every((name) => name.startsWith('file-2')));
      await list.evaluate((el) => (el.scrollTop = 0));
      writeFileSync(path.join(dir, 'file-2-new.txt'), '');
      writeFileSync(path.join(dir, 'other.txt'), '');
      await eventually(async () => (await count(page, 0)) === 303);
      await sleep(300);
      assert.equal(await page.inputValue(`${pane(0)} .filter-input`), 'file-2');
      const shown = await names(page, 0);
      assert.ok(shown.includes('file-2-new.txt'));
      assert.ok(shown.every((name) => name.startsWith('file-2')));
    } finally {
      await close();
    }
  });

  test('the target of a copy of 40 folders lists every entry once the job has ended', async () => {
    const source = fresh('many-source');
    const target = fresh('many-target');
    writeFileSync(path.join(target, 'already.txt'), '');
    const folders = [];
    for (let f = 0; f < 40; f += 1) {
      const folder = path.join(source, `folder-${String(f).padStart(2, '0')}`);
      mkdirSync(folder);
      for (let i = 0; i < 400; i += 1) writeFileSync(path.join(folder, `file-${i}.dat`), 'x'.repeat(64));
      folders.push(folder);
    }
    const { page, close } = await mainPage([source, target]);
    try {
      await eventually(async () => (await count(page, 0)) === 40);
      await page.click(`${pane(0)} .vrow:has(.file-name:text-is("folder-00"))`);
      await page.keyboard.press('Control+a');
      await page.keyboard.press('Control+c');
      await page.click(`${pane(1)} .pane-list`, { position: { x: 40, y: 200 } });
      await page.keyboard.press('Control+v');
      const jobs = () => page.evaluate(() => window.__KELO_IPC__.invoke('transfer_list', {}));
      const copied = async () => (await jobs()).some((job) => job.dest_dir === target && job.status === 'done');
      await eventually(copied, { timeout: 60000 });
      await eventually(async () => (await count(page, 1)) === 41, { timeout: 2000 });
      // Nothing later takes it back.
      await sleep(1000);
      assert.equal(await count(page, 1), 41);
      assert.equal(readdirSync(target).length, 41);
    } finally {
      await close();
    }
  });
});
