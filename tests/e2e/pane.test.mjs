// One tile pane on a test page of the real host, over a small folder tree in the host's own HOME:
// navigation and history, tabs, the four views, filter, grouping, the status line, the rename field, live
// refresh, This PC, and the keys it keeps from the browser. Screenshots of the views go to /tmp/pane-shots.
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, symlinkSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { openFixturePage } from './support/fixturePage.mjs';
import { DISGUISING_NAMES, drawnOrder } from './support/bidiOrder.mjs';
import { eventually, shareHostAndBrowser } from './support/host.mjs';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const ENTRY = path.join(repo, 'tests/e2e/fixtures/paneFixture.js');
const SHOTS = '/tmp/pane-shots';

// A 1 × 1 PNG, enough for a thumbnail request.
const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==',
  'base64',
);

function makeTree(root) {
  const file = (name, content = '') => writeFileSync(path.join(root, name), content);
  mkdirSync(path.join(root, 'docs/inner'), { recursive: true });
  mkdirSync(path.join(root, 'photos'));
  mkdirSync(path.join(root, 'empty'));
  file('docs/a.txt', 'a');
  file('photos/sunset.png', PNG);
  file('pixel.png', PNG);
  file('report.final.docx', 'x'.repeat(2048));
  file('.gitignore', 'node_modules\n');
  file('notes.md', '# notes');
  file('data.csv', '1,2,3\n');
  file('archive.zip', 'PK');
  file('song.mp3', 'x'.repeat(3 * 1024 * 1024));
  file('script.js', 'console.log(1)');
  file('README');
  file('报告 2024 年度总结.pdf', 'pdf');
  file('a-very-long-file-name-that-goes-on-and-on-beyond-any-column-width-you-would-expect.txt', 'long');
  symlinkSync(path.join(root, 'docs'), path.join(root, 'link-to-docs'));
}

