// The main window as a user meets it, against the real host and the real main page: the first start with
// an empty data folder and with the records of earlier versions, the board panel's actions and what they
// leave on disk, a board window opened from the panel and followed through "board://changed", the keys,
// the settings dialog and About from the top bar, the boards that cannot be opened, and what a page shows once
// its host has gone.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { eventually, launchBrowser, openPage, shareHostAndBrowser, startHost, tempHome } from './support/host.mjs';

const boardsDir = (host) => path.join(host.home.env.XDG_DATA_HOME, 'com.kelo.app', 'boards');
const boardFile = (host, id) => path.join(boardsDir(host), `${id}.json`);
const readBoard = (host, id) => JSON.parse(readFileSync(boardFile(host, id), 'utf8'));
const currentId = (host) => {
  const file = path.join(boardsDir(host), 'current');
  return existsSync(file) ? readFileSync(file, 'utf8').trim() : null;
};
const storedIds = (host) =>
  existsSync(boardsDir(host))
    ? readdirSync(boardsDir(host))
        .filter((name) => name.endsWith('.json'))
        .map((name) => name.slice(0, -5))
        .filter((id) => id !== 'desktop')
    : [];

function seedBoards(host, boards, current) {
  mkdirSync(boardsDir(host), { recursive: true });
  for (const [id, content] of Object.entries(boards)) {
    writeFileSync(boardFile(host, id), typeof content === 'string' ? content : JSON.stringify(content));
  }
  if (current) writeFileSync(path.join(boardsDir(host), 'current'), current);
}

const folderBoard = (id, name, paths, updatedMs) => ({
  id,
  name,
  tiles: paths.map((p, i) => ({ id: `${id}-t${i}`, data: { kind: 'folder', tabs: { paths: [p], active: 0 } } })),
  activeTileId: `${id}-t0`,
  createdMs: updatedMs,
  updatedMs,
});

async function mainPage(context, host) {
  const page = await openPage(context, host);
  await page.waitForSelector('.board-surface .pane', { timeout: 10000 });
  return page;
}

const toastIs = (page, text) =>
  eventually(async () => (await page.locator('#toast-bar').textContent().catch(() => '')) === text, { timeout: 5000 });
const tileTitles = (page) => page.locator('.float-tile .float-bar-title').allTextContents();

async function openPanel(page) {
  await page.click('.top-actions .fav-btn');
  await page.waitForSelector('.fav-panel .fav-list', { timeout: 5000 });
}

async function rowMenu(page, id) {
  await page.click(`.fav-row[data-board-id="${id}"] .fav-more`);
  await page.waitForSelector('.ctx-menu');
}

const rowNameIs = (page, id, name) =>
  eventually(
    async () => (await page.locator(`.fav-row[data-board-id="${id}"] .fav-name`).textContent().catch(() => '')) === name,
  );

const menuItem = (page, label) => page.locator('.ctx-menu .ctx-item', { hasText: label });

