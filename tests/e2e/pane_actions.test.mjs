// A tile pane's file actions on a test page of the real host: rename with its refusals, new items, copy, cut
// and paste through the transfer queue with undo and redo, paste into itself, trash and permanent delete,
// the delete-failure dialog over files the host cannot remove, This PC, and the shell's background menu
// through the scripted presenter. Screenshots of the menus and the dialog go to /tmp/actions-shots.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { openFixturePage } from './support/fixturePage.mjs';
import { eventually, immutableFilesAllowed, shareHostAndBrowser } from './support/host.mjs';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const ENTRY = path.join(repo, 'tests/e2e/fixtures/paneActionsFixture.js');
const SHOTS = '/tmp/actions-shots';

const rowNames = (page) => page.$$eval('.pane .vrow .file-name', (nodes) => nodes.map((n) => n.textContent));
const row = (page, name) => page.locator('.pane .vrow', { has: page.locator(`.file-name:text-is("${name}")`) });
const toast = (page) => page.textContent('#toast-bar');
const toastIs = (page, text) => eventually(async () => (await toast(page)) === text, { timeout: 8000 });
const mount = (page, options) => page.evaluate((o) => window.__mountPane(o), options);
const menuLabels = (page) =>
  page.$$eval('.ctx-menu:not(.ctx-submenu) > .ctx-item, .ctx-menu:not(.ctx-submenu) > .ctx-sep', (nodes) =>
    nodes.map((n) => (n.classList.contains('ctx-sep') ? '-' : `${n.textContent.replace('›', '')}${n.classList.contains('disabled') ? ' [off]' : ''}`)),
  );

// Each page has a window label of its own: a second page under one label would end the first one's link.
async function open(browser, host, pages, colorScheme = 'light') {
  const { context, page } = await openFixturePage(browser, host, {
    entry: ENTRY,
    label: `board-actions-${pages.length}`,
    viewport: { width: 900, height: 620 },
    colorScheme,
  });
  pages.push(context);
  return page;
}

async function selectOnly(page, name) {
  await row(page, name).click();
  await page.locator('.pane-list').focus();
}

async function rename(page, name, text) {
  await selectOnly(page, name);
  await page.keyboard.press('F2');
  const input = page.locator('.pane .rename-input');
  await input.waitFor();
  await input.fill(text);
  await page.keyboard.press('Enter');
}

function canRun(command, args) {
  try {
    execFileSync(command, args, { stdio: 'ignore' });
    return true;
  } catch {
    return false;
  }
}