describe('tile pane', () => {
  let host;
  let browser;
  let tree;
  let home;
  shareHostAndBrowser((h, c) => {
    host = h;
    browser = c.browser;
  });
  before(() => {
    home = host.home.env.HOME;
    tree = path.join(home, 'tree');
    mkdirSync(tree, { recursive: true });
    makeTree(tree);
    mkdirSync(SHOTS, { recursive: true });
  });

  const pages = [];
  after(async () => {
    for (const context of pages) await context.close();
  });

  async function open({ colorScheme = 'light', viewport = { width: 900, height: 620 } } = {}) {
    const { context, page } = await openFixturePage(browser, host, { entry: ENTRY, viewport, colorScheme });
    pages.push(context);
    return page;
  }

  const mount = (page, options) => page.evaluate((o) => window.__mountPane(o), options);
  const rowNames = (page) =>
    page.$$eval('.pane .vrow .file-name, .pane .vrow .rename-input', (nodes) =>
      nodes.map((n) => n.textContent || n.value),
    );
  const crumbs = (page) => page.$$eval('.pane .crumb', (nodes) => nodes.map((n) => n.textContent));
  const status = (page) => page.textContent('.pane-status');
  const panePath = (page) => page.evaluate(() => window.__pane.path);
  const row = (page, name) => page.locator('.pane .vrow', { has: page.locator(`.file-name:text-is("${name}")`) });
  const settled = (page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0))));

  describe('on one page', () => {
    let page;
    before(async () => {
      page = await open();
    });

    test('lists folders first, then files by name, and counts everything in the status line', async () => {
      await mount(page, { path: tree });
      const names = await rowNames(page);
      assert.deepEqual(names.slice(0, 4), ['docs', 'empty', 'link-to-docs', 'photos']);
      const collator = new Intl.Collator('zh');
      const files = names.slice(4);
      assert.deepEqual(files, files.slice().sort((a, b) => collator.compare(a.toLowerCase(), b.toLowerCase())));
      assert.ok(!names.includes('.gitignore'), 'hidden entries stay hidden by default');
      assert.equal(await status(page), `${names.length} 项`);
      assert.deepEqual(await crumbs(page), ['此电脑', '/', ...path.relative('/', tree).split('/')]);
      assert.equal(await page.textContent('.pane .tab.active .tab-label'), 'tree');
      assert.equal(await row(page, 'link-to-docs').locator('.symlink-badge').textContent(), '↗');
      assert.equal(await row(page, 'link-to-docs').getAttribute('title'), 'link-to-docs（快捷方式）');
      assert.equal(await row(page, 'song.mp3').locator('.cell-size').textContent(), '3.0 MB');
      assert.match(await row(page, 'notes.md').locator('.cell-mod').textContent(), /^\d{4}-\d\d-\d\d \d\d:\d\d$/);
      assert.ok(await row(page, 'script.js').locator('.file-name.kind-color-code').count());
      await row(page, 'pixel.png').locator('img.file-ic.thumb').waitFor();
      assert.match(await row(page, 'pixel.png').locator('img.file-ic.thumb').getAttribute('src'), /\.png/);
    });

    test('a name holding bidirectional controls is drawn in the order it is written, in every view', async () => {
      const folder = path.join(home, 'bidi-names');
      mkdirSync(folder, { recursive: true });
      for (const name of DISGUISING_NAMES) writeFileSync(path.join(folder, name), 'x');
      await mount(page, { path: folder });
      for (const view of ['details', 'large', 'small', 'list']) {
        await page.evaluate((v) => window.__pane.setViewMode(v), view);
        await settled(page);
        const drawn = await drawnOrder(page, '.pane .vrow .file-name');
        assert.deepEqual(drawn.map((d) => d.text).sort(), DISGUISING_NAMES.slice().sort(), view);
        for (const name of drawn) {
          assert.ok(name.drawn > 0 && name.inOrder, `${view}: ${JSON.stringify(name.text)} drawn out of order`);
        }
      }
      await page.evaluate(() => window.__pane.setViewMode('details'));
    });

    test('navigation: into a folder, back, forward, up, crumbs; the browser never acts on those keys', async () => {
      await mount(page, { path: tree });
      await row(page, 'docs').dblclick();
      await eventually(async () => (await panePath(page)) === path.join(tree, 'docs'));
      assert.deepEqual(await rowNames(page), ['inner', 'a.txt']);
      assert.equal(await page.evaluate(() => window.__paneLog.watch.at(-1)), path.join(tree, 'docs'));

      await page.locator('.pane-list').focus();
      const defaultPrevented = await page.evaluate(() => {
        const ev = new KeyboardEvent('keydown', { key: 'ArrowLeft', altKey: true, bubbles: true, cancelable: true });
        window.dispatchEvent(ev);
        return ev.defaultPrevented;
      });
      assert.equal(defaultPrevented, true);
      await eventually(async () => (await panePath(page)) === tree);
      await page.keyboard.press('Alt+ArrowRight');
      await eventually(async () => (await panePath(page)) === path.join(tree, 'docs'));
      assert.equal(await page.evaluate(() => window.__pane.tabs[0].history.length), 2, 'back and forward add nothing');
      await page.keyboard.press('Backspace');
      await eventually(async () => (await panePath(page)) === tree);

      await page.locator('.pane .crumb[data-path="/"]').click();
      await eventually(async () => (await panePath(page)) === '/');

      for (const key of ['F5', 'Backspace']) {
        const prevented = await page.evaluate((k) => {
          const ev = new KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true });
          window.dispatchEvent(ev);
          return ev.defaultPrevented;
        }, key);
        assert.equal(prevented, true, key);
      }
    });

    test('a missing folder shows its error in the list and the status line; an empty one says so', async () => {
      await mount(page, { path: path.join(tree, 'nope') });
      const hint = await page.textContent('.pane .list-hint.error');
      assert.ok(hint.length > 0);
      assert.equal(await status(page), hint);
      await mount(page, { path: path.join(tree, 'empty') });
      assert.equal(await page.textContent('.pane .list-hint'), '空文件夹');
      assert.equal(await status(page), '0 项');
    });

    test('tabs: new, switch with Ctrl+Tab and back with Ctrl+Shift+Tab, close; each keeps its own folder', async () => {
      await mount(page, { path: tree });
      await page.locator('.pane-list').focus();
      await page.keyboard.press('Control+t');
      await eventually(async () => (await page.locator('.pane .tab').count()) === 2);
      await row(page, 'photos').dblclick();
      await eventually(async () => (await panePath(page)) === path.join(tree, 'photos'));
      assert.deepEqual(
        await page.$$eval('.pane .tab .tab-label', (n) => n.map((x) => x.textContent)),
        ['tree', 'photos'],
      );
      await page.locator('.pane-list').focus();
      await page.keyboard.press('Control+Tab');
      await eventually(async () => (await panePath(page)) === tree);
      // A third tab: Ctrl+Shift+Tab goes back one tab at a time, from the first to the last.
      await page.keyboard.press('Control+t');
      await eventually(async () => (await page.locator('.pane .tab').count()) === 3);
      const active = () => page.evaluate(() => window.__pane.tabsState.active);
      for (const expected of [1, 0, 2]) {
        await page.keyboard.press('Control+Shift+Tab');
        await eventually(async () => (await active()) === expected);
      }
      await page.keyboard.press('Control+w');
      await eventually(async () => (await page.locator('.pane .tab').count()) === 2);
      await page.locator('.pane .tab').nth(1).click();
      await eventually(async () => (await panePath(page)) === path.join(tree, 'photos'));
      await page.locator('.pane .tab').nth(0).locator('.tab-close').click();
      await eventually(async () => (await page.locator('.pane .tab').count()) === 1);
      assert.equal(await panePath(page), path.join(tree, 'photos'));
      assert.deepEqual(await page.evaluate(() => window.__pane.tabsState), { paths: [path.join(tree, 'photos')], active: 0 });
      assert.equal(await page.locator('.pane .tab .tab-close').count(), 1);
      await page.keyboard.press('Control+w');
      assert.equal(await page.locator('.pane .tab').count(), 1, 'the last tab stays');
    });

    test('filter: matches names, keeps the count of everything, says when nothing matches', async () => {
      await mount(page, { path: tree });
      const total = (await rowNames(page)).length;
      await page.fill('.pane .filter-input', 'REP');
      assert.deepEqual(await rowNames(page), ['report.final.docx']);
      assert.equal(await status(page), `${total} 项`);
      await page.fill('.pane .filter-input', 'zzz');
      assert.equal(await page.textContent('.pane .list-hint'), '没有匹配的项目');
      await page.fill('.pane .filter-input', '');
      assert.equal((await rowNames(page)).length, total);
    });

    test('grouping by type and by size draws labelled group rows', async () => {
      await mount(page, { path: tree });
      await page.evaluate(() => window.__pane.setGroup('type'));
      const labels = await page.$$eval('.pane .group-row .group-label', (n) => n.map((x) => x.textContent));
      assert.equal(labels[0], '文件夹');
      assert.equal(labels.at(-1), '无扩展名文件');
      assert.ok(labels.indexOf('CSV 文件') < labels.indexOf('PDF 文件'));
      await page.evaluate(() => window.__pane.setGroup('size'));
      const sizes = await page.$$eval('.pane .group-row .group-label', (n) => n.map((x) => x.textContent));
      assert.deepEqual(sizes.slice(0, 2), ['文件夹', '空 (0 KB)']);
      assert.ok(sizes.includes('大 (1–16 MB)'));
      // A press on a group header clears the selection.
      await row(page, 'notes.md').click();
      await page.locator('.pane .group-row').first().dispatchEvent('mousedown', { button: 0 });
      assert.equal(await page.locator('.pane .vrow.selected').count(), 0);
      const remembered = await page.evaluate((p) => JSON.parse(localStorage.getItem('kelo.settings')).folderViews[p], tree);
      assert.equal(remembered.groupKey, 'size', 'the folder remembers its grouping');
    });

    test('selection: click, Ctrl, Shift over the drawn entries only, arrows, and the status line', async () => {
      await mount(page, { path: tree });
      await row(page, 'archive.zip').click();
      await row(page, 'notes.md').click({ modifiers: ['Shift'] });
      const selected = () => page.$$eval('.pane .vrow.selected .file-name', (n) => n.map((x) => x.textContent));
      const between = await selected();
      assert.equal(between[0], 'archive.zip');
      assert.equal(between.at(-1), 'notes.md');
      assert.equal(await status(page), `${(await rowNames(page)).length} 项 · 已选 ${between.length} 项`);

      await row(page, 'data.csv').click();
      await page.fill('.pane .filter-input', '.');
      await row(page, 'song.mp3').click({ modifiers: ['Shift'] });
      const filtered = await selected();
      assert.ok(!filtered.includes('docs') && filtered.includes('report.final.docx'));
      await page.fill('.pane .filter-input', '');

      await row(page, 'data.csv').click();
      await page.locator('.pane-list').focus();
      await page.keyboard.press('ArrowDown');
      assert.deepEqual(await selected(), ['notes.md']);
      await page.keyboard.press('Control+a');
      assert.equal((await selected()).length, (await rowNames(page)).length);
      await row(page, 'data.csv').click({ modifiers: ['Control'] });
      assert.ok(!(await selected()).includes('data.csv'));
    });

    test('the rename field selects the name without its extension and survives a redraw', async () => {
      await mount(page, { path: tree, showHidden: true });
      await row(page, 'report.final.docx').click();
      await page.locator('.pane-list').focus();
      await page.keyboard.press('F2');
      const input = page.locator('.pane .rename-input');
      await input.waitFor();
      await eventually(() => page.evaluate(() => document.activeElement?.classList.contains('rename-input')));
      const selectedText = () =>
        page.evaluate(() => {
          const el = document.activeElement;
          return el.value.slice(el.selectionStart, el.selectionEnd);
        });
      assert.equal(await selectedText(), 'report.final');

      await page.keyboard.type('draft');
      await page.evaluate(() => window.__pane.renderRows());
      await page.evaluate(() => window.__pane.reload());
      assert.equal(await input.inputValue(), 'draft.docx', 'a redraw keeps the field and its text');
      assert.equal(await page.evaluate(() => document.activeElement?.classList.contains('rename-input')), true);
      assert.deepEqual(await page.evaluate(() => window.__paneLog.actions.filter((a) => a[0] === 'commitRename')), []);

      await page.keyboard.press('Enter');
      assert.equal(await input.count(), 0);
      assert.deepEqual(
        await page.evaluate(() => window.__paneLog.actions.filter((a) => a[0] === 'commitRename')),
        [['commitRename', path.join(tree, 'report.final.docx'), 'draft.docx']],
      );

      await row(page, '.gitignore').click();
      await page.keyboard.press('F2');
      await eventually(() => page.evaluate(() => document.activeElement?.classList.contains('rename-input')));
      assert.equal(await selectedText(), '.gitignore');
      await page.keyboard.press('Escape');
      assert.equal(await input.count(), 0);
    });

    test('slow click: a second click on the selected name renames, a first click or a double click never', async () => {
      await mount(page, { path: tree });
      const wait = (await page.evaluate(() => window.__pane.constructor.doubleClickMs)) + 150;
      await row(page, 'notes.md').locator('.file-name').click();
      await page.waitForTimeout(wait);
      assert.equal(await page.locator('.pane .rename-input').count(), 0, 'selecting an entry is not a rename');
      await row(page, 'notes.md').locator('.cell-size').click();
      await page.waitForTimeout(wait);
      assert.equal(await page.locator('.pane .rename-input').count(), 0, 'the size cell is not the label');
      await row(page, 'notes.md').locator('.file-name').click();
      await page.waitForTimeout(wait);
      assert.equal(await page.locator('.pane .rename-input').count(), 1);
      await page.keyboard.press('Escape');
    });

    test('This PC lists the home folder and the root', async () => {
      await mount(page, { path: '' });
      const entries = await page.$$eval('.pane .vrow', (rows) =>
        rows.map((r) => [r.dataset.path, r.querySelector('.file-ic').className]),
      );
      const paths = entries.map(([p]) => p);
      assert.ok(paths.includes(home), `home in ${paths}`);
      assert.ok(paths.includes('/'));
      assert.match(entries.find(([p]) => p === home)[1], /kind-home/);
      assert.match(entries.find(([p]) => p === '/')[1], /kind-drive/);
      assert.deepEqual(await crumbs(page), ['此电脑']);
      assert.equal(await page.textContent('.pane .tab-label'), '此电脑');
      await page.locator('.pane .vrow[data-path="/"]').dblclick();
      await eventually(async () => (await panePath(page)) === '/');
      await page.keyboard.press('Backspace');
      await eventually(async () => (await panePath(page)) === '');
    });

    test('the address line: typed path opens, Escape leaves it, an error keeps the text selected', async () => {
      await mount(page, { path: tree });
      await page.locator('.pane-list').focus();
      await page.keyboard.press('Control+l');
      const input = page.locator('.pane .path-input');
      await eventually(() => input.evaluate((el) => document.activeElement === el));
      assert.equal(await input.inputValue(), tree);
      await input.fill(path.join(tree, 'docs'));
      await page.keyboard.press('Enter');
      await eventually(async () => (await panePath(page)) === path.join(tree, 'docs'));
      assert.equal(await page.locator('.pane.path-editing').count(), 0);

      await page.locator('.pane-list').focus();
      await page.keyboard.press('Control+l');
      await eventually(() => input.evaluate((el) => document.activeElement === el));
      await input.fill('/definitely/not/here');
      await page.keyboard.press('Enter');
      await page.locator('#toast-bar.show.error').waitFor();
      assert.equal(await panePath(page), path.join(tree, 'docs'));
      assert.equal(await input.evaluate((el) => el.value.slice(el.selectionStart, el.selectionEnd)), '/definitely/not/here');
      await page.keyboard.press('Escape');
      assert.equal(await page.locator('.pane.path-editing').count(), 0);
    });

    test('live refresh: a file made outside appears, and a typed address survives it', async () => {
      await mount(page, { path: tree });
      await page.locator('.pane-list').focus();
      await page.keyboard.press('Control+l');
      const input = page.locator('.pane .path-input');
      await eventually(() => input.evaluate((el) => document.activeElement === el));
      await page.keyboard.type('/tm');
      writeFileSync(path.join(tree, 'fresh-from-outside.txt'), 'new');
      await eventually(async () => (await rowNames(page)).includes('fresh-from-outside.txt'), { timeout: 4000 });
      assert.equal(await input.inputValue(), '/tm');
      assert.equal(await page.locator('.pane.path-editing').count(), 1);
      await page.keyboard.press('Escape');
    });
  });

  test('scrolling keeps the rows that stay in view and draws the ones coming in, marks and rename field included', async () => {
    const many = path.join(home, 'many-rows');
    mkdirSync(many, { recursive: true });
    const names = Array.from({ length: 400 }, (_, i) => `n-${String(i).padStart(3, '0')}.txt`);
    for (const name of names) writeFileSync(path.join(many, name), '');
    const page = await open({ viewport: { width: 900, height: 620 } });
    await mount(page, { path: many });
    await row(page, 'n-002.txt').click();

    // Each drawn row is marked; after a scroll, the marks tell which elements were kept.
    const scrollTo = async (top) => {
      await page.evaluate(async (t) => {
        for (const node of document.querySelectorAll('.pane .vrow')) node.kept = true;
        document.querySelector('.pane .pane-list').scrollTop = t;
        await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 40)));
      }, top);
      return page.evaluate(() => {
        const list = document.querySelector('.pane .pane-list');
        const rows = [...document.querySelectorAll('.pane .vrow')].map((node) => ({
          name: node.querySelector('.file-name')?.textContent ?? node.querySelector('.rename-input')?.value,
          top: node.offsetTop,
          left: node.offsetLeft,
          kept: node.kept === true,
          selected: node.classList.contains('selected'),
        }));
        return { rows, top: list.scrollTop, height: list.clientHeight };
      });
    };
    const inView = (drawn) => drawn.rows.filter((r) => r.top + 26 > drawn.top && r.top < drawn.top + drawn.height);

    for (const view of ['details', 'small']) {
      await page.evaluate((v) => window.__pane.setViewMode(v), view);
      await scrollTo(0);
      let drawn = await scrollTo(26 * 3);
      assert.ok(inView(drawn).every((r) => r.kept), `${view}: a small scroll keeps every row in view`);
      // Halfway down the list, then a step longer than the drawn margin.
      const middle = await page.evaluate(() => {
        const list = document.querySelector('.pane .pane-list');
        return Math.floor((list.scrollHeight - list.clientHeight) / 2);
      });
      drawn = await scrollTo(middle);
      const before = new Set(drawn.rows.map((r) => r.name));
      drawn = await scrollTo(middle + 26 * 12);
      const seen = inView(drawn);
      assert.equal(new Set(drawn.rows.map((r) => r.name)).size, drawn.rows.length, `${view}: no row is drawn twice`);
      assert.ok(seen.some((r) => !before.has(r.name)), `${view}: rows come into view`);
      for (const r of drawn.rows) assert.equal(r.kept, before.has(r.name), `${view}: ${r.name} kept exactly when it was drawn already`);
      if (view === 'details') {
        // The rows in view are consecutive and each stands at its own place.
        const first = Math.floor(drawn.top / 26);
        const last = Math.ceil((drawn.top + drawn.height) / 26);
        assert.deepEqual(seen.map((r) => r.name).sort(), names.slice(first, last));
        for (const r of seen) assert.equal(r.top, names.indexOf(r.name) * 26);
      }
      drawn = await scrollTo(0);
      assert.deepEqual(
        drawn.rows.filter((r) => r.selected).map((r) => r.name),
        ['n-002.txt'],
        `${view}: the selection is marked again when its row comes back`,
      );
    }

    // The rename field leaves with its row and comes back with it, text, caret and focus kept.
    await page.evaluate(() => window.__pane.setViewMode('details'));
    await row(page, 'n-002.txt').click();
    await page.locator('.pane-list').focus();
    await page.keyboard.press('F2');
    const input = page.locator('.pane .rename-input');
    await input.waitFor();
    await page.keyboard.type('renamed');
    await scrollTo(26 * 200);
    assert.equal(await input.count(), 0);
    await scrollTo(0);
    assert.equal(await input.inputValue(), 'renamed.txt');
    await eventually(() => page.evaluate(() => document.activeElement?.classList.contains('rename-input')));
    await page.keyboard.press('Escape');
    assert.deepEqual(await page.evaluate(() => window.__paneLog.actions.filter((a) => a[0] === 'commitRename')), []);
  });

  test('the four views, light and dark', async () => {
    for (const colorScheme of ['light', 'dark']) {
      const page = await open({ colorScheme });
      await mount(page, { path: tree, showHidden: true });
      await row(page, 'report.final.docx').click();
      for (const view of ['details', 'large', 'small', 'list']) {
        await page.evaluate((v) => window.__pane.setViewMode(v), view);
        await settled(page);
        assert.equal(await page.locator(`.pane.view-${view}`).count(), 1);
        if (view !== 'details') {
          assert.ok((await page.locator(`.pane .vcell.vcell-${view}`).count()) > 5);
          assert.equal(await page.isVisible('.pane .col-header'), false);
        }
        assert.equal(await page.getAttribute('.pane .view-btn', 'title'), `显示方式：${{ details: '详细信息', large: '大图标', small: '小图标', list: '列表' }[view]}`);
        await page.screenshot({ path: path.join(SHOTS, `${view}-${colorScheme}.png`) });
      }
      await page.evaluate(() => window.__pane.setViewMode('details'));
      await page.evaluate(() => window.__pane.setGroup('type'));
      await settled(page);
      await page.screenshot({ path: path.join(SHOTS, `grouped-${colorScheme}.png`) });
      await page.evaluate(() => window.__pane.setViewMode('large'));
      await settled(page);
      await page.screenshot({ path: path.join(SHOTS, `grouped-large-${colorScheme}.png`) });
      await mount(page, { path: path.join(tree, 'empty') });
      await page.screenshot({ path: path.join(SHOTS, `empty-${colorScheme}.png`) });
    }
  });
});
