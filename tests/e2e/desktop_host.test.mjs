// The desktop host page on the real host in browser mode, in a tab with the viewport and pixel ratio of the
// virtual desktop window: tiles at the places their screen-pixel layouts convert to, the clickable region
// made of tiles, the icon layer, menus and dialogs, the icons of a seeded desktop folder on the shell's
// lattice, layout profiles per monitor configuration through the emulated shell desktop, the notice of an
// empty desktop board and a start that fails half-way. Screenshots go to /tmp/desktop-shots.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, test } from 'node:test';
import { DISGUISING_NAMES, drawnOrder } from './support/bidiOrder.mjs';
import { openFixturePage } from './support/fixturePage.mjs';
import { eventually, shareHostAndBrowser } from './support/host.mjs';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const ENTRY = path.join(repo, 'tests/e2e/fixtures/desktopHostFixture.js');
const SHOTS = '/tmp/desktop-shots';
const WALLPAPER = 'linear-gradient(135deg, #1d3b5a 0%, #3f7cac 45%, #c9a66b 100%)';

const PRIMARY = {
  name: 'P', x: 0, y: 0, width: 1600, height: 1000, scale: 1.25, primary: true,
  work_area: { x: 0, y: 0, width: 1600, height: 960 },
};
const LEFT = { name: 'L', x: -1280, y: 0, width: 1280, height: 1000, scale: 1.25, primary: false };

function dataDir(host) {
  return path.join(host.home.env.XDG_DATA_HOME, 'com.kelo.app');
}

function writeJson(file, value) {
  mkdirSync(path.dirname(file), { recursive: true });
  writeFileSync(`${file}.seed`, JSON.stringify(value));
  renameSync(`${file}.seed`, file);
}

const readJson = (file) => JSON.parse(readFileSync(file, 'utf8'));
// A document the host has not written yet reads as null.
const readJsonIfAny = (file) => (existsSync(file) ? readJson(file) : null);
const boardFile = (host) => path.join(dataDir(host), 'boards/desktop.json');
const profilesFile = (host) => path.join(dataDir(host), 'desktop-layout-profiles.json');
const shellFile = (host) => path.join(host.home.env.XDG_STATE_HOME, 'com.kelo.app/shell-desktop.json');

function readShell(host) {
  return existsSync(shellFile(host)) ? readJson(shellFile(host)) : {};
}

function editShell(host, change) {
  const state = readShell(host);
  change(state);
  writeJson(shellFile(host), state);
}

function seedBoard(host, tiles, rects) {
  writeJson(boardFile(host), { id: 'desktop', name: '桌面', tiles, layouts: { main: {}, board: {}, desktop: rects } });
}

const folderTile = (id, folder) => ({ id, data: { kind: 'folder', tabs: { paths: [folder], active: 0 } } });
const fenceTile = (id) => ({ id, title: '收纳', data: { kind: 'fence', items: [] } });

/** Resets the host's desktop: the board, the profiles, the loose icon document, the shell's state, the folder. */
function resetDesktop(host, { monitors = [PRIMARY], files = {} } = {}) {
  for (const file of [profilesFile(host), path.join(dataDir(host), 'desktop-loose.json')]) {
    if (existsSync(file)) writeJson(file, file.endsWith('profiles.json') ? { profiles: {} } : { positions: {} });
  }
  writeJson(shellFile(host), { monitors, view: { virtual: ['::trash', '::home'] } });
  const desktop = path.join(host.home.env.HOME, 'Desktop');
  rmSync(desktop, { recursive: true, force: true });
  mkdirSync(desktop, { recursive: true });
  for (const [name, content] of Object.entries(files)) {
    if (content === null) mkdirSync(path.join(desktop, name), { recursive: true });
    else writeFileSync(path.join(desktop, name), content);
  }
}

const invoke = (page, cmd, args = {}) => page.evaluate(([c, a]) => window.__KELO_IPC__.invoke(c, a), [cmd, args]);

/**
 * Opens the desktop window from a helper page, then its page in a tab sized like the window: the viewport is
 * the window's size in CSS pixels and the device scale factor its scale.
 */
async function openDesktop(browser, host, { colorScheme = 'light', query = {}, before } = {}) {
  const opener = await openFixturePage(browser, host, { entry: ENTRY, label: 'board-opener' });
  try {
    assert.equal(await invoke(opener.page, 'open_desktop_window'), true, 'the desktop layer opens');
    const win = await invoke(opener.page, 'test_desktop_window_state');
    await before?.(opener.page);
    const url = new URL(opener.page.url());
    url.searchParams.delete('id');
    url.searchParams.set('host', 'desktop');
    for (const [key, value] of Object.entries(query)) url.searchParams.set(key, value);
    const context = await browser.newContext({
      viewport: { width: Math.round(win.width / win.scale), height: Math.round(win.height / win.scale) },
      deviceScaleFactor: win.scale,
      colorScheme,
    });
    context.setDefaultTimeout(8000);
    const page = await context.newPage();
    page.on('pageerror', (error) => console.error('[desktop] page error:', error.message));
    await page.goto(url.href);
    return { context, page, opener: opener.page, win, close: () => Promise.all([context.close(), opener.context.close()]) };
  } catch (error) {
    await opener.context.close();
    throw error;
  }
}

async function closeDesktop(desktop) {
  await invoke(desktop.opener, 'close_desktop_window').catch(() => {});
  await desktop.close();
}

const windowState = (page) => invoke(page, 'test_desktop_window_state');