describe('pane file actions', () => {
  let host;
  let browser;
  let home;
  shareHostAndBrowser((h, c) => {
    host = h;
    browser = c.browser;
  });
  const pages = [];
  let page;
  before(async () => {
    home = host.home.env.HOME;
    mkdirSync(SHOTS, { recursive: true });
    page = await open(browser, host, pages);
  });
  after(async () => {
    for (const context of pages) await context.close();
  });

  const fresh = (name, files = {}) => {
    const dir = path.join(home, name);
    rmSync(dir, { recursive: true, force: true });
    mkdirSync(dir, { recursive: true });
    for (const [file, content] of Object.entries(files)) {
      mkdirSync(path.dirname(path.join(dir, file)), { recursive: true });
      if (content !== null) writeFileSync(path.join(dir, file), content);
    }
    return dir;
  };

  test('rename: refusals send nothing; a rename undoes and redoes', async () => {
    const dir = fresh('rename', { 'a.txt': 'a', 'other.txt': 'o' });
    await mount(page, { path: dir });

    for (const text of ['x/y.txt', '..', '.']) {
      await rename(page, 'a.txt', text);
      await toastIs(page, '名称不能包含“/”，也不能是“.”或“..”');
    }
    await rename(page, 'a.txt', '   ');
    await rename(page, 'a.txt', 'a.txt');
    assert.deepEqual(await page.evaluate(() => window.__actionsLog.calls.filter((c) => c === 'renamePath')), []);
    assert.ok(existsSync(path.join(dir, 'a.txt')));

    await rename(page, 'a.txt', 'b.txt');
    await eventually(async () => (await rowNames(page)).includes('b.txt'));
    assert.ok(existsSync(path.join(dir, 'b.txt')) && !existsSync(path.join(dir, 'a.txt')));
    assert.deepEqual(await page.evaluate(() => [...window.__pane.selection]), [path.join(dir, 'b.txt')]);

    await page.keyboard.press('Control+z');
    await toastIs(page, '已撤销：重命名 "b.txt"');
    await eventually(async () => (await rowNames(page)).includes('a.txt'));
    await page.keyboard.press('Control+y');
    await toastIs(page, '已重做：重命名 "b.txt"');
    await eventually(async () => (await rowNames(page)).includes('b.txt'));
    assert.equal(await page.evaluate(() => window.__undo.topLabel()), '重命名 "b.txt"');

    await rename(page, 'b.txt', 'other.txt');
    await eventually(async () => (await toast(page)).length > 0 && (await toast(page)) !== '已重做：重命名 "b.txt"');
    assert.ok(existsSync(path.join(dir, 'b.txt')), 'a taken name fails and changes nothing');
  });

  test('new folder and file take free names and open the rename field; the menus show the undo label', async () => {
    const dir = fresh('create', { '新建文件夹/keep': 'k' });
    await mount(page, { path: dir });
    await page.locator('.pane-list').focus();
    await page.keyboard.press('Control+Shift+N');
    const input = page.locator('.pane .rename-input');
    await input.waitFor();
    assert.equal(await input.inputValue(), '新建文件夹 (1)');
    await page.keyboard.press('Escape');
    assert.ok(existsSync(path.join(dir, '新建文件夹 (1)')));

    const list = page.locator('.pane-list');
    const box = await list.boundingBox();
    await page.mouse.click(box.x + box.width / 2, box.y + box.height - 40, { button: 'right' });
    await page.locator('.ctx-menu').waitFor();
    assert.deepEqual(await menuLabels(page), [
      '新建文件夹',
      '新建文件',
      '-',
      '撤销 新建文件夹 "新建文件夹 (1)" (Ctrl+Z)',
      '重做 (Ctrl+Y) [off]',
      '-',
      '查看',
      '排序方式',
      '分组依据',
      '-',
      '刷新 (F5)',
      '粘贴 (Ctrl+V) [off]',
      '在终端中打开',
    ]);
    await page.locator('.ctx-item', { hasText: '排序方式' }).hover();
    await page.locator('.ctx-submenu').waitFor();
    await page.screenshot({ path: path.join(SHOTS, 'background-menu-light.png') });
    await page.locator('.ctx-item', { hasText: '新建文件' }).first().hover();
    await page.locator('.ctx-menu > .ctx-item', { hasText: /^新建文件$/ }).click();
    await input.waitFor();
    assert.equal(await input.inputValue(), '新建文本.txt');
    await page.keyboard.press('Escape');
    assert.ok(existsSync(path.join(dir, '新建文本.txt')));

    await page.locator('.pane-list').focus();
    await page.keyboard.press('Control+z');
    await toastIs(page, '已撤销：新建文件 "新建文本.txt"');
    await eventually(() => !existsSync(path.join(dir, '新建文本.txt')));
  });

  test('copy and cut go through the queue: undo, redo, the clipboard record and the status line', async () => {
    const dir = fresh('clip', { 'src/one.txt': '1', 'src/two.txt': '2', 'dest/.keep': '' });
    const src = path.join(dir, 'src');
    const dest = path.join(dir, 'dest');
    await mount(page, { path: src });
    await selectOnly(page, 'one.txt');
    await page.keyboard.press('Control+a');
    await page.keyboard.press('Control+c');
    assert.match(await page.textContent('.pane-status'), / · 剪贴板\(复制\)$/);
    await mount(page, { path: dest });
    await page.locator('.pane-list').focus();
    await page.keyboard.press('Control+v');
    await toastIs(page, '已加入复制队列');
    await eventually(async () => (await page.evaluate(() => window.__undo.topLabel())) === '复制 "one.txt" 等 2 项');
    await eventually(async () => (await rowNames(page)).join() === 'one.txt,two.txt');

    await page.keyboard.press('Control+z');
    await toastIs(page, '已撤销：复制 "one.txt" 等 2 项');
    await eventually(() => readdirSync(dest).filter((n) => n !== '.keep').length === 0);
    await page.keyboard.press('Control+y');
    await toastIs(page, '已重做：复制 "one.txt" 等 2 项');
    assert.deepEqual(readdirSync(dest).sort(), ['.keep', 'one.txt', 'two.txt']);

    await mount(page, { path: src });
    await selectOnly(page, 'one.txt');
    await page.keyboard.press('Control+x');
    assert.match(await page.textContent('.pane-status'), / · 剪贴板\(剪切\)$/);
    await page.keyboard.press('Control+v');
    await page.waitForTimeout(300);
    assert.ok(existsSync(path.join(src, 'one.txt')), 'a cut pasted where it already is stays put');
    assert.ok(!existsSync(path.join(src, 'one (1).txt')));

    await mount(page, { path: dest });
    await page.locator('.pane-list').focus();
    await page.keyboard.press('Control+v');
    await toastIs(page, '已加入移动队列');
    await eventually(async () => (await page.evaluate(() => window.__undo.topLabel())) === '移动 "one (1).txt"');
    assert.ok(!existsSync(path.join(src, 'one.txt')));
    assert.equal(await page.evaluate(() => window.__store.clipboard), null);
    assert.doesNotMatch(await page.textContent('.pane-status'), /剪贴板/);

    await page.keyboard.press('Control+z');
    await toastIs(page, '已撤销：移动 "one (1).txt"');
    await eventually(() => existsSync(path.join(src, 'one (1).txt')) && !existsSync(path.join(dest, 'one (1).txt')));
  });

  test('an undo or a redo selects what it left in the shown folder, so Delete and F2 act on it', async () => {
    const dir = fresh('restore', { 'a.txt': 'a', 'b.txt': 'b', 'other/.keep': '' });
    const other = path.join(dir, 'other');
    const selected = () => page.evaluate(() => [...window.__pane.selection]);
    const drawnSelected = () => page.locator('.pane .vrow.selected .file-name').allTextContents();
    const selectedIs = async (names) => {
      await eventually(async () => (await selected()).join() === names.map((n) => path.join(dir, n)).join());
      assert.deepEqual(await drawnSelected(), names);
    };
    await mount(page, { path: dir });

    await rename(page, 'b.txt', 'b2.txt');
    await selectedIs(['b2.txt']);
    await page.keyboard.press('Control+z');
    await toastIs(page, '已撤销：重命名 "b2.txt"');
    await selectedIs(['b.txt']);
    await page.screenshot({ path: path.join(SHOTS, 'undo-rename-selected.png') });
    await page.keyboard.press('F2');
    const input = page.locator('.pane .rename-input');
    await input.waitFor();
    assert.equal(await input.inputValue(), 'b.txt', 'F2 edits the restored file');
    await page.keyboard.press('Escape');
    await page.keyboard.press('Control+y');
    await toastIs(page, '已重做：重命名 "b2.txt"');
    await selectedIs(['b2.txt']);
    await page.keyboard.press('Control+z');
    await selectedIs(['b.txt']);
    await page.keyboard.press('Delete');
    await eventually(() => !existsSync(path.join(dir, 'b.txt')));
    assert.ok(existsSync(path.join(dir, 'a.txt')), 'Delete took the restored file and nothing else');

    // A new folder undone is in the trash and leaves nothing selected; redone, it is selected again.
    await page.locator('.pane-list').focus();
    await page.keyboard.press('Control+Shift+N');
    await page.locator('.pane .rename-input').waitFor();
    await page.keyboard.press('Escape');
    await page.locator('.pane-list').focus();
    await page.keyboard.press('Control+z');
    await toastIs(page, '已撤销：新建文件夹 "新建文件夹"');
    await selectedIs([]);
    await page.keyboard.press('Control+y');
    await toastIs(page, '已重做：新建文件夹 "新建文件夹"');
    await selectedIs(['新建文件夹']);

    // A copy pasted here, undone and redone: the copy is selected; a move out of here, undone: the item is back
    // and selected.
    await selectOnly(page, 'a.txt');
    await page.keyboard.press('Control+c');
    await page.keyboard.press('Control+v');
    await eventually(async () => (await page.evaluate(() => window.__undo.topLabel())) === '复制 "a (1).txt"');
    await page.keyboard.press('Control+z');
    await toastIs(page, '已撤销：复制 "a (1).txt"');
    await page.keyboard.press('Control+y');
    await toastIs(page, '已重做：复制 "a (1).txt"');
    await selectedIs(['a (1).txt']);

    await selectOnly(page, 'a (1).txt');
    await page.keyboard.press('Control+x');
    await mount(page, { path: other });
    await page.locator('.pane-list').focus();
    await page.keyboard.press('Control+v');
    await eventually(async () => (await page.evaluate(() => window.__undo.topLabel())) === '移动 "a (1).txt"');
    await mount(page, { path: dir });
    await page.locator('.pane-list').focus();
    await page.keyboard.press('Control+z');
    await toastIs(page, '已撤销：移动 "a (1).txt"');
    await selectedIs(['a (1).txt']);
  });

  test('a folder shows its size on disk after a paste into it has ended, and after F5 what another program wrote', async () => {
    const MB = 1024 * 1024;
    const dir = fresh('sizes', { 'box/first.bin': 'x'.repeat(1024), 'src/a.bin': 'a'.repeat(MB), 'src/b.bin': 'b'.repeat(2 * MB) });
    const box = path.join(dir, 'box');
    const sizeOfBox = () => row(page, 'box').locator('.cell-size').textContent();
    const boxShows = (text) => eventually(async () => (await sizeOfBox()) === text, { timeout: 8000 });
    await mount(page, { path: dir });
    await boxShows('1.0 KB');

    await mount(page, { path: path.join(dir, 'src') });
    await selectOnly(page, 'a.bin');
    await page.keyboard.press('Control+a');
    await page.keyboard.press('Control+c');
    await mount(page, { path: box });
    await page.locator('.pane-list').focus();
    await page.keyboard.press('Control+v');
    // The undo entry comes with the job's end.
    await eventually(async () => (await page.evaluate(() => window.__undo.topLabel())) === '复制 "a.bin" 等 2 项', { timeout: 8000 });
    await mount(page, { path: dir });
    await boxShows('3.0 MB');

    // Written by another program: the host cannot know of it until the user refreshes.
    writeFileSync(path.join(box, 'outside.bin'), 'o'.repeat(2 * MB));
    await page.locator('.pane-list').focus();
    await page.keyboard.press('F5');
    await boxShows('5.0 MB');
    writeFileSync(path.join(box, 'outside-2.bin'), 'o'.repeat(MB));
    await page.locator('.pane .refresh-btn').click();
    await boxShows('6.0 MB');
    await page.screenshot({ path: path.join(SHOTS, 'folder-size-after-refresh.png') });
  });

  test('a folder pasted into itself or below itself is refused; with other items only those go', async () => {
    const dir = fresh('self', { 'docs/inner/x.txt': 'x', 'loose.txt': 'l' });
    await mount(page, { path: dir });
    await selectOnly(page, 'docs');
    await page.keyboard.press('Control+c');
    await row(page, 'docs').dblclick();
    await row(page, 'inner').dblclick();
    await eventually(async () => (await page.evaluate(() => window.__pane.path)) === path.join(dir, 'docs/inner'));
    await page.locator('.pane-list').focus();
    await page.keyboard.press('Control+v');
    await toastIs(page, '不能粘贴到自身');

    await mount(page, { path: dir });
    await selectOnly(page, 'docs');
    await row(page, 'loose.txt').click({ modifiers: ['Control'] });
    await page.keyboard.press('Control+c');
    await row(page, 'docs').dblclick();
    await eventually(async () => (await page.evaluate(() => window.__pane.path)) === path.join(dir, 'docs'));
    await page.locator('.pane-list').focus();
    await page.keyboard.press('Control+v');
    await toastIs(page, '已加入复制队列');
    await eventually(() => existsSync(path.join(dir, 'docs/loose.txt')));
    assert.deepEqual(readdirSync(path.join(dir, 'docs')).sort(), ['inner', 'loose.txt']);
  });

  test('trash and permanent delete report their counts; the permanent one asks with three names', async () => {
    const dir = fresh('remove', { 'a.txt': 'a', 'b.txt': 'b', 'c.txt': 'c', 'd.txt': 'd', 'e.txt': 'e' });
    await mount(page, { path: dir });
    await selectOnly(page, 'e.txt');
    await page.keyboard.press('Delete');
    await toastIs(page, '已将 1 项移入回收站');
    assert.ok(!existsSync(path.join(dir, 'e.txt')));
    assert.ok(existsSync(path.join(host.home.env.XDG_DATA_HOME, 'Trash/files/e.txt')));

    await eventually(async () => (await rowNames(page)).length === 4);
    await selectOnly(page, 'a.txt');
    await page.keyboard.press('Control+a');
    await page.keyboard.press('Shift+Delete');
    const box = page.locator('.modal-box');
    await box.waitFor();
    assert.equal(await box.locator('.modal-title').textContent(), '永久删除？');
    assert.equal(
      await box.locator('.modal-label').textContent(),
      '即将彻底删除 a.txt、b.txt、c.txt 等 4 项。\n\n这些项目不会进入回收站，删除后无法恢复。',
    );
    await box.locator('button', { hasText: '取消' }).click();
    assert.equal(readdirSync(dir).length, 4, 'declined: nothing deleted');
    await page.keyboard.press('Shift+Delete');
    await box.locator('button.btn-danger', { hasText: '永久删除' }).click();
    await toastIs(page, '已永久删除 4 项');
    assert.equal(readdirSync(dir).length, 0);
  });

  // x\xff.txt lies beside the file its name reads as with U+FFFD: a row that carried the mended path would act
  // on the bystander.
  test('names that are not UTF-8: each row trashes, copies and renames its own file, never the one it reads as', async () => {
    const dir = fresh('bytes', { 'x\uFFFD.txt': 'BYSTANDER' });
    const raw = (...bytes) => Buffer.concat([Buffer.from(`${dir}/`), Buffer.from(bytes)]);
    const victim = raw(0x78, 0xff, 0x2e, 0x74, 0x78, 0x74);
    const copied = Buffer.concat([raw(0x78, 0xff), Buffer.from(' (1).txt')]);
    const latin = raw(0x63, 0x61, 0x66, 0xe9, 0x2e, 0x74, 0x78, 0x74);
    writeFileSync(victim, 'VICTIM');
    writeFileSync(latin, 'LATIN');
    await mount(page, { path: dir });
    // Both x names are drawn alike; each row still selects its own path.
    assert.deepEqual(await rowNames(page), ['caf\uFFFD.txt', 'x\uFFFD.txt', 'x\uFFFD.txt']);
    const rows = page.locator('.pane .vrow');
    // The selection as JSON text written in the page: the driver's own transport would mend lone surrogates.
    const selected = async (i) => {
      await rows.nth(i).click();
      await page.locator('.pane-list').focus();
      return JSON.parse(await page.evaluate(() => JSON.stringify([...window.__pane.selection])));
    };
    const clickEach = async () => {
      const clicked = [];
      for (let i = 0; i < (await rows.count()); i += 1) clicked.push(...(await selected(i)));
      return clicked;
    };
    const wanted = [`${dir}/caf\uDCE9.txt`, `${dir}/x\uDCFF.txt`, `${dir}/x\uFFFD.txt`];
    assert.deepEqual((await clickEach()).sort(), [...wanted].sort());
    // Selects the row that stands for path, and only it.
    const pick = async (path) => {
      const at = (await clickEach()).indexOf(path);
      assert.deepEqual(await selected(at), [path]);
    };
    await pick(`${dir}/x\uDCFF.txt`);

    await page.keyboard.press('Control+c');
    await page.keyboard.press('Control+v');
    await toastIs(page, '已加入复制队列');
    await eventually(() => existsSync(copied));
    assert.equal(readFileSync(copied, 'utf8'), 'VICTIM');

    await eventually(async () => (await rowNames(page)).length === 4);
    await pick(`${dir}/x\uDCFF.txt`);
    await page.keyboard.press('Delete');
    await toastIs(page, '已将 1 项移入回收站');
    assert.ok(!existsSync(victim));
    assert.equal(readFileSync(path.join(dir, 'x\uFFFD.txt'), 'utf8'), 'BYSTANDER');
    const trashed = Buffer.concat([Buffer.from(`${host.home.env.XDG_DATA_HOME}/Trash/files/`), Buffer.from([0x78, 0xff]), Buffer.from('.txt')]);
    assert.equal(readFileSync(trashed, 'utf8'), 'VICTIM');

    await eventually(async () => (await rowNames(page)).length === 3);
    await pick(`${dir}/caf\uDCE9.txt`);
    await page.keyboard.press('F2');
    const input = page.locator('.pane .rename-input');
    await input.waitFor();
    await input.fill('café.txt');
    await page.keyboard.press('Enter');
    await eventually(() => existsSync(path.join(dir, 'café.txt')));
    assert.equal(readFileSync(path.join(dir, 'café.txt'), 'utf8'), 'LATIN');
    assert.ok(!existsSync(latin));
    await page.screenshot({ path: path.join(SHOTS, 'names-not-utf8.png') });
  });

  test('the entry menu, and This PC: its entries copy but never cut, rename, delete, or take new items', async () => {
    const dir = fresh('menu', { 'a.txt': 'a' });
    await mount(page, { path: dir });
    await row(page, 'a.txt').click({ button: 'right' });
    await page.locator('.ctx-menu').waitFor();
    assert.deepEqual(await menuLabels(page), [
      '打开',
      '-',
      '复制 (Ctrl+C)',
      '剪切 (Ctrl+X)',
      '重命名 (F2)',
      '-',
      '删除 (Delete)',
      '永久删除 (Shift+Delete)',
      '-',
      '属性 (Alt+Enter)',
    ]);
    await page.screenshot({ path: path.join(SHOTS, 'entry-menu-light.png') });
    await page.keyboard.press('Escape');

    const dark = await open(browser, host, pages, 'dark');
    await mount(dark, { path: dir });
    await row(dark, 'a.txt').click({ button: 'right' });
    await dark.locator('.ctx-menu').waitFor();
    await dark.screenshot({ path: path.join(SHOTS, 'entry-menu-dark.png') });
    await dark.keyboard.press('Escape');
    const box = await dark.locator('.pane-list').boundingBox();
    await dark.mouse.click(box.x + box.width / 2, box.y + box.height - 40, { button: 'right' });
    await dark.locator('.ctx-item', { hasText: '查看' }).hover();
    await dark.locator('.ctx-submenu').waitFor();
    await dark.screenshot({ path: path.join(SHOTS, 'background-menu-dark.png') });
    await dark.keyboard.press('Escape');

    await mount(page, { path: '' });
    await row(page, '/').click({ button: 'right' });
    await page.locator('.ctx-menu').waitFor();
    const labels = await menuLabels(page);
    for (const off of ['剪切 (Ctrl+X) [off]', '重命名 (F2) [off]', '删除 (Delete) [off]', '永久删除 (Shift+Delete) [off]']) {
      assert.ok(labels.includes(off), off);
    }
    await page.locator('.ctx-item', { hasText: '复制 (Ctrl+C)' }).click();
    assert.deepEqual(await page.evaluate(() => window.__store.clipboard), { paths: ['/'], cut: false });
    await selectOnly(page, '/');
    await page.keyboard.press('Control+x');
    assert.equal(await page.evaluate(() => window.__store.clipboard.cut), false, 'no cut here');
    await page.keyboard.press('Control+Shift+N');
    await toastIs(page, '此电脑下不能新建');
    await page.keyboard.press('Delete');
    await page.keyboard.press('Shift+Delete');
    await page.waitForTimeout(200);
    assert.equal(await page.locator('.modal-box').count(), 0);
    const calls = await page.evaluate(() => window.__actionsLog.calls);
    for (const command of ['trashPaths', 'deletePaths', 'newFolder', 'renamePath']) assert.ok(!calls.includes(command), command);

    await mount(page, { path: dir });
    await page.locator('.pane-list').focus();
    await page.keyboard.press('Control+v');
    await toastIs(page, '不能粘贴到自身');
  });

  describe('the delete-failure dialog', () => {
    const immutable = immutableFilesAllowed();
    const cleanups = [];
    after(() => {
      for (const cleanup of cleanups.reverse()) {
        try {
          cleanup();
        } catch {
          // Best effort: the temporary HOME goes with the host.
        }
      }
    });

    test('an immutable file: the reason, no close buttons, "我知道了" ends it with no toast', { skip: !immutable && 'chattr +i is not allowed here' }, async () => {
      const dir = fresh('stuck', { 'frozen.txt': 'f', 'free.txt': 'x' });
      const frozen = path.join(dir, 'frozen.txt');
      execFileSync('chattr', ['+i', frozen]);
      cleanups.push(() => execFileSync('chattr', ['-i', frozen]));
      await mount(page, { path: dir });
      await selectOnly(page, 'free.txt');
      await row(page, 'frozen.txt').click({ modifiers: ['Control'] });
      await page.keyboard.press('Delete');
      const dialog = page.locator('.trash-dialog');
      await dialog.waitFor();
      assert.equal(await dialog.locator('.modal-title').textContent(), '1 项无法删除');
      assert.equal(await dialog.locator('.modal-label').textContent(), '本次已将 1 项移入回收站，以下 1 项未能删除。');
      assert.equal(await dialog.locator('.trash-fail-file').textContent(), 'frozen.txt');
      assert.equal(await dialog.locator('.trash-fail-dir').textContent(), `${dir}/`);
      assert.equal(await dialog.locator('.trash-fail-msg').textContent(), '文件为只读，无法删除');
      assert.match(await dialog.locator('.trash-fail-detail').textContent(), /不允许的操作/);
      assert.deepEqual(await dialog.locator('.modal-actions button').allTextContents(), ['我知道了', '重试']);
      assert.equal(await page.evaluate(() => document.activeElement?.textContent), '我知道了');
      await dialog.locator('button', { hasText: '重试' }).click();
      await dialog.waitFor();
      await dialog.locator('button', { hasText: '我知道了' }).click();
      await toastIs(page, '已移入回收站 1 项，1 项未能删除');
      assert.ok(existsSync(frozen) && !existsSync(path.join(dir, 'free.txt')));
    });

    const mountable = process.getuid?.() === 0 && canRun('mount', ['--version']);
    test('a held file: its holder listed; a close that does not release offers force next; force and retry clear it', { skip: !mountable && 'needs root to bind-mount the held file' }, async () => {
      const dir = fresh('held', { 'held.txt': 'h', '.under': 'u' });
      const held = path.join(dir, 'held.txt');
      try {
        execFileSync('mount', ['--bind', path.join(dir, '.under'), held], { stdio: 'ignore' });
      } catch {
        test.skip?.('bind mounts are not allowed here');
        return;
      }
      let mounted = true;
      const unmount = () => {
        if (mounted) execFileSync('umount', [held]);
        mounted = false;
      };
      // A bind-mounted file cannot be renamed into the trash (EBUSY), and the host names who holds it: a
      // child of the test that ignores the polite request to end.
      const holder = spawn(
        process.execPath,
        ['-e', `require('fs').openSync(${JSON.stringify(held)}, 'r'); process.on('SIGTERM', () => {}); setInterval(() => {}, 1000); console.log('ready')`],
        { stdio: ['ignore', 'pipe', 'ignore'] },
      );
      cleanups.push(() => {
        holder.kill('SIGKILL');
        unmount();
      });
      await new Promise((resolve) => holder.stdout.once('data', resolve));

      const dark = await open(browser, host, pages, 'dark');
      for (const view of [page, dark]) await mount(view, { path: dir });
      await selectOnly(page, 'held.txt');
      await page.keyboard.press('Delete');
      const dialog = page.locator('.trash-dialog');
      await dialog.waitFor();
      assert.equal(await dialog.locator('.modal-label').textContent(), '以下 1 项未能移入回收站：');
      assert.match(await dialog.locator('.trash-fail-msg').textContent(), /^文件正被 node 使用，请关闭后重试$/);
      assert.equal(await dialog.locator('.trash-locker-name').textContent(), '• node');
      assert.equal(await dialog.locator('.trash-locker-meta').textContent(), `进程 · PID ${holder.pid}`);
      assert.deepEqual(await dialog.locator('.modal-actions button').allTextContents(), ['我知道了', '重试', '关闭占用程序并重试']);
      assert.equal(await page.evaluate(() => document.activeElement?.textContent), '关闭占用程序并重试');
      await page.screenshot({ path: path.join(SHOTS, 'delete-failure-light.png') });

      await dark.evaluate(() => {
        window.__pane.setSelection({ selection: new Set([window.__pane.rawEntries[0].path]), anchor: null });
        window.__pane.actions.deleteSelection(false);
      });
      await dark.locator('.trash-dialog').waitFor();
      await dark.screenshot({ path: path.join(SHOTS, 'delete-failure-dark.png') });
      await dark.locator('.trash-dialog button', { hasText: '我知道了' }).click();

      await dialog.locator('button', { hasText: '关闭占用程序并重试' }).click();
      await toastIs(page, '程序未能及时关闭，可选择强制结束');
      await eventually(async () => (await dialog.locator('.modal-actions button').allTextContents()).length === 4, { timeout: 8000 });
      assert.deepEqual(await dialog.locator('.modal-actions button').allTextContents(), [
        '我知道了',
        '重试',
        '强制结束并重试',
        '关闭占用程序并重试',
      ]);
      await page.screenshot({ path: path.join(SHOTS, 'delete-failure-force-light.png') });
      assert.equal(holder.exitCode, null, 'the polite close left the holder running');

      await dialog.locator('button', { hasText: '强制结束并重试' }).click();
      const confirm = page.locator('.modal-box:not(.trash-dialog)');
      await confirm.waitFor();
      assert.equal(await confirm.locator('.modal-title').textContent(), '强制结束占用程序？');
      assert.equal(
        await confirm.locator('.modal-label').textContent(),
        '将立即结束：node。\n\n强制结束不会保存这些程序中尚未保存的内容，可能导致数据丢失。\n建议先回到对应程序手动保存并退出。',
      );
      await page.screenshot({ path: path.join(SHOTS, 'force-confirm-light.png') });
      await confirm.locator('button', { hasText: '强制结束并重试' }).click();
      await eventually(() => holder.exitCode !== null || holder.signalCode !== null, { timeout: 8000 });
      // Still mounted: the retry fails again, now with nobody holding the file.
      await eventually(async () => (await dialog.locator('.trash-fail-msg').textContent()) === '文件正在被其他程序使用，无法删除', { timeout: 8000 });
      assert.deepEqual(await dialog.locator('.modal-actions button').allTextContents(), ['我知道了', '重试']);
      unmount();
      await dialog.locator('button', { hasText: '重试' }).click();
      await toastIs(page, '已将 1 项移入回收站');
      assert.equal(await page.locator('.trash-dialog').count(), 0);
      assert.ok(!existsSync(held));
    });
  });
});

