// The tile panes' drops and drags on a board of real panes against the real host: files dragged from one
// pane to another move (copy with Ctrl), onto a folder row go into that folder, never into themselves; files
// from other programs arrive through the bridge's native drag events; a drag to the window's edge goes to the
// scripted drag_out; a tab moves between tiles; fences gain items by drop (a desktop item by membership only,
// any other file by a move into the desktop folder) and lose them when they are dragged out.
// Screenshots of a drag between panes and of a fence tile with items, light and dark, go to /tmp/drops-shots.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { openFixturePage } from './support/fixturePage.mjs';
import { eventually, shareHostAndBrowser, tempHome } from './support/host.mjs';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const ENTRY = path.join(repo, 'tests/e2e/fixtures/paneDropsFixture.js');
const SHOTS = '/tmp/drops-shots';
const VIEWPORT = { width: 1280, height: 800 };

const logDir = tempHome('kelo-drops-log-');
const dragLog = path.join(logDir.root, 'drag-out.jsonl');

const rect = (x, y, w, h) => ({ x, y, w, h });
const folderTile = (id, paths) => ({ id, data: { kind: 'folder', tabs: { paths, active: 0 } }, title: null });
const fenceTile = (id, items, title = '收纳') => ({ id, data: { kind: 'fence', items }, title });

