// The board surface on a test page of the real host, a board of four folder tiles: moving and resizing
// with guides and snaps, the one save 500 ms after a burst of edits, the close question over the tile, the
// tile menu's and buttons' changes in the board file, and changes of another writer adopted or dropped.
// Screenshots of the board in light and dark (and of the guides while dragging) go to /tmp/board-shots.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { before, describe, test } from 'node:test';
import { DISGUISING_NAMES, drawnOrder } from './support/bidiOrder.mjs';
import { openFixturePage } from './support/fixturePage.mjs';
import { eventually, shareHostAndBrowser } from './support/host.mjs';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const ENTRY = path.join(repo, 'tests/e2e/fixtures/boardSurfaceFixture.js');
const SHOTS = '/tmp/board-shots';
const VIEWPORT = { width: 1280, height: 800 };
const LONG_NAME = '二〇二四年度项目资料与会议纪要（终版，请勿外传）备份';

describe('board surface', () => {
  let host;
  let browser;
  let boards;
  let folders;
  shareHostAndBrowser((h, c) => {
    host = h;
    browser = c.browser;
  });

  before(() => {
    const home = host.home.env.HOME;
    folders = ['文档', 'photos', LONG_NAME, 'empty'].map((name) => path.join(home, name));
    for (const folder of folders) mkdirSync(folder, { recursive: true });
    for (const name of ['report.docx', 'notes.md', 'a-very-long-file-name-that-goes-on-and-on-beyond-any-column.txt']) {
      writeFileSync(path.join(folders[0], name), 'x');
    }
    for (let i = 1; i <= 30; i += 1) writeFileSync(path.join(folders[1], `IMG_${String(i).padStart(4, '0')}.jpg`), 'x');
    writeFileSync(path.join(folders[2], '会议纪要.txt'), 'x');
    mkdirSync(path.join(folders[2], 'inner'));
    boards = path.join(host.home.env.XDG_DATA_HOME, 'com.kelo.app/boards');
    mkdirSync(boards, { recursive: true });
    mkdirSync(SHOTS, { recursive: true });
  });

  const boardFile = (id) => path.join(boards, `${id}.json`);
  const readBoard = (id) => JSON.parse(readFileSync(boardFile(id), 'utf8'));

  function seed(id) {
    const tiles = folders.map((folder, i) => ({
      id: `t${i + 1}`,
      data: { kind: 'folder', tabs: { paths: [folder], active: 0 } },
      title: null,
      rolledUp: false,
      locked: false,
    }));
    writeFileSync(boardFile(id), JSON.stringify({ id, name: '四格', tiles, createdMs: 1000, updatedMs: 1000 }, null, 2));
  }

  async function open(id, colorScheme = 'light') {
    const opened = await openFixturePage(browser, host, { entry: ENTRY, label: 'main', viewport: VIEWPORT, colorScheme, query: { board: id } });
    await opened.page.evaluate(() => window.fixture.start());
    return opened;
  }

  const canvasBox = (page) => page.evaluate(() => window.fixture.surface.root.getBoundingClientRect().toJSON());
  const rectOf = (page, tile) => page.evaluate((t) => window.fixture.surface.drawnRect(t), tile);
  const savesOf = (page) => page.evaluate(() => window.fixture.saves.length);

  // Presses on the tile's title bar (away from its title and buttons) and moves by (dx, dy) in steps.
  async function dragBar(page, tile, dx, dy, { release = true } = {}) {
    const canvas = await canvasBox(page);
    const rect = await rectOf(page, tile);
    const start = { x: canvas.x + rect.x + rect.w / 2, y: canvas.y + rect.y + 13 };
    await page.mouse.move(start.x, start.y);
    await page.mouse.down();
    await page.mouse.move(start.x + dx, start.y + dy, { steps: 12 });
    if (release) await page.mouse.up();
    return start;
  }

  test('moves and resizes snap to guides, and a burst of edits is one save 500 ms after the last', async () => {
    seed('quad');
    const { context, page } = await open('quad');
    try {
      const frames = await page.locator('.float-tile').count();
      assert.equal(frames, 4);
      await page.screenshot({ path: path.join(SHOTS, 'board-light.png') });
      const canvas = await canvasBox(page);
      const t1 = await rectOf(page, 't1');
      const t3 = await rectOf(page, 't3');
      await page.evaluate(() => {
        window.__releases = [];
        window.addEventListener('mouseup', () => window.__releases.push(Date.now()), true);
      });

      // Bring t1's left edge to 3 px short of the canvas's middle: it snaps onto the middle, with a guide.
      const middle = canvas.width / 2;
      await dragBar(page, 't1', middle - 3 - t1.x, 40, { release: false });
      const guides = await page.$$eval('.float-guide.guide-v', (lines) => lines.map((l) => parseFloat(l.style.left)));
      assert.ok(await page.locator('.board-surface.float-dragging').count());
      await page.screenshot({ path: path.join(SHOTS, 'board-guides.png') });
      await page.mouse.up();

      // Straight after, within the 500 ms: resize t3 by its right edge to 3 px past the middle, off the grid.
      const handle = { x: canvas.x + t3.x + t3.w + 1, y: canvas.y + t3.y + t3.h / 2 };
      await page.mouse.move(handle.x, handle.y);
      await page.mouse.down();
      await page.mouse.move(handle.x + (middle + 3 - (t3.x + t3.w)), handle.y, { steps: 3 });
      const resizeGuides = await page.$$eval('.float-guide.guide-v', (lines) => lines.map((l) => parseFloat(l.style.left)));
      await page.mouse.up();
      const releases = await page.evaluate(() => window.__releases);
      const editedAt = releases.at(-1);
      assert.ok(editedAt - releases[0] < 500, `the two edits are one burst (${editedAt - releases[0]} ms apart)`);

      const moved = await rectOf(page, 't1');
      assert.ok(guides.length > 0, 'a vertical guide shows while dragging');
      assert.ok(
        guides.some((g) => [moved.x, moved.x + moved.w / 2, moved.x + moved.w].includes(g)),
        `the tile lies on a guide (${JSON.stringify(moved)}, guides ${guides})`,
      );
      assert.equal(await page.locator('.float-guides').count(), 0, 'guides go on release');
      const resized = await rectOf(page, 't3');
      assert.equal(resized.x + resized.w, middle, 'the right edge snapped to the middle');
      assert.deepEqual(resizeGuides, [middle]);
      assert.equal(resized.x, t3.x);

      await eventually(async () => (await savesOf(page)) === 1);
      const [save] = await page.evaluate(() => window.fixture.saves);
      assert.deepEqual(save.pending, { content: false, layout: true });
      assert.ok(save.at - editedAt >= 480, `saved ${save.at - editedAt} ms after the last edit`);
      await eventually(() => readBoard('quad').layouts?.main?.t3?.w === resized.w);
      const stored = readBoard('quad');
      assert.deepEqual(stored.layouts.main.t1, moved);
      assert.deepEqual(stored.viewSizes.main, { w: Math.round(canvas.width), h: Math.round(canvas.height) });
      await page.waitForTimeout(700);
      assert.equal(await savesOf(page), 1, 'one save for the burst');
    } finally {
      await context.close();
    }
  });

  test('an edge snap takes the left half and pushes an unlocked tile aside; a locked one stays', async () => {
    seed('edges');
    const { context, page } = await open('edges');
    try {
      const canvas = await canvasBox(page);
      await page.locator('.float-tile[data-tile="t3"] .lock-btn').click();
      const t2 = await rectOf(page, 't2');
      const t3 = await rectOf(page, 't3');
      const t1 = await rectOf(page, 't1');
      // The pointer ends 10 px from the left edge, half way down.
      const startX = t2.x + t2.w / 2;
      await dragBar(page, 't2', 10 - startX, canvas.height / 2 - (t2.y + 13), { release: false });
      assert.equal(await page.locator('.float-snap-preview').count(), 1, 'the zone shows while the pointer is in it');
      await page.mouse.up();
      const half = { x: 16, y: 16, w: (canvas.width - 48) / 2, h: canvas.height - 32 };
      assert.deepEqual(await rectOf(page, 't2'), half);
      assert.deepEqual(await rectOf(page, 't3'), t3, 'the locked tile stays covered');
      const pushed = await rectOf(page, 't1');
      assert.notDeepEqual(pushed, t1);
      assert.ok(pushed.x >= half.x + half.w || pushed.y >= half.y + half.h, 'the unlocked tile no longer overlaps');
      assert.equal(await page.locator('.float-snap-preview').count(), 0);

      // Dragging to the top middle opens the template panel; releasing over "2 × 2" lays out all four.
      const now2 = await rectOf(page, 't2');
      const trigger = canvas.width / 2;
      await dragBar(page, 't2', trigger - (now2.x + now2.w / 2), 5 - (now2.y + 13), { release: false });
      assert.equal(await page.locator('.snap-layouts').count(), 1);
      const cell = page.locator('.snap-tpl[data-tpl="grid-2x2"]');
      const box = await cell.boundingBox();
      await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2, { steps: 4 });
      assert.equal(await page.locator('.snap-ghost .ghost').count(), 4);
      await page.mouse.up();
      const inner = { w: canvas.width - 32, h: canvas.height - 32 };
      assert.deepEqual(await rectOf(page, 't4'), { x: 16 + inner.w / 2, y: 16 + inner.h / 2, w: inner.w / 2, h: inner.h / 2 });
      assert.equal(await page.locator('.snap-layouts').count(), 0);
    } finally {
      await context.close();
    }
  });

  test('the tile menu and the title-bar buttons reach the board file', async () => {
    seed('menu');
    const { context, page } = await open('menu');
    try {
      await page.locator('.float-tile[data-tile="t1"] .lock-btn').click();
      assert.equal(await page.locator('.float-tile[data-tile="t1"] .lock-btn.on').textContent(), '🔒');
      assert.equal(await page.locator('.float-tile[data-tile="t1"] .float-resize').first().isVisible(), false);
      const bar = page.locator('.float-tile[data-tile="t2"] .float-bar');
      const barBox = await bar.boundingBox();
      // A click, then a press soon after that moves the tile: a move, and no double click rolls it up.
      const before = await rectOf(page, 't2');
      await page.mouse.click(barBox.x + barBox.width - 90, barBox.y + 13);
      await page.mouse.move(barBox.x + barBox.width - 90, barBox.y + 13);
      await page.mouse.down({ clickCount: 2 });
      await page.mouse.move(barBox.x + barBox.width - 70, barBox.y + 23, { steps: 4 });
      await page.mouse.up({ clickCount: 2 });
      assert.notDeepEqual(await rectOf(page, 't2'), before, 'the tile moved');
      assert.ok((await page.locator('.float-tile[data-tile="t2"]').boundingBox()).height > 32, 'the moved tile is not rolled up');
      const movedBar = await bar.boundingBox();
      await page.mouse.dblclick(movedBar.x + movedBar.width - 90, movedBar.y + 13);
      assert.equal((await page.locator('.float-tile[data-tile="t2"]').boundingBox()).height, 32);

      await page.locator('.float-tile[data-tile="t3"] .more-btn').click();
      await page.locator('.ctx-item', { hasText: '重命名格子' }).click();
      const input = page.locator('.float-tile[data-tile="t3"] input.float-bar-title-input');
      await input.fill('  资料   归档 ');
      await input.press('Enter');
      assert.equal(await page.locator('.float-tile[data-tile="t3"] .float-bar-title').textContent(), '资料 归档');

      await eventually(() => {
        const tiles = readBoard('menu').tiles;
        return tiles[0].locked === true && tiles[1].rolledUp === true && tiles[2].title === '资料 归档';
      });

      // Moving to the desktop: the waiting save lands first, then the tile leaves this board for the desktop's.
      await page.locator('.float-tile[data-tile="t1"] .lock-btn').click();
      await page.locator('.float-tile[data-tile="t4"] .more-btn').click();
      await page.locator('.ctx-item', { hasText: '移动到桌面' }).click();
      await eventually(async () => (await page.locator('.float-tile').count()) === 3);
      const desktop = readBoard('desktop');
      assert.deepEqual(desktop.tiles.map((t) => t.id), ['t4']);
      const rest = readBoard('menu');
      assert.deepEqual(rest.tiles.map((t) => t.id), ['t1', 't2', 't3']);
      assert.equal(rest.tiles[0].locked, false, 'the unlock of the last 500 ms was saved before the move');
    } finally {
      await context.close();
    }
  });

  test('the close question sits over the tile, and a closed tile leaves the board file', async () => {
    seed('close');
    const { context, page } = await open('close');
    try {
      const frame = page.locator('.float-tile[data-tile="t4"]');
      const tile = await frame.boundingBox();
      await frame.locator('.more-btn').click();
      await page.locator('.ctx-item', { hasText: '关闭格子' }).click();
      const dialog = page.locator('.modal-box.anchored');
      await dialog.waitFor();
      assert.equal(await dialog.locator('.modal-label').textContent(), '关闭「empty」？');
      const box = await dialog.boundingBox();
      const centre = (b) => ({ x: b.x + b.width / 2, y: b.y + b.height / 2 });
      const [a, b] = [centre(box), centre(tile)];
      assert.ok(Math.abs(a.x - b.x) <= 2 && Math.abs(a.y - b.y) <= 2, `dialog ${JSON.stringify(a)} over tile ${JSON.stringify(b)}`);
      await page.screenshot({ path: path.join(SHOTS, 'board-close.png') });
      await dialog.locator('.btn-primary').click();
      await eventually(async () => (await page.locator('.float-tile').count()) === 3);
      await eventually(() => readBoard('close').tiles.length === 3);
      const stored = readBoard('close');
      assert.equal(stored.layouts.main.t4, undefined);
    } finally {
      await context.close();
    }
  });

  test('a newer save by another writer is adopted, an older one dropped', async () => {
    seed('shared');
    const { context, page } = await open('shared');
    try {
      const writer = (board) => page.evaluate((b) => window.__KELO_IPC__.invoke('board_save', { id: b.id, board: b }), board);
      const current = readBoard('shared');
      const newer = { ...current, updatedMs: Date.now() + 60_000, tiles: current.tiles.slice(0, 2).map((t) => ({ ...t, title: `新-${t.id}` })) };
      await writer(newer);
      await eventually(async () => (await page.locator('.float-tile').count()) === 2);
      assert.deepEqual(
        await page.$$eval('.float-bar-title', (titles) => titles.map((t) => t.textContent)),
        ['新-t1', '新-t2'],
      );

      await writer({ ...current, updatedMs: 500 });
      const marker = { ...newer, updatedMs: newer.updatedMs + 1000, name: '标记' };
      await writer(marker);
      await eventually(() => page.evaluate((rev) => window.fixture.adopted.some((e) => e.rev === rev), marker.updatedMs));
      const adopted = await page.evaluate(() => window.fixture.adopted.map((e) => e.rev));
      assert.deepEqual(adopted, [newer.updatedMs, marker.updatedMs], 'the older save was not adopted');
      assert.equal(await page.locator('.float-tile').count(), 2);
      assert.equal(await page.evaluate(() => window.fixture.saves.length), 0, 'adopting sends nothing back');
    } finally {
      await context.close();
    }
  });

  test('a fence draws names holding bidirectional controls in the order they are written', async () => {
    const desktop = path.join(host.home.env.HOME, 'bidi-desktop');
    mkdirSync(desktop, { recursive: true });
    const items = DISGUISING_NAMES.map((name) => path.join(desktop, name));
    for (const item of items) writeFileSync(item, 'x');
    const tiles = [{ id: 'f1', title: '收纳', data: { kind: 'fence', items } }];
    writeFileSync(boardFile('fence-bidi'), JSON.stringify({ id: 'fence-bidi', name: '网格', tiles, createdMs: 1, updatedMs: 1 }));
    const { context, page } = await open('fence-bidi');
    try {
      await eventually(async () => (await page.locator('.float-tile.fence .file-name').count()) === items.length);
      const drawn = await drawnOrder(page, '.float-tile.fence .file-name');
      assert.deepEqual(drawn.map((d) => d.text).sort(), DISGUISING_NAMES.slice().sort());
      for (const name of drawn) assert.ok(name.drawn > 0 && name.inOrder, `${JSON.stringify(name.text)} drawn out of order`);
    } finally {
      await context.close();
    }
  });

  test('the board in the dark scheme, with a locked and a rolled-up tile, and empty', async () => {
    seed('dark');
    const { context, page } = await open('dark', 'dark');
    try {
      await page.locator('.float-tile[data-tile="t2"] .float-bar').click({ position: { x: 40, y: 13 } });
      await page.locator('.float-tile[data-tile="t1"] .lock-btn').click();
      await page.locator('.float-tile[data-tile="t3"] .roll-btn').click();
      await page.screenshot({ path: path.join(SHOTS, 'board-dark.png') });
      assert.equal(await page.locator('.float-tile[data-tile="t1"] .float-resize:visible').count(), 0);
      assert.equal(await page.locator('.float-tile[data-tile="t3"] .pane').isVisible(), false);
      await page.evaluate(() => ['t1', 't2', 't3', 't4'].forEach((id) => window.fixture.surface.closeTile(id)));
      assert.equal(await page.locator('.board-empty-title').textContent(), '空画板');
      await page.screenshot({ path: path.join(SHOTS, 'board-empty-dark.png') });
      assert.ok(existsSync(path.join(SHOTS, 'board-dark.png')));
    } finally {
      await context.close();
    }
  });
});