describe('pane file actions with the shell menu shown', () => {
  let host;
  let browser;
  const menuLog = path.join('/tmp', `kelo-menu-log-${process.pid}.jsonl`);
  shareHostAndBrowser(
    (h, c) => {
      host = h;
      browser = c.browser;
    },
    { extraEnv: { KELO_TEST_MENU_PICK: 'key:view:large', KELO_TEST_MENU_LOG: menuLog } },
  );
  const pages = [];
  after(async () => {
    for (const context of pages) await context.close();
    rmSync(menuLog, { force: true });
  });

  test('the background menu carries the custom items, and a chosen one runs in the pane', async () => {
    const page = await open(browser, host, pages);
    const dir = path.join(host.home.env.HOME, 'shell');
    mkdirSync(dir, { recursive: true });
    writeFileSync(path.join(dir, 'a.txt'), 'a');
    await mount(page, { path: dir });
    await page.evaluate(() => window.__undo.push({ label: '重命名 "a.txt"', undo: async () => {} }));

    const list = page.locator('.pane-list');
    const box = await list.boundingBox();
    await page.mouse.click(box.x + box.width / 2, box.y + box.height - 40, { button: 'right' });
    await eventually(async () => (await page.evaluate(() => window.__pane.currentView)) === 'large');
    assert.equal(await page.locator('.ctx-menu').count(), 0, 'the shell showed its menu: no HTML menu');

    const shown = readFileSync(menuLog, 'utf8').trim().split('\n').map((line) => JSON.parse(line));
    const ours = shown.at(-1).items.filter((item) => item.separator || /^(undo|redo|refresh|paste|terminal)$/.test(item.key) || item.submenu);
    const outline = ours.map((item) => (item.separator ? '-' : item.label));
    for (const label of ['撤销 重命名 "a.txt"\tCtrl+Z', '重做\tCtrl+Y', '查看', '排序方式', '分组依据', '刷新\tF5', '粘贴\tCtrl+V', '在终端中打开']) {
      assert.ok(outline.includes(label), label);
    }
    const byKey = Object.fromEntries(ours.filter((item) => item.key).map((item) => [item.key, item]));
    assert.equal(byKey.redo.disabled, true);
    assert.equal(byKey.undo.disabled, false);
    const view = ours.find((item) => item.label === '查看');
    assert.deepEqual(view.submenu.filter((item) => item.checked).map((item) => item.key), ['view:details']);
    // Each action once: the pane's paste and new items stand for the shell's, and lead the menu.
    const leaves = (items) => items.flatMap((item) => (item.submenu?.length ? leaves(item.submenu) : [item]));
    const all = leaves(shown.at(-1).items).filter((item) => !item.separator);
    assert.deepEqual(all.filter((item) => item.label.startsWith('粘贴')).map((item) => item.label), ['粘贴\tCtrl+V']);
    assert.deepEqual(shown.at(-1).items.slice(0, 3).map((item) => (item.separator ? '-' : item.key)), ['new:folder', 'new:file', '-']);
    assert.equal(all.filter((item) => item.key.startsWith('new')).length, 2);
    assert.equal(all.at(-1).key, 'properties');

    // An entry's menu is shown and closed without a choice: no HTML menu and no reload.
    const loads = await page.evaluate(() => window.__pane.loadGeneration);
    await row(page, 'a.txt').click({ button: 'right' });
    await page.waitForTimeout(400);
    assert.equal(await page.locator('.ctx-menu').count(), 0);
    assert.equal(await page.evaluate(() => window.__pane.loadGeneration), loads);
  });
});