describe('pane drops and drags', () => {
  let host;
  let browser;
  let home;
  let desktop;
  const contexts = [];
  let page;
  shareHostAndBrowser(
    (h, c) => {
      host = h;
      browser = c.browser;
    },
    { extraEnv: { KELO_TEST_DRAG_EFFECT: 'move', KELO_TEST_DRAG_LOG: dragLog } },
  );

  async function open(colorScheme = 'light') {
    const opened = await openFixturePage(browser, host, {
      entry: ENTRY,
      label: `board-drops-${contexts.length}`,
      viewport: VIEWPORT,
      colorScheme,
    });
    contexts.push(opened.context);
    return opened.page;
  }

  before(async () => {
    home = host.home.env.HOME;
    mkdirSync(path.join(home, 'Desktop'), { recursive: true });
    mkdirSync(SHOTS, { recursive: true });
    page = await open();
    desktop = (await page.evaluate(() => window.fixture.desktopRoots))[0];
    assert.ok(desktop, 'the host names a desktop folder');
    mkdirSync(desktop, { recursive: true });
  });
  after(async () => {
    for (const context of contexts) await context.close();
    logDir.remove();
  });

  const fresh = (name, files = {}) => {
    const dir = path.join(home, name);
    rmSync(dir, { recursive: true, force: true });
    mkdirSync(dir, { recursive: true });
    for (const [file, content] of Object.entries(files)) {
      const target = path.join(dir, file);
      mkdirSync(content === null ? target : path.dirname(target), { recursive: true });
      if (content !== null) writeFileSync(target, content);
    }
    return dir;
  };

  const mount = (p, tiles, layout) =>
    p.evaluate(([t, l]) => window.fixture.mount({ id: 'drops', name: '拖放', tiles: t, layouts: { main: l }, updatedMs: 1 }), [tiles, layout]);
  const row = (p, tile, name) =>
    p.locator(`.pane[data-tile="${tile}"] .vrow`, { has: p.locator(`.file-name:text-is("${name}")`) });
  const centre = async (locator) => {
    // A reload may be drawing the rows again: wait until the row stands.
    await locator.waitFor();
    const b = await locator.boundingBox();
    return { x: b.x + b.width / 2, y: b.y + b.height / 2 };
  };
  const listPoint = async (p, tile) => {
    const list = p.locator(`.pane[data-tile="${tile}"] .pane-list`);
    await list.waitFor();
    const b = await list.boundingBox();
    return { x: b.x + b.width / 2, y: b.y + b.height - 30 };
  };
  const toastIs = (p, text) => eventually(async () => (await p.textContent('#toast-bar').catch(() => '')) === text, { timeout: 8000 });
  const names = (p, tile) => p.evaluate((t) => window.fixture.names(t), tile);
  const state = (p) =>
    p.evaluate(() => ({
      targets: [...document.querySelectorAll('.pane.drop-target')].map((n) => n.dataset.tile),
      into: [...document.querySelectorAll('.drop-into')].map((n) => n.dataset.path),
    }));

  // Presses at `from`, moves past the threshold and on to `to`, runs `during` there, then releases.
  async function drag(p, from, to, { ctrl = false, during } = {}) {
    await p.mouse.move(from.x, from.y);
    await p.mouse.down();
    await p.mouse.move(from.x + 12, from.y + 6, { steps: 2 });
    await p.mouse.move(to.x, to.y, { steps: 8 });
    if (ctrl) await p.keyboard.down('Control');
    await p.mouse.move(to.x + 1, to.y + 1);
    const seen = during ? await during() : undefined;
    await p.mouse.up();
    if (ctrl) await p.keyboard.up('Control');
    return seen;
  }

  const twoPanes = { ta: rect(10, 10, 600, 330), tb: rect(630, 10, 600, 330) };

  test('between panes: a plain drag moves, Ctrl copies, a folder row takes it, the own folder does not', async () => {
    const src = fresh('src', { 'a.txt': 'a', 'b.txt': 'b', 'c.txt': 'c', 'stay.txt': 's' });
    const dst = fresh('dst', { sub: null });
    await mount(page, [folderTile('ta', [src]), folderTile('tb', [dst])], twoPanes);

    const seen = await drag(page, await centre(row(page, 'ta', 'a.txt')), await listPoint(page, 'tb'), {
      during: async () => {
        await page.screenshot({ path: path.join(SHOTS, 'drag-between-panes.png') });
        return state(page);
      },
    });
    assert.deepEqual(seen, { targets: ['tb'], into: [] });
    await toastIs(page, '已加入移动队列');
    await eventually(() => existsSync(path.join(dst, 'a.txt')) && !existsSync(path.join(src, 'a.txt')));
    await eventually(async () => (await names(page, 'tb')).includes('a.txt'), { timeout: 4000 });
    assert.deepEqual(await state(page), { targets: [], into: [] }, 'the highlight ends with the drop');

    await drag(page, await centre(row(page, 'ta', 'b.txt')), await listPoint(page, 'tb'), { ctrl: true });
    await toastIs(page, '已加入复制队列');
    await eventually(() => existsSync(path.join(dst, 'b.txt')));
    assert.ok(existsSync(path.join(src, 'b.txt')), 'a copy leaves the source');

    const into = await drag(page, await centre(row(page, 'ta', 'c.txt')), await centre(row(page, 'tb', 'sub')), {
      during: () => state(page),
    });
    assert.deepEqual(into, { targets: [], into: [path.join(dst, 'sub')] });
    await eventually(() => existsSync(path.join(dst, 'sub', 'c.txt')));

    // Back into its own folder: no zone takes it, and nothing is queued.
    const own = await drag(page, await centre(row(page, 'ta', 'stay.txt')), await listPoint(page, 'ta'), {
      during: () => state(page),
    });
    assert.deepEqual(own, { targets: [], into: [] });
    await page.waitForTimeout(300);
    assert.deepEqual(readdir(src), ['b.txt', 'stay.txt']);
  });

  test('a press that becomes a drag is no half of a double click: the drop is all that follows it', async () => {
    const dir = fresh('double-drag', { 'b.txt': 'b', sub: null, 'sub2/keep.txt': 'k' });
    await mount(page, [folderTile('ta', [dir, home])], { ta: rect(10, 10, 600, 330) });
    const shown = () => page.evaluate(() => ({ path: window.fixture.surface.pane('ta').path, tabs: window.fixture.tabs('ta') }));
    const start = await shown();
    // The second press of a double click, as the system counts them: the browser takes its count from the
    // input it is given. `moved` is where the press goes before its release.
    const doublePress = async (name, moved) => {
      const at = await centre(row(page, 'ta', name));
      await page.mouse.move(at.x, at.y);
      await page.mouse.down();
      await page.mouse.up();
      await page.mouse.down({ clickCount: 2 });
      const to = await moved(at);
      await page.mouse.move(to.x, to.y, { steps: 8 });
      await page.mouse.up({ clickCount: 2 });
    };
    const cases = [
      ['onto the folder row "sub"', 'b.txt', () => centre(row(page, 'ta', 'sub')), 'moved'],
      ['12 px along its own folder row', 'sub', (at) => ({ x: at.x + 12, y: at.y }), 'stays'],
      ['20 px down from a folder row', 'sub2', (at) => ({ x: at.x, y: at.y + 20 }), 'stays'],
    ];
    for (const [what, name, moved, outcome] of cases) {
      await doublePress(name, moved);
      if (outcome === 'moved') await eventually(() => existsSync(path.join(dir, 'sub', 'b.txt')) && !existsSync(path.join(dir, 'b.txt')));
      assert.deepEqual(await shown(), start, `${what}: the tile stays in its folder`);
      assert.equal(await page.locator('.rename-input').count(), 0, `${what}: no rename field`);
    }
    // A tab chip dragged 12 px with the second press of a double click stays where it was, and open.
    const chip = await centre(page.locator('.pane[data-tile="ta"] .tab').first());
    await page.mouse.move(chip.x, chip.y);
    await page.mouse.down();
    await page.mouse.up();
    await page.mouse.down({ clickCount: 2 });
    await page.mouse.move(chip.x + 12, chip.y, { steps: 4 });
    await page.mouse.up({ clickCount: 2 });
    assert.deepEqual(await shown(), start, 'the tab dragged along itself stays open');
    // Unmoved, the same presses are a double click.
    const at = await centre(row(page, 'ta', 'sub'));
    await page.mouse.dblclick(at.x, at.y);
    await eventually(async () => (await shown()).path === path.join(dir, 'sub'));
  });

  test('This PC: every root row takes a dragged file as a drop into that folder; the home row moves it home', async () => {
    const src = fresh('to-roots', { 'home-bound.txt': 'h', 'probe.txt': 'p' });
    await mount(page, [folderTile('ta', [src]), folderTile('tb', [''])], twoPanes);
    await row(page, 'tb', '主目录').waitFor();
    const roots = await page.evaluate(() => window.__KELO_IPC__.invoke('roots'));
    assert.ok(roots.some((root) => root.name === '主目录' && root.path === home), JSON.stringify(roots));
    // Each row lights up as the destination under the pointer; released away from the rows, nothing moves.
    for (const root of roots) {
      const seen = await drag(page, await centre(row(page, 'ta', 'probe.txt')), await centre(row(page, 'tb', root.name)), {
        during: async () => {
          const over = await state(page);
          await page.mouse.move(twoPanes.ta.x + 40, 5, { steps: 3 });
          return over;
        },
      });
      assert.deepEqual(seen, { targets: [], into: [root.path] }, root.name);
    }
    assert.deepEqual(readdir(src), ['home-bound.txt', 'probe.txt']);

    await drag(page, await centre(row(page, 'ta', 'home-bound.txt')), await centre(row(page, 'tb', '主目录')));
    await toastIs(page, '已加入移动队列');
    await eventually(() => existsSync(path.join(home, 'home-bound.txt')) && !existsSync(path.join(src, 'home-bound.txt')));
  });

  test('a folder never goes into itself or below itself; the other dragged items still go', async () => {
    const src = fresh('self', { 'inner/deep/x.txt': 'x', 'd.txt': 'd' });
    const deep = path.join(src, 'inner', 'deep');
    await mount(page, [folderTile('ta', [src]), folderTile('tb', [deep])], twoPanes);

    // Onto its own row in its own pane, and into a folder below it: refused.
    const onItself = await drag(page, await centre(row(page, 'ta', 'inner')), await centre(row(page, 'ta', 'inner')), {
      during: () => state(page),
    });
    assert.deepEqual(onItself, { targets: [], into: [] });
    const below = await drag(page, await centre(row(page, 'ta', 'inner')), await listPoint(page, 'tb'), {
      during: () => state(page),
    });
    assert.deepEqual(below, { targets: [], into: [] });

    // With a file beside it, only the file goes.
    await row(page, 'ta', 'd.txt').click();
    await row(page, 'ta', 'inner').click({ modifiers: ['Control'] });
    await drag(page, await centre(row(page, 'ta', 'inner')), await listPoint(page, 'tb'));
    await toastIs(page, '已加入移动队列');
    await eventually(() => existsSync(path.join(deep, 'd.txt')));
    assert.ok(existsSync(path.join(src, 'inner', 'deep', 'x.txt')));
    assert.deepEqual(readdir(deep), ['d.txt', 'x.txt']);
  });

  test('files from other programs: copied, moved when they all lie on the desktop, folders open as tabs', async () => {
    const outside = fresh('outside', { 'ext.txt': 'e', 'f1/keep.txt': 'k', f2: null });
    const dst = fresh('dst2');
    writeFileSync(path.join(desktop, 'from-desktop.txt'), 'd');
    await mount(page, [folderTile('ta', [outside]), folderTile('tb', [dst])], twoPanes);
    // The page's native drag events, as the bridge reports files dragged in from another program.
    const label = `board-${await page.evaluate(() => new URLSearchParams(location.search).get('id'))}`;
    const send = (event, payload) =>
      page.evaluate(([e, p, l]) => window.__KELO_IPC__.invoke('test_emit', { event: e, payload: p, target: l }), [event, payload, label]);
    const at = await listPoint(page, 'tb');

    await send('window://drag-enter', { paths: [path.join(outside, 'ext.txt')], position: at });
    await eventually(async () => (await state(page)).targets.join() === 'tb');
    await send('window://drag-drop', { paths: [path.join(outside, 'ext.txt')], position: at });
    await toastIs(page, '已加入复制队列');
    await eventually(() => existsSync(path.join(dst, 'ext.txt')));
    assert.ok(existsSync(path.join(outside, 'ext.txt')));

    await send('window://drag-drop', { paths: [path.join(desktop, 'from-desktop.txt')], position: at });
    await toastIs(page, '已加入移动队列');
    await eventually(() => existsSync(path.join(dst, 'from-desktop.txt')) && !existsSync(path.join(desktop, 'from-desktop.txt')));

    // Two folders and a file on the tab strip at slot 1: two tabs at 1 and 2; files alone open nothing.
    const strip = await page.locator('.pane[data-tile="tb"] .tab-strip .tab').first().boundingBox();
    const slot1 = { x: strip.x + strip.width - 4, y: strip.y + strip.height / 2 };
    await send('window://drag-drop', {
      paths: [path.join(outside, 'f1'), path.join(outside, 'ext.txt'), path.join(outside, 'f2')],
      position: slot1,
    });
    await toastIs(page, '已在新标签页打开 2 个文件夹');
    assert.deepEqual(await page.evaluate(() => window.fixture.tabs('tb')), [dst, path.join(outside, 'f1'), path.join(outside, 'f2')]);
    await send('window://drag-drop', { paths: [path.join(outside, 'ext.txt')], position: slot1 });
    await toastIs(page, '只有文件夹能作为新标签页打开');
    assert.equal((await page.evaluate(() => window.fixture.tabs('tb'))).length, 3);
  });

  test('a drag to the window edge goes to drag_out, and a move reloads the pane; a tab moves to another tile', async () => {
    const src = fresh('out', { 'away.txt': 'a' });
    const other = fresh('other');
    await mount(page, [folderTile('ta', [src, other]), folderTile('tb', [home])], twoPanes);
    rmSync(dragLog, { force: true });
    // Appears only when the pane lists again.
    writeFileSync(path.join(src, 'late.txt'), 'l');

    const from = await centre(row(page, 'ta', 'away.txt'));
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    await page.mouse.move(from.x + 20, from.y, { steps: 3 });
    await page.mouse.move(VIEWPORT.width - 1, from.y, { steps: 6 });
    await page.mouse.up();
    await eventually(() => existsSync(dragLog));
    assert.deepEqual(JSON.parse(readFileSync(dragLog, 'utf8').trim()), { paths: [path.join(src, 'away.txt')], allowed: 7 });
    await eventually(async () => (await names(page, 'ta')).includes('late.txt'));

    // The second tab of the left tile, put down in the middle of the right tile, joins its strip.
    const chip = await centre(page.locator('.pane[data-tile="ta"] .tab').nth(1));
    const target = await centre(page.locator('.pane[data-tile="tb"] .pane-list'));
    await drag(page, chip, target);
    await eventually(async () => (await page.evaluate(() => window.fixture.tabs('ta'))).length === 1);
    assert.deepEqual(await page.evaluate(() => [window.fixture.tabs('ta'), window.fixture.tabs('tb')]), [[src], [home, other]]);
  });

  test('fences gain items by drop and lose them when dragged out; files from elsewhere move to the desktop first', async () => {
    const names3 = ['笔记.md', 'todo.txt', 'photo.png'];
    for (const name of names3) writeFileSync(path.join(desktop, name), 'x');
    const src = fresh('to-fence', { '报告.docx': 'r' });
    const layout = { td: rect(10, 10, 600, 330), ts: rect(630, 10, 600, 330), tf: rect(10, 360, 760, 330) };
    const tiles = [folderTile('td', [desktop]), folderTile('ts', [src]), fenceTile('tf', [])];
    await mount(page, tiles, layout);
    const fenceAt = async () => {
      const b = await page.locator('.pane[data-tile="tf"] .pane-list').boundingBox();
      return { x: b.x + b.width - 40, y: b.y + b.height - 40 };
    };

    // Desktop items: membership only, no transfer.
    await row(page, 'td', names3[0]).click();
    await row(page, 'td', names3[1]).click({ modifiers: ['Control'] });
    await row(page, 'td', names3[2]).click({ modifiers: ['Control'] });
    await drag(page, await centre(row(page, 'td', names3[0])), await fenceAt());
    await toastIs(page, '已加入桌面网格');
    const desktopItems = names3.map((n) => path.join(desktop, n)).sort();
    assert.deepEqual((await page.evaluate(() => window.fixture.items('tf'))).slice().sort(), desktopItems);
    for (const name of names3) assert.ok(existsSync(path.join(desktop, name)), 'no file moved');

    // A file from another folder is moved onto the desktop, then joins the fence with its way back.
    await drag(page, await centre(row(page, 'ts', '报告.docx')), await fenceAt());
    await toastIs(page, '已收纳到桌面网格');
    const moved = path.join(desktop, '报告.docx');
    assert.ok(existsSync(moved) && !existsSync(path.join(src, '报告.docx')));
    const data = await page.evaluate(() => window.fixture.fenceData('tf'));
    assert.equal(data.items.at(-1), moved);
    assert.deepEqual(data.origins, { [moved]: path.join(src, '报告.docx') });
    await eventually(async () => (await names(page, 'tf')).length === 4);
    await page.screenshot({ path: path.join(SHOTS, 'fence-light.png') });

    // Dragged out of the window, an item leaves the fence; no system drag, the file stays.
    rmSync(dragLog, { force: true });
    const cell = await centre(page.locator('.pane[data-tile="tf"] .vcell', { has: page.locator('.file-name:text-is("todo.txt")') }));
    await page.mouse.move(cell.x, cell.y);
    await page.mouse.down();
    await page.mouse.move(cell.x, cell.y + 20, { steps: 3 });
    await page.mouse.move(cell.x, VIEWPORT.height - 1, { steps: 6 });
    await page.mouse.up();
    await eventually(async () => !(await page.evaluate(() => window.fixture.items('tf'))).includes(path.join(desktop, 'todo.txt')));
    assert.ok(existsSync(path.join(desktop, 'todo.txt')));
    assert.equal(existsSync(dragLog), false);

    // Put down on the right half of the second cell, the first item goes between the second and the third
    // (not after the third); no file moves.
    const cellOf = (name) => page.locator('.pane[data-tile="tf"] .vcell', { has: page.locator(`.file-name:text-is("${name}")`) });
    const before = await page.evaluate(() => window.fixture.items('tf'));
    assert.equal(before.length, 3);
    const second = await cellOf(path.basename(before[1])).boundingBox();
    await drag(page, await centre(cellOf(path.basename(before[0]))), { x: second.x + second.width * 0.8, y: second.y + second.height / 2 });
    await eventually(async () => (await page.evaluate(() => window.fixture.items('tf')))[0] === before[1]);
    assert.deepEqual(await page.evaluate(() => window.fixture.items('tf')), [before[1], before[0], before[2]]);
    for (const item of before) assert.ok(existsSync(item));

    const dark = await open('dark');
    await mount(dark, tiles.map((t) => (t.id === 'tf' ? fenceTile('tf', [...desktopItems, moved]) : t)), layout);
    await eventually(async () => (await names(dark, 'tf')).length === 4);
    await dark.screenshot({ path: path.join(SHOTS, 'fence-dark.png') });
  });

  test('a name that differs only in case is another fence item: taken beside it, and taken away alone', async () => {
    for (const name of ['A.txt', 'a.txt']) writeFileSync(path.join(desktop, name), name);
    const upper = path.join(desktop, 'A.txt');
    const lower = path.join(desktop, 'a.txt');
    const layout = { td: rect(10, 10, 600, 330), tf1: rect(10, 360, 600, 330), tf2: rect(630, 360, 600, 330) };
    await mount(page, [folderTile('td', [desktop]), fenceTile('tf1', [upper]), fenceTile('tf2', [], '第二')], layout);
    const fenceAt = async (id) => {
      const b = await page.locator(`.pane[data-tile="${id}"] .pane-list`).boundingBox();
      return { x: b.x + b.width - 40, y: b.y + b.height - 40 };
    };
    const items = (id) => page.evaluate((t) => window.fixture.items(t), id);

    await row(page, 'td', 'a.txt').click();
    await drag(page, await centre(row(page, 'td', 'a.txt')), await fenceAt('tf1'));
    await toastIs(page, '已加入桌面网格');
    assert.deepEqual(await items('tf1'), [upper, lower]);

    await row(page, 'td', 'a.txt').click();
    await drag(page, await centre(row(page, 'td', 'a.txt')), await fenceAt('tf2'));
    await eventually(async () => JSON.stringify(await items('tf2')) === JSON.stringify([lower]));
    assert.deepEqual(await items('tf1'), [upper]);
    for (const name of ['A.txt', 'a.txt']) assert.equal(readFileSync(path.join(desktop, name), 'utf8'), name, 'no file moved');
  });
});

const readdir = (dir) => readdirSync(dir).sort();