describe('first start', () => {
  test('an empty data folder gives "主画板" with one tile on the home folder, stored and current', async () => {
    const host = await startHost();
    const chrome = await launchBrowser();
    try {
      const context = await chrome.browser.newContext();
      const page = await mainPage(context, host);
      await eventually(() => storedIds(host).length === 1);
      const [id] = storedIds(host);
      const board = readBoard(host, id);
      assert.equal(board.name, '主画板');
      assert.deepEqual(
        board.tiles.map((t) => t.data.tabs.paths),
        [[host.home.env.HOME]],
      );
      assert.equal(currentId(host), id);
      assert.equal(await page.locator('.crumb.current').first().textContent(), 'home');
      // The frame: brand, version, the bar's buttons in their order.
      assert.equal(await page.locator('.topbar .brand-name').textContent(), 'Kelo');
      assert.deepEqual(
        (await page.locator('.topbar .top-btn').allTextContents()).map((t) => t.trim()),
        ['新格子', '画板', '预览', '设置'],
      );
      await context.close();
    } finally {
      await chrome.close();
      await host.stop();
    }
  });

  test('legacy tab sets at 0 and 2 and favourites, well-formed and malformed, become boards once', async () => {
    const host = await startHost();
    const chrome = await launchBrowser();
    const home = host.home.env.HOME;
    const docs = path.join(home, 'docs');
    mkdirSync(docs, { recursive: true });
    try {
      const context = await chrome.browser.newContext();
      await context.addInitScript(
        ({ home: h, docs: d }) => {
          localStorage.setItem(
            'kelo.paneTabs',
            JSON.stringify([{ paths: [h, d], active: 1 }, { paths: [] }, d, null]),
          );
          localStorage.setItem(
            'kelo.favorites',
            JSON.stringify([{ name: '工作', paths: [d, h] }, { name: '坏的' }, 'junk', { name: '', paths: [h] }]),
          );
        },
        { home, docs },
      );
      const warnings = [];
      context.on('console', (m) => m.type() === 'warning' && warnings.push(m.text()));
      const page = await mainPage(context, host);
      await eventually(() => storedIds(host).length === 3);
      const boards = storedIds(host).map((id) => readBoard(host, id));
      const main = boards.find((b) => b.name === '主画板');
      assert.deepEqual(
        main.tiles.map((t) => t.data.tabs),
        [{ paths: [home, docs], active: 1 }, { paths: [docs], active: 0 }],
      );
      assert.equal(currentId(host), main.id);
      const favourites = boards.filter((b) => b !== main).sort((a, b) => a.name.localeCompare(b.name));
      assert.deepEqual(
        favourites.map((b) => [b.name, b.tiles.map((t) => t.data.tabs.paths[0])]),
        [
          ['工作', [docs, home, '', '']],
          ['画板', [home, '', '', '']],
        ],
      );
      assert.equal(favourites[0].createdMs, favourites[1].createdMs);
      assert.equal((await tileTitles(page)).length, 2);
      assert.ok(warnings.some((w) => w.includes('first start')), 'the skipped favourites were reported');

      // A second start finds the boards and builds nothing more.
      await page.reload();
      await page.waitForSelector('.board-surface .pane');
      await page.waitForTimeout(300);
      assert.equal(storedIds(host).length, 3);
      await context.close();
    } finally {
      await chrome.close();
      await host.stop();
    }
  });
});

describe('stored boards that cannot be opened', () => {
  test('a current board whose file does not parse is passed over for the next listed one', async () => {
    const host = await startHost();
    const chrome = await launchBrowser();
    try {
      seedBoards(
        host,
        { broken: '{"id": "broken", "name": ', good: folderBoard('good', '好的', [host.home.env.HOME], 5) },
        'broken',
      );
      const context = await chrome.browser.newContext();
      const page = await mainPage(context, host);
      await openPanel(page);
      assert.equal(await page.locator('.fav-row.current .fav-name').textContent(), '好的（当前）');
      assert.equal(await page.locator('.fav-row[data-board-id="broken"]').count(), 0);
      await context.close();
    } finally {
      await chrome.close();
      await host.stop();
    }
  });
});

describe('board files copied by hand', () => {
  test('a copy beside its original shows as one row, and deleting that row removes the original only', async () => {
    const host = await startHost();
    const chrome = await launchBrowser();
    try {
      const home = host.home.env.HOME;
      const original = folderBoard('b', '原件', [home], Date.now() - 1000);
      seedBoards(host, { shown: folderBoard('shown', '当前', [home], Date.now()), b: original }, 'shown');
      const copy = path.join(boardsDir(host), 'b (copy).json');
      writeFileSync(copy, JSON.stringify({ ...original, name: '副本', updatedMs: Date.now() + 1000 }));
      const context = await chrome.browser.newContext();
      const page = await mainPage(context, host);
      await openPanel(page);
      await page.waitForSelector('.fav-row[data-board-id="b"]');
      assert.deepEqual(await page.locator('.fav-row[data-board-id="b"] .fav-name').allTextContents(), ['原件']);
      assert.equal(await page.locator('.fav-row:not(.fav-desktop-row)').count(), 2);

      await rowMenu(page, 'b');
      await menuItem(page, '删除该画板').click();
      await toastIs(page, '已删除画板');
      await eventually(() => !existsSync(boardFile(host, 'b')));
      await eventually(async () => (await page.locator('.fav-row[data-board-id="b"]').count()) === 0);
      assert.equal(JSON.parse(readFileSync(copy, 'utf8')).name, '副本');
      await context.close();
    } finally {
      await chrome.close();
      await host.stop();
    }
  });
});