/** The rectangles that the page itself would report, window-relative, as the host keeps them. */
function expectedRegion(page) {
  return page.evaluate(() => {
    const selector =
      '.float-tile, .ctx-menu, .modal-backdrop, .desktop-empty, .desk-loose-icon, .desktop-loose-layer, ' +
      '.float-guide, .float-snap-preview, .snap-layouts, .drag-ghost, .toast.show, .startup-status';
    const r = window.devicePixelRatio;
    return [...document.querySelectorAll(selector)]
      .map((e) => e.getBoundingClientRect())
      .map((b) => {
        const x = Math.round(b.left * r);
        const y = Math.round(b.top * r);
        return { x, y, width: Math.round((b.left + b.width) * r) - x, height: Math.round((b.top + b.height) * r) - y };
      })
      .filter((b) => b.width > 0 && b.height > 0);
  });
}

const key = (r) => `${r.x},${r.y},${r.width},${r.height}`;
const sameRegion = (a, b) => JSON.stringify(a.map(key).sort()) === JSON.stringify(b.map(key).sort());

/** Waits until the host's region of the window is exactly what the page shows; answers it. */
async function regionSettles(desktop, timeout = 3000) {
  let last = null;
  try {
    return await eventually(
      async () => {
        const [region, expected] = await Promise.all([windowState(desktop.opener), expectedRegion(desktop.page)]);
        last = { region: region.input_region, expected };
        return expected.length && sameRegion(region.input_region, expected) ? region.input_region : null;
      },
      { timeout },
    );
  } catch {
    assert.fail(`the region never matched the page: ${JSON.stringify(last)}`);
  }
}

const tileBox = (page, id) =>
  page.$eval(`.float-tile[data-tile="${id}"]`, (e) => {
    const b = e.getBoundingClientRect();
    return { x: Math.round(b.left), y: Math.round(b.top), w: Math.round(b.width), h: Math.round(b.height) };
  });

async function shoot(page, name) {
  mkdirSync(SHOTS, { recursive: true });
  // The page itself stays transparent; only the picture gets a wallpaper behind it.
  await page.evaluate((bg) => document.documentElement.style.setProperty('background', bg, 'important'), WALLPAPER);
  await page.screenshot({ path: path.join(SHOTS, `${name}.png`) });
  await page.evaluate(() => document.documentElement.style.setProperty('background', 'transparent'));
}