describe('the shell menu of entries deletes as the Delete key does', () => {
  let host;
  let browser;
  const menuLog = path.join('/tmp', `kelo-menu-log-delete-${process.pid}.jsonl`);
  shareHostAndBrowser(
    (h, c) => {
      host = h;
      browser = c.browser;
    },
    { extraEnv: { KELO_TEST_MENU_PICK: 'key:delete', KELO_TEST_MENU_LOG: menuLog } },
  );
  const pages = [];
  after(async () => {
    for (const context of pages) await context.close();
    rmSync(menuLog, { force: true });
  });

  test('its delete trashes through the pane, which then ends what undo reaches', async () => {
    const page = await open(browser, host, pages);
    const dir = path.join(host.home.env.HOME, 'menu-delete');
    mkdirSync(dir, { recursive: true });
    writeFileSync(path.join(dir, 'a.txt'), 'a');
    writeFileSync(path.join(dir, 'b.txt'), 'b');
    await mount(page, { path: dir });
    await page.evaluate(() => window.__undo.push({ label: '复制 "b.txt"', undo: async () => {} }));

    await row(page, 'a.txt').click({ button: 'right' });
    await toastIs(page, '已将 1 项移入回收站');
    assert.ok(!existsSync(path.join(dir, 'a.txt')));
    assert.ok(existsSync(path.join(host.home.env.XDG_DATA_HOME, 'Trash/files/a.txt')));
    assert.ok(existsSync(path.join(dir, 'b.txt')));
    assert.equal(await page.evaluate(() => window.__undo.canUndo()), false);
    assert.equal(await page.locator('.ctx-menu').count(), 0, 'the shell showed its menu: no HTML menu');
  });
});