describe('a second page on the same window', () => {
  let host;
  let chrome;
  shareHostAndBrowser((h, c) => {
    host = h;
    chrome = c;
  });

  const notice = (page) => page.locator('.page-blocked[role="alert"]');
  const noticeShown = (page) => eventually(async () => (await notice(page).count()) === 1, { timeout: 5000 });

  for (const { name, query } of [
    { name: 'the main window', query: '' },
    { name: 'a board window', query: 'host=board&id=twin' },
  ]) {
    test(`${name}: the older page is told it was replaced and can take the window back`, async () => {
      seedBoards(host, { twin: folderBoard('twin', '双页', [host.home.env.HOME], Date.now()) }, 'twin');
      const context = await chrome.browser.newContext();
      try {
        const first = await openPage(context, host, query);
        await first.waitForSelector('.board-surface .pane', { timeout: 10000 });
        assert.equal(await notice(first).count(), 0);
        const second = await openPage(context, host, query);
        await second.waitForSelector('.board-surface .pane', { timeout: 10000 });

        await noticeShown(first);
        assert.equal(await notice(first).locator('.modal-title').textContent(), '此页面已被取代');
        assert.match(await notice(first).locator('.modal-label').textContent(), /不再与 Kelo 相连/);
        assert.equal(await notice(second).count(), 0);
        assert.ok((await second.evaluate(() => window.__KELO_IPC__.invoke('roots'))).length >= 1);

        // The notice's button reloads the older page, which takes the window back.
        await notice(first).locator('button').click();
        await first.waitForSelector('.board-surface .pane', { timeout: 10000 });
        await noticeShown(second);
        assert.equal(await notice(first).count(), 0);
        assert.ok((await first.evaluate(() => window.__KELO_IPC__.invoke('roots'))).length >= 1);
      } finally {
        await context.close();
      }
    });
  }
});

describe('a page whose host has gone', () => {
  let chrome;
  before(async () => {
    chrome = await launchBrowser();
  });
  after(async () => chrome?.close());

  const notice = (page) => page.locator('.page-blocked[role="alert"]');

  for (const { name, query, ready } of [
    { name: 'the main page', query: '', ready: '.board-surface .pane' },
    { name: 'a board window page', query: 'host=board&id=gone', ready: '.board-surface .pane' },
    { name: 'the desktop layer page', query: 'host=desktop', ready: 'html.desktop-host' },
  ]) {
    test(`${name} says so over itself and its calls fail; the restarted host explains the old address`, async () => {
      const home = tempHome();
      const host = await startHost({ home });
      let restarted;
      const context = await chrome.browser.newContext();
      try {
        seedBoards(host, { gone: folderBoard('gone', '旧页', [home.env.HOME], Date.now()) }, 'gone');
        const page = await openPage(context, host, query);
        await page.waitForSelector(ready, { timeout: 10000 });
        const inFlight = page.evaluate(() =>
          window.__KELO_IPC__.invoke('test_answer_later', { ms: 10000, value: 'late' }).then(
            (value) => ({ value }),
            (error) => ({ error: String(error) }),
          ),
        );
        assert.equal(await notice(page).count(), 0);

        await host.stop();
        assert.deepEqual(await inFlight, { error: 'IPC connection closed' });
        await eventually(async () => (await notice(page).count()) === 1);
        assert.equal(await notice(page).locator('.modal-title').textContent(), '与 Kelo 的连接已断开');
        assert.match(
          await notice(page).locator('.modal-label').textContent(),
          /^Kelo 已退出或已重新启动.*再次运行 kelo 会打印正在运行的 Kelo 的地址。$/,
        );
        // Beside 重新加载, which reaches only the run that served the page, the way to the new run.
        assert.deepEqual(await notice(page).locator('.modal-actions').evaluate((row) => [...row.children].map((c) => c.textContent)), [
          'Kelo 重新启动后会打印新的地址，请打开新地址',
          '重新加载',
        ]);
        // Over the whole page: what lies under it takes no click.
        const covering = await page.evaluate(() => {
          const box = document.querySelector('.page-blocked');
          return [
            [2, 2],
            [innerWidth / 2, innerHeight - 2],
          ].every(([x, y]) => box.contains(document.elementFromPoint(x, y)));
        });
        assert.ok(covering, 'the notice covers the page');
        assert.ok(await notice(page).locator('button').isVisible());

        // A new run serves under a new token, here on the same port: the old page, reloaded, says why it opens
        // no more.
        restarted = await startHost({ home, port: host.port });
        const refused = await page.reload();
        assert.equal(refused.status(), 403);
        assert.equal(refused.headers()['content-type'], 'text/html; charset=utf-8');
        assert.equal(await page.title(), 'Kelo：此地址已失效');
        assert.equal(await page.locator('h1').textContent(), '此地址已失效');
        assert.ok(await page.locator('main').isVisible());
      } finally {
        await context.close();
        await restarted?.stop();
        home.remove();
      }
    });
  }

  test('a page that reloads or leaves while the host runs is told nothing', async () => {
    const host = await startHost();
    const context = await chrome.browser.newContext();
    try {
      const page = await openPage(context, host);
      await page.waitForSelector('.board-surface .pane', { timeout: 10000 });
      // Every page here counts the notices it is shown, in the session storage that outlives a reload.
      await context.addInitScript(() => {
        new MutationObserver(() => {
          if (document.querySelector('.page-blocked')) sessionStorage.setItem('kelo.test.blocked', '1');
        }).observe(document, { childList: true, subtree: true });
      });
      await page.reload();
      await page.waitForSelector('.board-surface .pane', { timeout: 10000 });
      await page.goto(`${host.origin}/index.html?host=desktop`);
      await page.waitForFunction(() => typeof window.__KELO_IPC__?.invoke === 'function');
      assert.ok((await page.evaluate(() => window.__KELO_IPC__.invoke('roots'))).length >= 1);
      assert.equal(await page.evaluate(() => sessionStorage.getItem('kelo.test.blocked')), null);
      assert.equal(await notice(page).count(), 0);
    } finally {
      await context.close();
      await host.stop();
    }
  });
});