describe('desktop host page', () => {
  let host;
  let chrome;
  shareHostAndBrowser((h, c) => {
    host = h;
    chrome = c;
  });

  test('tiles stand where their screen rectangles convert to; the window takes the mouse at what the page shows', async () => {
    resetDesktop(host, { monitors: [LEFT, PRIMARY], files: { '报告.txt': 'x' } });
    seedBoard(host, [folderTile('t1', host.home.env.HOME), fenceTile('t2')], {
      t1: { x: 100, y: 100, w: 500, h: 400 },
      t2: { x: -1200, y: 200, w: 400, h: 300 },
    });
    const desktop = await openDesktop(chrome.browser, host);
    try {
      const { page } = desktop;
      assert.deepEqual([desktop.win.x, desktop.win.width, desktop.win.height], [-1280, 2880, 1000]);
      await page.locator('.float-tile[data-tile="t1"]').waitFor();
      // Screen x 100 lies 1380 px right of the window's corner at -1280: 1104 CSS px at 1.25.
      assert.deepEqual(await tileBox(page, 't1'), { x: 1104, y: 80, w: 400, h: 320 });
      assert.deepEqual(await tileBox(page, 't2'), { x: 64, y: 160, w: 320, h: 240 });
      assert.ok(await page.evaluate(() => document.documentElement.classList.contains('desktop-host')));
      await page.locator('.desk-loose-icon').first().waitFor();

      const region = await regionSettles(desktop);
      // The icon layer covers the window, the tiles lie on it in window-relative device pixels.
      assert.ok(region.some((r) => key(r) === '0,0,2880,1000'), JSON.stringify(region));
      assert.ok(region.some((r) => key(r) === '1380,100,500,400'), JSON.stringify(region));
      await shoot(page, 'desktop-light');

      // A tile's menu is clickable as soon as it opens, and gone from the region once it closed.
      await page.hover('.float-tile[data-tile="t1"]');
      await page.click('.float-tile[data-tile="t1"] .float-bar-btn[data-act="more"]');
      await page.locator('.ctx-menu').first().waitFor();
      const withMenu = await regionSettles(desktop, 450);
      assert.ok(withMenu.length > region.length, 'the menu joined the region');
      await page.keyboard.press('Escape');
      await page.locator('.ctx-menu').waitFor({ state: 'detached' });
      await regionSettles(desktop, 450);

      // A dialog: the close question of the active tile.
      await page.click('.float-tile[data-tile="t1"] .float-bar-title');
      await page.keyboard.press('Control+Shift+W');
      await page.locator('.modal-backdrop').waitFor();
      const withDialog = await regionSettles(desktop, 450);
      assert.ok(withDialog.some((r) => key(r) === '0,0,2880,1000'));
      await page.keyboard.press('Escape');
      await page.locator('.modal-backdrop').waitFor({ state: 'detached' });
      await regionSettles(desktop, 450);
    } finally {
      await closeDesktop(desktop);
    }
  });

  test('the icons of the desktop folder stand where the shell had them, on its lattice, and are kept in screen pixels', async () => {
    resetDesktop(host, { files: { 'a 文档.txt': 'a', 'b.txt': 'bb', 项目: null, '快捷.lnk': '' } });
    seedBoard(host, [folderTile('t1', host.home.env.HOME)], { t1: { x: 900, y: 300, w: 500, h: 400 } });
    for (const colorScheme of ['light', 'dark']) {
      const desktop = await openDesktop(chrome.browser, host, { colorScheme });
      try {
        const { page } = desktop;
        // Every item of the shell's view is drawn (the virtual ones, the folder's).
        await eventually(
          async () => (await page.locator('.desk-loose-icon').count()) === (readShell(host).view?.items?.length ?? -1),
          { timeout: 8000 },
        );
        const shell = readShell(host).view.items;
        const drawn = await page.$$eval('.desk-loose-icon', (icons) =>
          icons.map((i) => ({
            key: i.dataset.key,
            left: parseFloat(i.style.left),
            top: parseFloat(i.style.top),
            name: i.querySelector('.desk-loose-name').textContent,
          })),
        );
        const names = drawn.map((d) => d.name).sort();
        assert.ok(names.includes('快捷') && names.includes('回收站') && names.includes('项目'), names.join(','));
        // The shell's grid grows with the monitor: spacing 120 (96 at scale 1) at scale 1.25, cells of 96 CSS
        // px; an icon is drawn (96 - 48) / 2 left of its point.
        const cellW = await page.$eval('.desktop-loose-layer', (e) => e.style.getPropertyValue('--loose-cell-w'));
        assert.equal(cellW, '96px');
        for (const item of shell) {
          const icon = drawn.find((d) => d.key === item.key.replaceAll('/', '\\'));
          assert.ok(icon, `no icon for ${item.key}`);
          assert.equal(icon.left, Math.round(item.x / 1.25) - 24, item.key);
          assert.equal(icon.top, Math.round(item.y / 1.25), item.key);
        }
        await eventually(async () => (await page.locator('.desk-loose-img.loading').count()) === 0, { timeout: 8000 });
        await shoot(page, `icons-${colorScheme}`);
        // As a browser's tab shows the page: nothing under it but the tab's white.
        await page.screenshot({ path: path.join(SHOTS, `icons-${colorScheme}-no-wallpaper.png`) });
        // The layer writes its places back in its own time, after it has drawn them.
        const looseFile = path.join(dataDir(host), 'desktop-loose.json');
        const stored = await eventually(() => {
          const doc = readJsonIfAny(looseFile);
          return doc?.version === 2 && shell.every((item) => doc.positions?.[item.key.replaceAll('/', '\\')]) ? doc : null;
        }, { timeout: 8000 }).catch(() => readJsonIfAny(looseFile));
        assert.equal(stored?.version, 2, JSON.stringify(stored));
        for (const item of shell) {
          const point = stored.positions[item.key.replaceAll('/', '\\')];
          assert.ok(Math.abs(point.x - item.x) <= 1 && Math.abs(point.y - item.y) <= 1, JSON.stringify({ item, point }));
        }

        if (colorScheme === 'light') {
          // A file that appears later takes the first free cell of the lattice, clear of the tile.
          writeFileSync(path.join(host.home.env.HOME, 'Desktop', 'z 新.txt'), 'z');
          const placed = await eventually(
            () =>
              page.$$eval('.desk-loose-icon', (icons) => {
                const icon = icons.find((i) => i.dataset.key.endsWith('z 新.txt'));
                return icon ? { left: parseFloat(icon.style.left), top: parseFloat(icon.style.top) } : null;
              }),
            { timeout: 8000 },
          );
          const tile = await tileBox(page, 't1');
          const x = placed.left + 24;
          assert.ok(x + 96 <= tile.x - 4 || x >= tile.x + tile.w + 4 || placed.top >= tile.y + tile.h + 4 || placed.top + 96 <= tile.y - 4);
        }
      } finally {
        await closeDesktop(desktop);
      }
    }
  });

  test('names that differ only in case are icons of their own; places an earlier build kept under folded keys stay', async () => {
    resetDesktop(host, { files: { 'Readme.txt': 'a', 'README.txt': 'b', 'plain.txt': 'c' } });
    editShell(host, (state) => {
      state.view.snap_to_grid = false;
    });
    seedBoard(host, [folderTile('t1', host.home.env.HOME)], { t1: { x: 900, y: 300, w: 500, h: 400 } });
    const desk = path.join(host.home.env.HOME, 'Desktop');
    const exact = (name) => path.join(desk, name).replaceAll('/', '\\');
    const folded = (name) => exact(name).toLowerCase();
    // The document as an earlier build, which folded case, wrote it.
    const looseFile = path.join(dataDir(host), 'desktop-loose.json');
    writeJson(looseFile, { version: 2, positions: { [folded('plain.txt')]: { x: 200, y: 500 }, [folded('Readme.txt')]: { x: 400, y: 500 } } });
    const desktop = await openDesktop(chrome.browser, host);
    try {
      const { page } = desktop;
      const drawnIcons = () =>
        page.$$eval('.desk-loose-icon', (icons) =>
          icons.map((i) => ({ key: i.dataset.key, name: i.querySelector('.desk-loose-name').textContent, top: parseFloat(i.style.top) })),
        );
      await eventually(async () => (await drawnIcons()).filter((i) => i.name.endsWith('.txt')).length === 3, { timeout: 8000 });
      const files = (await drawnIcons()).filter((i) => i.name.endsWith('.txt'));
      assert.deepEqual(files.map((i) => i.key).sort(), ['README.txt', 'Readme.txt', 'plain.txt'].map(exact).sort());
      assert.equal(files.find((i) => i.name === 'plain.txt').top, 400, 'screen y 500 at scale 1.25');

      // Written back under the exact keys, once: one of the two names takes the folded place (the one the
      // earlier build drew), the other keeps a place of its own, and no folded key is left.
      const stored = await eventually(() => {
        const doc = readJson(looseFile);
        return Array.isArray(doc.lowerCasedKeys) && doc.positions[exact('Readme.txt')] && doc.positions[exact('README.txt')] ? doc : null;
      }, { timeout: 8000 });
      assert.deepEqual(stored.lowerCasedKeys, []);
      const fileKeys = Object.keys(stored.positions).filter((k) => !k.startsWith('::'));
      assert.deepEqual(fileKeys.sort(), ['README.txt', 'Readme.txt', 'plain.txt'].map(exact).sort());
      assert.deepEqual(stored.positions[exact('plain.txt')], { x: 200, y: 500 });
      const places = ['Readme.txt', 'README.txt'].map((name) => stored.positions[exact(name)]);
      assert.equal(places.filter((p) => p.x === 400 && p.y === 500).length, 1, JSON.stringify(places));
      assert.notDeepEqual(places[0], places[1]);

      // The shell's hidden icons follow, each to its own place.
      await eventually(() => {
        const items = readShell(host).view?.items ?? [];
        return ['Readme.txt', 'README.txt', 'plain.txt'].every((name) => {
          const item = items.find((i) => i.key === path.join(desk, name));
          const want = stored.positions[exact(name)];
          return item && Math.abs(item.x - want.x) <= 1 && Math.abs(item.y - want.y) <= 1;
        });
      }, { timeout: 8000 });
      // Each of the two has an image of its own: asked for at once, they never claim one cache file.
      await eventually(async () => (await page.locator('.desk-loose-img.loading').count()) === 0, { timeout: 8000 });
      assert.equal(await page.locator('.desk-loose-img.unavailable').count(), 0);
      await shoot(page, 'icons-case');
    } finally {
      await closeDesktop(desktop);
    }
  });

  test('at scales 1, 1.5 and 2 the shell\'s grid keeps every icon\'s name inside its cell and on the screen', async () => {
    for (const scale of [1, 1.5, 2]) {
      // One monitor of 1280 × 800 CSS pixels at each scale, its work area 40 CSS px short of the bottom.
      const width = 1280 * scale;
      const height = 800 * scale;
      const monitor = {
        name: 'P', x: 0, y: 0, width, height, scale, primary: true,
        work_area: { x: 0, y: 0, width, height: height - 40 * scale },
      };
      resetDesktop(host, {
        monitors: [monitor],
        files: { 'Quarterly report 2026 final.docx': 'q', '合同扫描件（已签字）最终版本.pdf': 'c', 'a.txt': 'a', 项目资料: null },
      });
      seedBoard(host, [folderTile('t1', host.home.env.HOME)], { t1: { x: 700 * scale, y: 100 * scale, w: 500 * scale, h: 400 * scale } });
      const desktop = await openDesktop(chrome.browser, host);
      try {
        const { page } = desktop;
        await eventually(async () => (await page.locator('.desk-loose-icon').count()) === 6, { timeout: 8000 });
        await eventually(async () => (await page.locator('.desk-loose-img.loading').count()) === 0, { timeout: 8000 });
        const drawn = await page.$$eval('.desk-loose-icon', (icons) =>
          icons.map((icon) => {
            const box = (e) => {
              const r = e.getBoundingClientRect();
              return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height };
            };
            const name = icon.querySelector('.desk-loose-name');
            const image = box(icon.querySelector('.desk-loose-img'));
            return { name: name.textContent, cell: box(icon), image, text: box(name), view: { w: innerWidth, h: innerHeight } };
          }),
        );
        await shoot(page, `icons-scale-${scale}`);
        for (const { name, cell, image, text, view } of drawn) {
          const where = `${name} at scale ${scale}: ${JSON.stringify({ cell, image, text })}`;
          assert.ok(text.width > 0 && text.height >= 12, `the name shows: ${where}`);
          assert.ok(
            text.left >= cell.left - 0.5 && text.right <= cell.right + 0.5 && text.top >= cell.top - 0.5 && text.bottom <= cell.bottom + 0.5,
            `the name lies inside its cell: ${where}`,
          );
          assert.ok(cell.left >= 0 && cell.top >= 0 && cell.right <= view.w && cell.bottom <= view.h, `the cell is on the screen: ${where}`);
          assert.ok(image.top >= cell.top && image.bottom <= text.top + 0.5, `the picture stands whole above its name: ${where}`);
        }
        // The first column starts at the screen's edge, its cells as wide as a 96-pixel cell at scale 1.
        const firstColumn = drawn.filter((d) => d.cell.left < 1);
        assert.ok(firstColumn.length >= 3, JSON.stringify(drawn.map((d) => [d.name, d.cell.left])));
        assert.ok(drawn.every((d) => Math.abs(d.cell.width - 96) < 0.5), JSON.stringify(drawn.map((d) => d.cell.width)));
      } finally {
        await closeDesktop(desktop);
      }
    }
  });

  test('a tile without a stored place stands beside the desktop\'s icons, not over them', async () => {
    resetDesktop(host, { files: { 'a.txt': 'a', 'b.txt': 'b', 'c.txt': 'c' } });
    seedBoard(host, [folderTile('t1', host.home.env.HOME)], {});
    const desktop = await openDesktop(chrome.browser, host);
    try {
      const { page } = desktop;
      await eventually(async () => (await page.locator('.desk-loose-icon').count()) === 5, { timeout: 8000 });
      const tile = await tileBox(page, 't1');
      const icons = await page.$$eval('.desk-loose-icon', (all) =>
        all.map((icon) => {
          const b = icon.getBoundingClientRect();
          return { name: icon.textContent, left: b.left, top: b.top, right: b.right, bottom: b.bottom };
        }),
      );
      await shoot(page, 'first-tile-beside-icons');
      for (const icon of icons) {
        const covered = icon.left < tile.x + tile.w && icon.right > tile.x && icon.top < tile.y + tile.h && icon.bottom > tile.y;
        assert.ok(!covered, `the tile ${JSON.stringify(tile)} covers ${JSON.stringify(icon)}`);
      }
      assert.equal(tile.y, 16, 'still the first layout\'s top row');
    } finally {
      await closeDesktop(desktop);
    }
  });

  test('a desktop icon whose name holds bidirectional controls is drawn in the order the name is written', async () => {
    resetDesktop(host, { files: Object.fromEntries(DISGUISING_NAMES.map((name) => [name, 'x'])) });
    seedBoard(host, [folderTile('t1', host.home.env.HOME)], { t1: { x: 900, y: 300, w: 500, h: 400 } });
    const desktop = await openDesktop(chrome.browser, host);
    try {
      const { page } = desktop;
      await eventually(async () => (await drawnOrder(page, '.desk-loose-name')).length >= DISGUISING_NAMES.length + 2, {
        timeout: 8000,
      });
      const drawn = (await drawnOrder(page, '.desk-loose-name')).filter((d) => DISGUISING_NAMES.includes(d.text));
      assert.equal(drawn.length, DISGUISING_NAMES.length);
      for (const name of drawn) assert.ok(name.drawn > 0 && name.inOrder, `${JSON.stringify(name.text)} drawn out of order`);
      await shoot(page, 'icons-bidi-names');
    } finally {
      await closeDesktop(desktop);
    }
  });

  test('the icon layer answers the mouse and keys on the real page: select, select all, rename field, menu', async () => {
    resetDesktop(host, { files: { 'a.txt': 'a', 'b.txt': 'b' } });
    seedBoard(host, [folderTile('t1', host.home.env.HOME)], { t1: { x: 900, y: 300, w: 500, h: 400 } });
    const desktop = await openDesktop(chrome.browser, host);
    try {
      const { page } = desktop;
      const icon = (name) => page.locator('.desk-loose-icon', { has: page.locator('.desk-loose-name', { hasText: name }) });
      await icon('a.txt').waitFor({ timeout: 8000 });
      await icon('a.txt').click();
      const selected = () =>
        page.$$eval('.desk-loose-icon.selected .desk-loose-name', (names) => names.map((n) => n.textContent).sort());
      await eventually(async () => JSON.stringify(await selected()) === JSON.stringify(['a.txt']));
      await page.keyboard.press('Control+a');
      await eventually(async () => (await selected()).length === (await page.locator('.desk-loose-icon').count()));
      await page.keyboard.press('Escape');
      await eventually(async () => (await selected()).length === 0);
      await icon('b.txt').click();
      await page.keyboard.press('F2');
      const field = page.locator('.desk-loose-name-input');
      await field.waitFor();
      assert.equal(await field.inputValue(), 'b.txt');
      await page.keyboard.press('Escape');
      await field.waitFor({ state: 'detached' });
      // The background of the layer: the desktop's menu (the page's own where no shell menu is shown).
      const layer = await page.$eval('.desktop-loose-layer', (e) => e.getBoundingClientRect().toJSON());
      await page.mouse.click(layer.x + layer.width - 40, layer.y + layer.height - 40, { button: 'right' });
      await page.locator('.ctx-menu').waitFor();
      assert.ok((await page.locator('.ctx-menu .ctx-item').count()) > 2);
    } finally {
      await closeDesktop(desktop);
    }
  });

  test('with no display to start the file manager on, a folder icon and the home folder open in a tile and 回收站 says why it cannot open', async () => {
    resetDesktop(host, { files: { projects: null, 'a.txt': 'a' } });
    writeFileSync(path.join(host.home.env.HOME, 'Desktop/projects/inside.txt'), 'x');
    seedBoard(host, [folderTile('t1', host.home.env.HOME)], { t1: { x: 900, y: 300, w: 500, h: 400 } });
    const desktop = await openDesktop(chrome.browser, host);
    try {
      const { page } = desktop;
      const icon = (name) => page.locator('.desk-loose-icon', { has: page.locator('.desk-loose-name', { hasText: name }) });
      await icon('projects').waitFor({ timeout: 8000 });
      await icon('projects').dblclick();
      await page.locator('.float-tile').nth(1).waitFor();
      const tile = page.locator('.float-tile').nth(1);
      await tile.locator('.vrow', { hasText: 'inside.txt' }).waitFor();
      assert.equal(await page.locator('.float-tile').count(), 2, 'one tile more, on the folder');
      const toastText = () => page.evaluate(() => document.querySelector('#toast-bar')?.textContent ?? '');
      assert.equal((await toastText()).includes('无法打开'), false, 'no failure shown for the folder');

      await icon('回收站').dblclick();
      const expected = '无法打开：无法打开 shell 项目：当前会话没有图形显示（未设置 DISPLAY 或 WAYLAND_DISPLAY），应用程序的窗口无处显示';
      await eventually(async () => (await toastText()).includes(expected), { timeout: 8000 });
      await shoot(page, 'no-display-toast');

      // The home folder is a folder too, though the shell lists it.
      await icon('主目录').dblclick();
      await page.locator('.float-tile').nth(2).waitFor();
      assert.equal(await page.locator('.float-tile').count(), 3, 'one tile more, on the home folder');
    } finally {
      await closeDesktop(desktop);
    }
  });

  test('an icon renamed just before the desktop is given back has its shell icon where the user left it', async () => {
    resetDesktop(host, { files: { 'a.txt': 'a', 'b.txt': 'b' } });
    seedBoard(host, [folderTile('t1', host.home.env.HOME)], { t1: { x: 1000, y: 500, w: 400, h: 300 } });
    const desktop = await openDesktop(chrome.browser, host);
    const folder = path.join(host.home.env.HOME, 'Desktop');
    const shellItem = (name) => readShell(host).view?.items?.find((item) => item.key === path.join(folder, name));
    try {
      const { page } = desktop;
      const icon = (name) => page.locator('.desk-loose-icon', { has: page.locator('.desk-loose-name', { hasText: name }) });
      await icon('a.txt').waitFor({ timeout: 8000 });
      const box = await icon('a.txt').boundingBox();
      const before = shellItem('a.txt');
      await page.mouse.move(box.x + 20, box.y + 20);
      await page.mouse.down();
      await page.mouse.move(box.x + 420, box.y + 260, { steps: 6 });
      await page.mouse.up();
      const left = await eventually(
        () => {
          const now = shellItem('a.txt');
          return now && (now.x !== before.x || now.y !== before.y) ? now : null;
        },
        { timeout: 4000 },
      );
      await icon('a.txt').click();
      await page.keyboard.press('F2');
      const field = page.locator('.desk-loose-name-input');
      await field.waitFor();
      await field.fill('renamed.txt');
      await page.keyboard.press('Enter');
      await eventually(() => existsSync(path.join(folder, 'renamed.txt')));
      await page.waitForTimeout(500);
      await invoke(desktop.opener, 'close_desktop_window');
      await eventually(() => shellItem('renamed.txt'), { timeout: 4000 });
      const after = shellItem('renamed.txt');
      assert.deepEqual({ x: after.x, y: after.y }, { x: left.x, y: left.y }, 'the renamed icon stands where the old name stood');
    } finally {
      await desktop.close();
    }
  });

  test('each monitor configuration keeps its own arrangement of the tiles', async () => {
    resetDesktop(host, { monitors: [PRIMARY] });
    seedBoard(host, [folderTile('t1', host.home.env.HOME), folderTile('t2', host.home.env.HOME)], {
      t1: { x: 100, y: 100, w: 500, h: 400 },
      t2: { x: 700, y: 500, w: 400, h: 300 },
    });
    let fingerprints = {};
    const desktop = await openDesktop(chrome.browser, host, {
      // Before the page starts: the fingerprints of both configurations, and a profile for each. The
      // single-monitor one names t1 only, so t2 keeps the board's own rectangle.
      before: async (opener) => {
        const single = await invoke(opener, 'desktop_monitor_fingerprint');
        editShell(host, (s) => (s.monitors = [LEFT, PRIMARY]));
        const double = await invoke(opener, 'desktop_monitor_fingerprint');
        editShell(host, (s) => (s.monitors = [PRIMARY]));
        fingerprints = { single, double };
        writeJson(profilesFile(host), {
          profiles: {
            [single]: { rects: { t1: { x: 200, y: 150, w: 500, h: 400 } }, updatedMs: 1 },
            [double]: { rects: { t1: { x: -1000, y: 50, w: 600, h: 450 }, gone: { x: 0, y: 0, w: 9, h: 9 } }, updatedMs: 1 },
          },
        });
      },
    });
    try {
      const { page } = desktop;
      await page.locator('.float-tile[data-tile="t2"]').waitFor();
      assert.deepEqual(await tileBox(page, 't1'), { x: 160, y: 120, w: 400, h: 320 });
      assert.deepEqual(await tileBox(page, 't2'), { x: 560, y: 400, w: 320, h: 240 });
      await eventually(() => readJson(profilesFile(host)).profiles[fingerprints.single]?.rects?.t2);

      // A monitor appears on the left: the window grows to the union, the other profile comes back.
      editShell(host, (s) => (s.monitors = [LEFT, PRIMARY]));
      await eventually(async () => (await windowState(desktop.opener)).width === 2880, { timeout: 6000 });
      await page.setViewportSize({ width: 2304, height: 800 });
      await eventually(async () => (await tileBox(page, 't1')).x === 224, { timeout: 6000 });
      assert.deepEqual(await tileBox(page, 't1'), { x: 224, y: 40, w: 480, h: 360 });
      // t2 keeps its screen place: 700 px right of the primary's corner, 1280 px right of the window's. Its frame
      // is drawn again after t1's, so wait for it too.
      const t2Wide = { x: 1584, y: 400, w: 320, h: 240 };
      await eventually(async () => JSON.stringify(await tileBox(page, 't2')) === JSON.stringify(t2Wide), { timeout: 6000 }).catch(() => {});
      assert.deepEqual(await tileBox(page, 't2'), t2Wide);
      await eventually(() => readJson(boardFile(host)).layouts.desktop.t1?.x === -1000, { timeout: 4000 });
      assert.deepEqual(Object.keys(readJson(boardFile(host)).layouts.desktop).sort(), ['t1', 't2']);
      await regionSettles(desktop);

      // Back to one monitor: its own arrangement again.
      editShell(host, (s) => (s.monitors = [PRIMARY]));
      await eventually(async () => (await windowState(desktop.opener)).width === 1600, { timeout: 6000 });
      await page.setViewportSize({ width: 1280, height: 800 });
      await eventually(async () => (await tileBox(page, 't1')).x === 160, { timeout: 6000 });
      const t2Single = { x: 560, y: 400, w: 320, h: 240 };
      await eventually(async () => JSON.stringify(await tileBox(page, 't2')) === JSON.stringify(t2Single), { timeout: 6000 }).catch(() => {});
      assert.deepEqual(await tileBox(page, 't2'), t2Single);
      await eventually(() => readJson(boardFile(host)).layouts.desktop.t1?.x === 200, { timeout: 4000 });
    } finally {
      await closeDesktop(desktop);
    }
  });

  test('files dragged between desktop tiles: a This PC row under the floating rows takes them; a tile that declines keeps them off the desktop', async () => {
    resetDesktop(host, { monitors: [PRIMARY] });
    const home = host.home.env.HOME;
    const src = path.join(home, 'desk-drag');
    rmSync(src, { recursive: true, force: true });
    mkdirSync(src, { recursive: true });
    for (const name of ['home-bound.txt', 'stays.txt']) writeFileSync(path.join(src, name), name);
    // The source tile shows its rows always: where they float, they come up over the first icons as soon as
    // the pointer is over the tile, and a press there may land on them instead of on the file.
    seedBoard(host, [{ ...folderTile('ta', src), chromePinned: true }, folderTile('tb', '')], {
      ta: { x: 200, y: 100, w: 500, h: 400 },
      tb: { x: 800, y: 100, w: 500, h: 400 },
    });
    const desktop = await openDesktop(chrome.browser, host);
    try {
      const { page } = desktop;
      const cell = (tile, name) =>
        page.locator(`.pane[data-tile="${tile}"] .vrow`, { has: page.locator(`.file-name:text-is("${name}")`) });
      const centre = async (locator) => {
        await locator.waitFor();
        const b = await locator.boundingBox();
        return { x: b.x + b.width / 2, y: b.y + b.height / 2 };
      };
      const drag = async (from, to) => {
        await page.mouse.move(from.x, from.y);
        await page.mouse.down();
        await page.mouse.move(from.x + 12, from.y + 6, { steps: 2 });
        await page.mouse.move(to.x, to.y, { steps: 8 });
        await page.mouse.move(to.x + 1, to.y + 1);
        const into = await page.$$eval('.drop-into', (nodes) => nodes.map((node) => node.dataset.path));
        await page.mouse.up();
        return into;
      };
      // The home row's image lies under the tab and address rows that come up while the tile is pointed at.
      const homeRow = await centre(cell('tb', '主目录'));
      assert.deepEqual(await drag(await centre(cell('ta', 'home-bound.txt')), homeRow), [home]);
      await eventually(() => existsSync(path.join(home, 'home-bound.txt')), { timeout: 8000 });
      assert.ok(!existsSync(path.join(src, 'home-bound.txt')));

      // Back into its own folder: the tile declines it, and the desktop under the tile does not take it.
      const list = await page.locator('.pane[data-tile="ta"] .pane-list').boundingBox();
      assert.deepEqual(await drag(await centre(cell('ta', 'stays.txt')), { x: list.x + list.width - 60, y: list.y + list.height - 60 }), []);
      await page.waitForTimeout(600);
      assert.ok(existsSync(path.join(src, 'stays.txt')), 'the file stays in its folder');
      assert.ok(!existsSync(path.join(home, 'Desktop', 'stays.txt')), 'nothing went to the desktop');
    } finally {
      await closeDesktop(desktop);
    }
  });

  test('a key pressed with the focus in another tile is not the active tile\'s', async () => {
    resetDesktop(host, { monitors: [PRIMARY] });
    const home = host.home.env.HOME;
    const src = path.join(home, 'desk-keys');
    rmSync(src, { recursive: true, force: true });
    mkdirSync(path.join(src, 'inner'), { recursive: true });
    writeFileSync(path.join(src, 'kept.txt'), 'kept');
    seedBoard(host, [{ ...folderTile('ka', src), chromePinned: true }, { ...folderTile('kb', src), chromePinned: true }], {
      ka: { x: 200, y: 100, w: 500, h: 400 },
      kb: { x: 800, y: 100, w: 500, h: 400 },
    });
    const desktop = await openDesktop(chrome.browser, host);
    try {
      const { page } = desktop;
      const shown = (tile) =>
        page.$$eval(`.pane[data-tile="${tile}"] .crumb[data-path]`, (crumbs) => crumbs.at(-1)?.dataset.path ?? '');
      // Tile A active with its folder "inner" selected: Enter on A's behalf would open it.
      await page.locator('.pane[data-tile="ka"] .vrow', { hasText: 'inner' }).click();
      await page.locator('.pane[data-tile="kb"] .vrow', { hasText: 'kept.txt' }).waitFor();
      for (const stop of ['.crumbs', '.pane-list']) {
        // Where the keyboard goes in tile B: focused without a press of the pointer.
        await page.$eval(`.pane[data-tile="kb"] ${stop}`, (node) => {
          if (!node.hasAttribute('tabindex')) node.tabIndex = 0;
          node.focus();
        });
        await page.keyboard.press('Enter');
        await page.waitForTimeout(400);
        assert.equal(await shown('ka'), src, `Enter in tile B's ${stop} leaves tile A in its folder`);
      }
      // The same Enter with the focus in tile A is A's.
      await page.locator('.pane[data-tile="ka"] .vrow', { hasText: 'inner' }).click();
      await page.keyboard.press('Enter');
      await eventually(async () => (await shown('ka')) === path.join(src, 'inner'), { timeout: 5000 });
    } finally {
      await closeDesktop(desktop);
    }
  });

  test('a desktop board without tiles shows only the notice, which alone takes clicks and closes on Escape', async () => {
    resetDesktop(host);
    seedBoard(host, [folderTile('t1', host.home.env.HOME)], {});
    const desktop = await openDesktop(chrome.browser, host, {
      // The tile left the board after the layer opened and before its page loaded it.
      before: async () => seedBoard(host, [], {}),
    });
    try {
      const { page } = desktop;
      await page.locator('.desktop-empty').waitFor();
      assert.equal(await page.textContent('.desktop-empty-title'), '桌面画板上还没有格子');
      assert.equal(await page.textContent('.desktop-empty-btn'), '关闭桌面层（Esc）');
      const region = await regionSettles(desktop);
      assert.equal(region.length, 1);
      await shoot(page, 'empty-light');
      await page.keyboard.press('Escape');
      await eventually(async () => (await windowState(desktop.opener))?.destroyed === true, { timeout: 4000 });
    } finally {
      await desktop.close();
    }
  });

  test('closing the last tile saves the board and closes the desktop window', async () => {
    resetDesktop(host);
    seedBoard(host, [folderTile('t1', host.home.env.HOME)], { t1: { x: 100, y: 100, w: 500, h: 400 } });
    const desktop = await openDesktop(chrome.browser, host);
    try {
      const { page } = desktop;
      await page.click('.float-tile[data-tile="t1"] .float-bar-title');
      await page.keyboard.press('Control+Shift+W');
      await page.click('.modal-backdrop .btn-danger, .modal-backdrop button:has-text("关闭格子")');
      await eventually(() => readJson(boardFile(host)).tiles.length === 0, { timeout: 4000 });
      await eventually(async () => (await windowState(desktop.opener))?.destroyed === true, { timeout: 4000 });
    } finally {
      await desktop.close();
    }
  });

  test('a tile moved right before the page reloads keeps its move, in the board and in the layout profile', async () => {
    resetDesktop(host);
    seedBoard(host, [folderTile('t1', host.home.env.HOME), folderTile('t2', host.home.env.HOME)], {
      t1: { x: 100, y: 100, w: 500, h: 400 },
      t2: { x: 900, y: 500, w: 400, h: 300 },
    });
    const desktop = await openDesktop(chrome.browser, host);
    try {
      const { page, win } = desktop;
      await page.locator('.float-tile[data-tile="t1"] .pane').waitFor();
      const bar = await page.locator('.float-tile[data-tile="t1"] .float-bar-title').boundingBox();
      await page.mouse.move(bar.x + 10, bar.y + bar.height / 2);
      await page.mouse.down();
      await page.mouse.move(bar.x + 170, bar.y + bar.height / 2 + 90, { steps: 5 });
      await page.mouse.up();
      const moved = await tileBox(page, 't1');
      // Well inside the 500 ms before the save would have gone.
      await page.reload();
      const want = { x: Math.round(moved.x * win.scale + win.x), y: Math.round(moved.y * win.scale + win.y) };
      const near = (rect) => rect && Math.abs(rect.x - want.x) <= 2 && Math.abs(rect.y - want.y) <= 2;
      await eventually(() => near(readJson(boardFile(host)).layouts.desktop.t1), { timeout: 4000 });
      // The new page places the tiles from the profile it reads as it starts: an older one would put t1 back
      // and then be saved again over the move.
      await page.locator('.float-tile[data-tile="t1"]').waitFor();
      const back = await tileBox(page, 't1');
      assert.ok(Math.abs(back.x - moved.x) <= 1 && Math.abs(back.y - moved.y) <= 1, JSON.stringify({ back, moved }));
      // The profile is a document of its own, written after the board: wait for it rather than read it once.
      const profiles = () => Object.values(readJsonIfAny(profilesFile(host))?.profiles ?? {});
      await eventually(() => profiles().some((profile) => near(profile.rects?.t1)), { timeout: 4000 }).catch(() => {});
      assert.ok(profiles().some((profile) => near(profile.rects?.t1)), JSON.stringify(profiles()));
    } finally {
      await closeDesktop(desktop);
    }
  });

  test('a start that fails half-way leaves its notice clickable, and reloading works', async () => {
    resetDesktop(host);
    seedBoard(host, [folderTile('t1', host.home.env.HOME)], { t1: { x: 100, y: 100, w: 500, h: 400 } });
    const desktop = await openDesktop(chrome.browser, host, { query: { break: 'insert' } });
    try {
      const { page } = desktop;
      await page.locator('.startup-status').waitFor();
      assert.match(await page.textContent('.startup-status p'), /^启动失败：/);
      const region = await regionSettles(desktop);
      assert.equal(region.length, 1, 'only the notice takes clicks');
      // The reload button is reachable: the page comes up again (broken the same way, so the notice returns).
      await page.evaluate(() => (window.__reloaded = true));
      await page.click('.startup-status button');
      await page.waitForFunction(() => !window.__reloaded && document.querySelector('.startup-status'));
      await regionSettles(desktop);
    } finally {
      await closeDesktop(desktop);
    }
  });
});