describe('the board panel and board windows', () => {
  let host;
  let chrome;
  shareHostAndBrowser((h, c) => {
    host = h;
    chrome = c;
  });

  test('save as, switch, rename, overwrite and delete, each on disk', async () => {
    const home = host.home.env.HOME;
    const a = path.join(home, 'alpha');
    const b = path.join(home, 'beta');
    mkdirSync(a, { recursive: true });
    mkdirSync(b, { recursive: true });
    seedBoards(host, { one: folderBoard('one', '一号', [a, b], Date.now() - 1000) }, 'one');
    const context = await chrome.browser.newContext();
    const page = await mainPage(context, host);
    try {
      await openPanel(page);
      assert.equal(await page.locator('.fav-desktop-row .fav-sub').textContent(), '空 · 用格子的 ⋯ 菜单「移动到桌面」');
      assert.equal(await page.locator('.fav-row[data-board-id="one"] .fav-sub').textContent(), 'alpha · beta · 2 格');

      // The shown board: no overwrite, delete disabled, its main area does nothing.
      await rowMenu(page, 'one');
      assert.equal(await menuItem(page, '用当前窗口布局覆盖此画板').count(), 0);
      assert.match(await menuItem(page, '删除该画板').getAttribute('class'), /disabled/);
      await page.keyboard.press('Escape');

      // Save as: the proposal counts the boards; a blank name saves nothing.
      await page.click('.fav-add-cur');
      assert.equal(await page.inputValue('.modal-input'), '画板 2');
      await page.fill('.modal-input', '   ');
      await page.keyboard.press('Enter');
      await page.waitForTimeout(200);
      assert.equal(storedIds(host).length, 1);
      await page.click('.fav-add-cur');
      await page.fill('.modal-input', '二号');
      await page.keyboard.press('Enter');
      await toastIs(page, '已保存画板');
      await eventually(() => storedIds(host).length === 2);
      const copyId = storedIds(host).find((id) => id !== 'one');
      const copy = readBoard(host, copyId);
      assert.deepEqual(copy.tiles.map((t) => t.data.tabs.paths[0]), [a, b]);
      assert.deepEqual(copy.layouts?.desktop ?? {}, {});
      assert.equal(currentId(host), 'one', 'save as keeps the shown board current');
      await page.waitForSelector(`.fav-row[data-board-id="${copyId}"]`);

      // Rename the other board, then switch to it.
      await rowMenu(page, copyId);
      await menuItem(page, '重命名').click();
      await page.fill('.modal-input', '三号');
      await page.keyboard.press('Enter');
      await eventually(() => readBoard(host, copyId).name === '三号');
      await rowNameIs(page, copyId, '三号');
      await page.click(`.fav-row[data-board-id="${copyId}"] .fav-main`);
      await toastIs(page, '已切换画板：三号');
      assert.equal(await page.locator('.fav-panel').isVisible(), false);
      await eventually(() => currentId(host) === copyId);

      // Rename the shown board: the surface takes the name, the file too, and no further save follows.
      await openPanel(page);
      await rowMenu(page, copyId);
      await menuItem(page, '重命名').click();
      await page.fill('.modal-input', '四号');
      await page.keyboard.press('Enter');
      await eventually(() => readBoard(host, copyId).name === '四号');
      const renamedAt = readBoard(host, copyId).updatedMs;
      await rowNameIs(page, copyId, '四号（当前）');
      await page.waitForTimeout(900);
      assert.equal(readBoard(host, copyId).updatedMs, renamedAt);

      // Overwrite "one" with the shown board after a confirmation; then delete it without one.
      await rowMenu(page, 'one');
      await menuItem(page, '用当前窗口布局覆盖此画板').click();
      assert.match(await page.locator('.modal-box .modal-label').textContent(), /将用当前窗口的格子布局与目录覆盖“一号”，\n/);
      await page.click('.modal-box .btn-danger');
      await toastIs(page, '已覆盖画板：一号');
      const overwritten = readBoard(host, 'one');
      assert.equal(overwritten.name, '一号');
      assert.deepEqual(overwritten.tiles.map((t) => t.id), readBoard(host, copyId).tiles.map((t) => t.id));

      await page.waitForSelector('.fav-row[data-board-id="one"]');
      await rowMenu(page, 'one');
      await menuItem(page, '删除该画板').click();
      await toastIs(page, '已删除画板');
      await eventually(() => !existsSync(boardFile(host, 'one')));
      await eventually(async () => (await page.locator('.fav-row[data-board-id="one"]').count()) === 0);

      // A press outside closes the panel; the button toggles it.
      await page.mouse.click(600, 500);
      assert.equal(await page.locator('.fav-panel').isVisible(), false);
    } finally {
      await context.close();
    }
  });

  test('a board window opened from the panel is edited and the main window follows; deleting it closes it for good', async () => {
    const home = host.home.env.HOME;
    const inner = path.join(home, 'win', 'inner');
    mkdirSync(inner, { recursive: true });
    seedBoards(host, { win: folderBoard('win', '窗口板', [path.join(home, 'win')], Date.now()) }, 'win');
    const context = await chrome.browser.newContext();
    const page = await mainPage(context, host);
    try {
      await openPanel(page);
      const opened = context.waitForEvent('page');
      await rowMenu(page, 'win');
      await menuItem(page, '在独立画板窗口打开').click();
      const tab = await opened;
      await tab.waitForSelector('.boardhost-bar .boardhost-name', { timeout: 10000 });
      assert.equal(await tab.locator('.boardhost-name').textContent(), '窗口板');
      await tab.waitForSelector('.board-surface .vrow');

      // Into the sub-folder in the board window: saved there, adopted here.
      await tab.dblclick('.vrow:has-text("inner")');
      await eventually(() => readBoard(host, 'win').tiles[0].data.tabs.paths[0] === inner, { timeout: 5000 });
      await eventually(async () => (await page.locator('.crumb.current').first().textContent()) === 'inner');

      // A rename in the main window reaches the board window's bar.
      await page.click('.top-actions .fav-btn');
      await openPanel(page).catch(() => {});
      await rowMenu(page, 'win');
      await menuItem(page, '重命名').click();
      await page.fill('.modal-input', '改名了');
      await page.keyboard.press('Enter');
      await eventually(async () => (await tab.locator('.boardhost-name').textContent()) === '改名了');

      // An edit waiting in the board window, then the board is deleted: the window goes, the board stays gone.
      await tab.click('.pane .icon-btn[title^="上一级"]');
      const closed = tab.waitForEvent('close');
      await page.evaluate(() => window.__KELO_IPC__.invoke('board_delete', { id: 'win' }));
      await closed;
      await page.waitForTimeout(1200);
      assert.equal(existsSync(boardFile(host, 'win')), false);
    } finally {
      await context.close();
    }
  });

  test('the shown board deleted elsewhere: its waiting save is dropped and the window moves on', async () => {
    const home = host.home.env.HOME;
    const sub = path.join(home, 'gone', 'sub');
    mkdirSync(sub, { recursive: true });
    seedBoards(
      host,
      {
        gone: folderBoard('gone', '将删除', [path.join(home, 'gone')], Date.now()),
        stay: folderBoard('stay', '留下', [home], Date.now() - 5000),
      },
      'gone',
    );
    const context = await chrome.browser.newContext();
    const page = await mainPage(context, host);
    try {
      await page.waitForSelector('.vrow:has-text("sub")');
      await page.dblclick('.vrow:has-text("sub")');
      // Within the 500 ms of the waiting save.
      await page.evaluate(() => window.__KELO_IPC__.invoke('board_delete', { id: 'gone' }));
      await toastIs(page, '已切换画板：留下');
      await page.waitForTimeout(1000);
      assert.equal(existsSync(boardFile(host, 'gone')), false);
      assert.equal(currentId(host), 'stay');
    } finally {
      await context.close();
    }
  });

  test('keys: digits choose a tile, a digit past the last tile does nothing, Ctrl+Shift+F and Escape search', async () => {
    const home = host.home.env.HOME;
    seedBoards(host, { keys: folderBoard('keys', '键', [home, home, home], Date.now()) }, 'keys');
    const context = await chrome.browser.newContext();
    const page = await mainPage(context, host);
    try {
      await page.mouse.click(5, 300);
      await page.keyboard.press('2');
      await eventually(async () => (await page.locator('.float-tile[data-tile="keys-t1"] .pane.active').count()) === 1);
      await page.keyboard.press('7');
      assert.equal(await page.locator('.float-tile[data-tile="keys-t1"] .pane.active').count(), 1);
      await page.keyboard.press('Control+Shift+F');
      await page.waitForSelector('.search-overlay', { state: 'visible' });
      await page.keyboard.press('Escape');
      await page.waitForSelector('.search-overlay', { state: 'hidden' });
      // A digit typed into the filter stays there.
      await page.locator('.float-tile[data-tile="keys-t1"] .filter-input').fill('');
      await page.locator('.float-tile[data-tile="keys-t1"] .filter-input').press('1');
      assert.equal(await page.locator('.float-tile[data-tile="keys-t1"] .pane.active').count(), 1);
    } finally {
      await context.close();
    }
  });

  test('Enter and Space on a focused button of another tile are that button\'s; the active pane opens nothing', async () => {
    const home = host.home.env.HOME;
    const other = path.join(home, 'other');
    mkdirSync(path.join(home, 'Public'), { recursive: true });
    mkdirSync(other, { recursive: true });
    writeFileSync(path.join(home, 'notes.txt'), 'notes');
    seedBoards(host, { buttons: folderBoard('buttons', '按钮', [home, other], Date.now()) }, 'buttons');
    const context = await chrome.browser.newContext();
    // Every command the page sends, so that an open or a navigation that did not happen can be told.
    await context.addInitScript(() => {
      window.__sent = [];
      const send = WebSocket.prototype.send;
      WebSocket.prototype.send = function (data) {
        try {
          const frames = [JSON.parse(data)].flat();
          for (const frame of frames) if (frame && frame.cmd) window.__sent.push({ cmd: frame.cmd, args: frame.args });
        } catch {
          // Not a frame of ours.
        }
        return send.call(this, data);
      };
    });
    const page = await mainPage(context, host);
    const tileA = page.locator('.float-tile[data-tile="buttons-t0"]');
    const tileB = page.locator('.float-tile[data-tile="buttons-t1"]');
    const sentSince = async (from) => (await page.evaluate(() => window.__sent)).slice(from);
    try {
      await tileA.locator('.vrow', { hasText: 'Public' }).waitFor();
      const cases = [
        ['Public', '.tab-add', 'Enter'],
        ['notes.txt', '.tab-add', ' '],
        ['Public', '.roll-btn', 'Enter'],
        ['notes.txt', '.roll-btn', 'Enter'],
        ['Public', '.more-btn', 'Enter'],
      ];
      for (const [name, button, key] of cases) {
        const what = `${key === ' ' ? 'Space' : key} on ${button} with ${name} selected`;
        await tileA.locator('.vrow', { hasText: name }).click();
        await eventually(async () => (await tileA.locator('.pane.active').count()) === 1);
        const tabs = await tileB.locator('.tab').count();
        const rolled = await tileB.evaluate((node) => node.getBoundingClientRect().height);
        const from = (await page.evaluate(() => window.__sent.length));
        // As a keyboard user gets there: Tab from tile A's list on, until the button has the focus.
        const target = tileB.locator(button);
        for (let i = 0; i < 80 && !(await target.evaluate((node) => node === document.activeElement)); i += 1) {
          await page.keyboard.press('Tab');
        }
        assert.ok(await target.evaluate((node) => node === document.activeElement), `${what}: Tab reached the button`);
        assert.equal(await tileA.locator('.pane.active').count(), 1, `${what}: tile A is still the active one`);
        await page.keyboard.press(key === ' ' ? 'Space' : key);
        if (button === '.tab-add') {
          await eventually(async () => (await tileB.locator('.tab').count()) === tabs + 1, { timeout: 5000 });
        } else if (button === '.roll-btn') {
          await eventually(async () => (await tileB.evaluate((node) => node.getBoundingClientRect().height)) !== rolled);
        } else {
          await page.waitForSelector('.ctx-menu', { timeout: 5000 });
          await page.keyboard.press('Escape');
          await page.waitForSelector('.ctx-menu', { state: 'detached' });
        }
        // Give a wrongly routed key the time to reach the host.
        await page.waitForTimeout(300);
        const sent = await sentSince(from);
        assert.deepEqual(
          sent.filter((s) => s.cmd === 'open_path' || (s.cmd === 'list_dir' && s.args?.path === path.join(home, 'Public'))),
          [],
          `${what}: the active pane opened nothing`,
        );
        assert.equal(await tileA.locator('.vrow', { hasText: 'notes.txt' }).count(), 1, `${what}: tile A stays in its folder`);
      }
      // A button pressed with the mouse keeps the focus but not the keys: the arrow and Enter that follow are
      // the list's, and Enter opens the entry chosen rather than pressing the button again.
      await tileA.locator('.vrow', { hasText: 'Public' }).click();
      await tileA.locator('button[title^="刷新"]').click();
      assert.ok(await tileA.locator('button[title^="刷新"]').evaluate((node) => node === document.activeElement));
      await page.keyboard.press('Enter');
      await eventually(async () => (await tileA.locator('.vrow', { hasText: 'notes.txt' }).count()) === 0, { timeout: 5000 });
    } finally {
      await context.close();
    }
  });

  test('keys pressed in another tile or over the board panel are nobody\'s; the focus follows the active tile', async () => {
    const home = host.home.env.HOME;
    const other = path.join(home, 'stops');
    mkdirSync(path.join(home, 'Public'), { recursive: true });
    mkdirSync(path.join(other, 'inner'), { recursive: true });
    writeFileSync(path.join(home, 'notes.txt'), 'notes');
    const context = await chrome.browser.newContext();
    // Every command the page sends, so that an open or a navigation that did not happen can be told.
    await context.addInitScript(() => {
      window.__sent = [];
      const send = WebSocket.prototype.send;
      WebSocket.prototype.send = function (data) {
        try {
          for (const frame of [JSON.parse(data)].flat()) if (frame?.cmd) window.__sent.push({ cmd: frame.cmd, args: frame.args });
        } catch {
          // Not a frame of ours.
        }
        return send.call(this, data);
      };
    });
    // The focused element, as a path from its tile's frame, when it is in tile B.
    const focusInB = (page) =>
      page.evaluate(() => {
        let node = document.activeElement;
        const frame = node?.closest?.('.float-tile');
        if (!frame || !frame.dataset.tile.endsWith('-t1')) return null;
        const steps = [];
        for (; node !== frame; node = node.parentElement) {
          steps.unshift(`${node.tagName.toLowerCase()}${[...node.classList].map((c) => `.${c}`).join('')}`);
        }
        return steps.join(' > ');
      });
    let round = 0;
    // A page on a board of its own: tile A on the home folder with "Public" selected and the focus in its list.
    const fresh = async () => {
      round += 1;
      const id = `stops${round}`;
      seedBoards(host, { [id]: folderBoard(id, '焦点', [home, other], Date.now()) }, id);
      let page = await mainPage(context, host);
      // The page before may still have been saving its board, and made it current again after the seed.
      for (let i = 0; i < 5 && !(await page.locator(`.float-tile[data-tile="${id}-t0"]`).count()); i += 1) {
        await page.close();
        seedBoards(host, {}, id);
        page = await mainPage(context, host);
      }
      const tileA = page.locator(`.float-tile[data-tile="${id}-t0"]`);
      const tileB = page.locator(`.float-tile[data-tile="${id}-t1"]`);
      await tileA.locator('.vrow', { hasText: 'Public' }).click();
      await tileB.locator('.vrow', { hasText: 'inner' }).waitFor();
      const from = await page.evaluate(() => window.__sent.length);
      const untouched = async (what) => {
        const sent = (await page.evaluate(() => window.__sent)).slice(from);
        assert.deepEqual(
          sent.filter((s) => s.cmd === 'open_path' || (s.cmd === 'list_dir' && s.args?.path === path.join(home, 'Public'))),
          [],
          `${what}: the active tile opened nothing`,
        );
        assert.equal(await tileA.locator('.vrow', { hasText: 'notes.txt' }).count(), 1, `${what}: tile A stays in its folder`);
      };
      return { page, tileA, tileB, untouched };
    };
    try {
      // Every Tab stop of tile B, as a keyboard user meets them going on from tile A's list.
      const stops = [];
      {
        const { page } = await fresh();
        for (let i = 0; i < 60; i += 1) {
          await page.keyboard.press('Tab');
          const at = await focusInB(page);
          if (at) stops.push(at);
          else if (stops.length) break;
        }
        await page.close();
      }
      assert.ok(stops.some((stop) => stop.endsWith('div.crumbs')), `the crumbs bar is among the stops: ${stops.join(' | ')}`);
      assert.ok(stops.some((stop) => stop.endsWith('div.pane-list')), `the list is among the stops: ${stops.join(' | ')}`);
      for (const [n, stop] of stops.entries()) {
        const { page, untouched } = await fresh();
        let at = null;
        for (let reached = 0, i = 0; reached <= n && i < 80; i += 1) {
          await page.keyboard.press('Tab');
          at = await focusInB(page);
          if (at) reached += 1;
        }
        assert.equal(at, stop, 'Tab reaches the stops in the same order');
        await page.keyboard.press('Enter');
        // A control may act on its own tile (the address edit makes tile B the active one): tile A only must not.
        await untouched(`Enter on ${stop}`);
        await page.close();
      }

      const { page, tileA, tileB, untouched } = await fresh();
      // With the board panel open: on its button Enter is the button's, which closes the panel; on the page
      // itself it is nobody's.
      const openPanel = async () => {
        await page.click('.top-actions .fav-btn');
        await page.waitForSelector('.fav-panel .fav-list', { timeout: 5000 });
      };
      await openPanel();
      await page.keyboard.press('Enter');
      await page.waitForSelector('.fav-panel', { state: 'hidden' });
      await untouched('Enter on the board button with the panel open');
      await openPanel();
      await page.click('.fav-panel .fav-title');
      assert.equal(await page.evaluate(() => document.activeElement === document.body), true);
      for (const name of ['Enter', 'Backspace', 'Delete']) await page.keyboard.press(name);
      await untouched('keys on the page with the panel open');
      assert.ok(existsSync(path.join(home, 'Public')), 'nothing was deleted');
      await page.click('.top-actions .fav-btn');
      await page.waitForSelector('.fav-panel', { state: 'hidden' });
      await page.keyboard.press('Enter');
      await eventually(async () => (await tileA.locator('.vrow', { hasText: 'notes.txt' }).count()) === 0, { timeout: 5000 });

      // A press on tile B's title bar keeps the focus where it was, in tile A's list; B's list takes it, and its
      // keys, from there.
      await tileA.locator('.pane-list').click();
      assert.equal(await tileA.locator('.pane-list').evaluate((node) => node === document.activeElement), true);
      await tileB.locator('.float-bar-title').click();
      await eventually(async () => (await tileB.locator('.pane.active').count()) === 1);
      assert.equal(await tileB.locator('.pane-list').evaluate((node) => node === document.activeElement), true);
      await page.keyboard.press('ArrowDown');
      await page.keyboard.press('Enter');
      await eventually(async () => (await tileB.locator('.crumb.current').textContent()) === 'inner', { timeout: 5000 });
      // So does a tile chosen by its digit.
      await page.keyboard.press('1');
      await eventually(async () => (await tileA.locator('.pane.active').count()) === 1);
      await page.keyboard.press('Backspace');
      await eventually(async () => (await tileA.locator('.vrow', { hasText: 'notes.txt' }).count()) === 1, { timeout: 5000 });
    } finally {
      await context.close();
    }
  });

  test('the settings dialog and About are reached from the top bar', async () => {
    const context = await chrome.browser.newContext();
    const page = await mainPage(context, host);
    try {
      await page.click('#settings-btn');
      await page.waitForSelector('.settings-box');
      await page.click('.settings-nav-item:has-text("关于")');
      await page.waitForSelector('.settings-about-name');
      assert.match(await page.locator('.settings-about-name').textContent(), /Kelo/);
      await page.keyboard.press('Escape');
      await page.waitForSelector('.settings-box', { state: 'detached' });
      // The preview switch.
      await page.click('#preview-toggle-btn');
      assert.match(await page.getAttribute('#preview-toggle-btn', 'class'), /\bon\b/);
      assert.equal(await page.evaluate(() => document.getElementById('app').classList.contains('preview-on')), true);
    } finally {
      await context.close();
    }
  });
});
