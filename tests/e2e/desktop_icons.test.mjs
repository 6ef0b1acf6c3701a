// The desktop icon layer's features on a test page of the real host, over a seeded desktop folder and the
// emulated shell desktop: marquee and keyboard selection, a moved icon followed by the shell's icon, rename
// and undo, trash with a failure shown, new items under free names, the layer's own menus, the shell's
// desktop menu with the program's items through the scripted presenter, and a drag handed to drag_out.
// Screenshots go to /tmp/icons-shots.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { openFixturePage } from './support/fixturePage.mjs';
import { eventually, immutableFilesAllowed, shareHostAndBrowser } from './support/host.mjs';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const ENTRY = path.join(repo, 'tests/e2e/fixtures/desktopIconsFixture.js');
const SHOTS = '/tmp/icons-shots';

const keyOf = (p) => p.replaceAll('/', '\\');
const toast = (page) => page.textContent('#toast-bar');
const toastIs = (page, text) => eventually(async () => (await toast(page)) === text, { timeout: 8000 });
const icon = (page, name) => page.locator('.desk-loose-icon', { has: page.locator(`.desk-loose-name:text-is("${name}")`) });
const selectedNames = (page) =>
  page.$$eval('.desk-loose-icon.selected .desk-loose-name', (nodes) => nodes.map((n) => n.textContent).sort());
const menuLabels = async (page) => {
  await page.locator('.ctx-menu').first().waitFor();
  return page.$$eval('.ctx-menu:not(.ctx-submenu) > .ctx-item, .ctx-menu:not(.ctx-submenu) > .ctx-sep', (nodes) =>
    nodes.map((n) => (n.classList.contains('ctx-sep') ? '-' : `${n.textContent.replace('›', '')}${n.classList.contains('disabled') ? ' [off]' : ''}`)),
  );
};

function stateFile(host) {
  return path.join(host.home.env.XDG_STATE_HOME, 'com.kelo.app/shell-desktop.json');
}

function readState(host) {
  try {
    return JSON.parse(readFileSync(stateFile(host), 'utf8'));
  } catch {
    return {};
  }
}

// The emulation's own writer renames a whole file over the old one; a seed does the same.
function writeState(host, state) {
  const file = stateFile(host);
  mkdirSync(path.dirname(file), { recursive: true });
  writeFileSync(`${file}.seed`, JSON.stringify(state));
  renameSync(`${file}.seed`, file);
}

function seedDesktop(host, files) {
  const desktop = path.join(host.home.env.HOME, 'Desktop');
  rmSync(desktop, { recursive: true, force: true });
  mkdirSync(desktop, { recursive: true });
  for (const [name, content] of Object.entries(files)) {
    if (content === null) mkdirSync(path.join(desktop, name));
    else writeFileSync(path.join(desktop, name), content);
  }
  return desktop;
}

async function open(browser, host, contexts, colorScheme = 'light') {
  const { context, page } = await openFixturePage(browser, host, {
    entry: ENTRY,
    label: `board-icons-${contexts.length}`,
    viewport: { width: 900, height: 620 },
    colorScheme,
  });
  contexts.push(context);
  return page;
}

const mount = (page) => page.evaluate(() => window.__mountLayer());

const canChattr = immutableFilesAllowed();

describe('desktop icon layer', () => {
  let host;
  let browser;
  shareHostAndBrowser((h, c) => {
    host = h;
    browser = c.browser;
  });
  const contexts = [];
  let page;
  let dark;
  before(async () => {
    mkdirSync(SHOTS, { recursive: true });
    page = await open(browser, host, contexts);
    dark = await open(browser, host, contexts, 'dark');
  });
  after(async () => {
    for (const context of contexts) await context.close();
  });

  const fresh = async (files, state = { view: { snap_to_grid: false } }) => {
    const desktop = seedDesktop(host, files);
    writeState(host, state);
    await mount(page);
    return desktop;
  };

  test('marquee, clicks and keys select; a press on the background clears', async () => {
    await fresh({ 'alpha.txt': 'a', 'abyss.txt': 'b', 'beta.txt': 'c', 'gamma': null });
    await icon(page, 'alpha.txt').waitFor();

    // The first column holds the shell's virtual items, then the folder's entries by name.
    const first = await icon(page, 'abyss.txt').boundingBox();
    const last = await icon(page, 'gamma').boundingBox();
    await page.mouse.move(first.x + first.width + 40, first.y + 5);
    await page.mouse.down();
    await page.mouse.move(first.x + first.width + 38, first.y + 6);
    assert.equal(await page.locator('.desk-marquee').count(), 0, 'under 3 px there is no marquee yet');
    await page.mouse.move(first.x + 20, last.y + 20, { steps: 4 });
    assert.deepEqual(await selectedNames(page), ['abyss.txt', 'alpha.txt', 'beta.txt', 'gamma']);
    await page.screenshot({ path: path.join(SHOTS, 'marquee-light.png') });
    await page.mouse.up();
    assert.equal(await page.locator('.desk-marquee').count(), 0);

    await page.mouse.click(700, 500);
    assert.deepEqual(await selectedNames(page), []);

    await icon(page, 'alpha.txt').click();
    await page.keyboard.press('ArrowDown');
    assert.deepEqual(await selectedNames(page), ['beta.txt']);
    assert.equal(await page.locator('.desk-loose-icon.keyboard-focus .desk-loose-name').textContent(), 'beta.txt');
    await page.keyboard.press('Shift+ArrowUp');
    assert.deepEqual(await selectedNames(page), ['alpha.txt', 'beta.txt']);
    await icon(page, 'gamma').click({ modifiers: ['Control'] });
    assert.deepEqual(await selectedNames(page), ['alpha.txt', 'beta.txt', 'gamma']);

    // A Ctrl-press on the background keeps the selection and adds what the marquee covers.
    const abyss = await icon(page, 'abyss.txt').boundingBox();
    await page.keyboard.down('Control');
    await page.mouse.move(abyss.x + abyss.width + 30, abyss.y + 10);
    await page.mouse.down();
    await page.mouse.move(abyss.x + 30, abyss.y + 30, { steps: 3 });
    await page.mouse.up();
    await page.keyboard.up('Control');
    assert.deepEqual(await selectedNames(page), ['abyss.txt', 'alpha.txt', 'beta.txt', 'gamma']);

    await page.keyboard.press('Escape');
    assert.deepEqual(await selectedNames(page), []);
    await page.keyboard.press('Control+a');
    assert.equal((await selectedNames(page)).length, await page.locator('.desk-loose-icon').count());

    // Type to select: quick keys search together, after the anchor; a pause starts over.
    await page.keyboard.press('Escape');
    await page.keyboard.type('ab');
    assert.deepEqual(await selectedNames(page), ['abyss.txt']);
    await page.waitForTimeout(850);
    await page.keyboard.type('g');
    assert.deepEqual(await selectedNames(page), ['gamma']);

    // Enter opens the first selected item; a double click on a virtual one opens it as a shell item.
    await page.keyboard.press('Enter');
    await icon(page, '回收站').dblclick();
    assert.deepEqual(await page.evaluate(() => [window.__iconLog.open.at(-1), window.__iconLog.openShellItem.at(-1)]), [
      path.join(host.home.env.HOME, 'Desktop/gamma'),
      '::trash',
    ]);

    // Dark: the same marquee over the same icons.
    await mount(dark);
    const box = await icon(dark, 'abyss.txt').boundingBox();
    await dark.mouse.move(box.x + box.width + 40, box.y + 5);
    await dark.mouse.down();
    await dark.mouse.move(box.x + 20, box.y + 150, { steps: 4 });
    await dark.screenshot({ path: path.join(SHOTS, 'marquee-dark.png') });
    await dark.mouse.up();
  });

  test('a moved icon moves the shell\'s hidden icon to the same screen point; a click saves nothing', async () => {
    const desktop = await fresh({ 'move-me.txt': 'm' });
    const key = path.join(desktop, 'move-me.txt');
    const target = icon(page, 'move-me.txt');
    const box = await target.boundingBox();
    const shellPoint = () => readState(host).view?.items?.find((item) => item.key === key);
    const before = shellPoint();
    assert.ok(before, 'the shell lists the item');

    const moves = () => page.evaluate(() => window.__iconLog.calls.filter((c) => c.name === 'desktopIconsMove').length);
    const movesBefore = await moves();
    await page.mouse.move(box.x + 10, box.y + 10);
    await page.mouse.down();
    await page.mouse.move(box.x + 12, box.y + 12);
    await page.mouse.up();
    assert.equal(await moves(), movesBefore, 'under 4 px it is a click');

    await page.mouse.move(box.x + 10, box.y + 10);
    await page.mouse.down();
    await page.mouse.move(box.x + 210, box.y + 150, { steps: 5 });
    assert.equal(await page.locator('.desk-loose-icon.dragging').count(), 1);
    await page.mouse.up();
    const layerPoint = await page.evaluate((k) => window.__layer.positions.get(k), keyOf(key));
    assert.deepEqual(layerPoint, { x: Math.round(box.x + 200), y: Math.round(box.y + 140) });
    await eventually(() => {
      const now = shellPoint();
      return now && now.x === layerPoint.x && now.y === layerPoint.y;
    });
  });

  test('rename in place with undo; an unchanged or empty name changes nothing', async () => {
    const desktop = await fresh({ 'old.txt': 'o' });
    await icon(page, 'old.txt').click();
    await page.keyboard.press('F2');
    const input = page.locator('.desk-loose-name-input');
    await input.waitFor();
    assert.equal(await input.inputValue(), 'old.txt');
    assert.equal(await input.getAttribute('aria-label'), '重命名');
    await input.fill('new name.txt');
    await page.screenshot({ path: path.join(SHOTS, 'rename-light.png') });
    await page.keyboard.press('Enter');
    await eventually(() => existsSync(path.join(desktop, 'new name.txt')));
    await icon(page, 'new name.txt').waitFor();
    assert.deepEqual(await selectedNames(page), ['new name.txt']);
    const positions = await page.evaluate(() => Object.fromEntries(window.__layer.positions));
    assert.ok(positions[keyOf(path.join(desktop, 'new name.txt'))] && !positions[keyOf(path.join(desktop, 'old.txt'))]);

    await page.keyboard.press('Control+z');
    await toastIs(page, '已撤销：重命名 "new name.txt"');
    await eventually(() => existsSync(path.join(desktop, 'old.txt')));
    await icon(page, 'old.txt').waitFor();

    for (const text of ['old.txt', '   ']) {
      await icon(page, 'old.txt').click();
      await page.keyboard.press('F2');
      await input.fill(text);
      await page.keyboard.press('Enter');
      await icon(page, 'old.txt').waitFor();
    }
    // Escape cancels; a name with a separator would leave the desktop and is refused.
    await icon(page, 'old.txt').click();
    await page.keyboard.press('F2');
    await input.fill('gone.txt');
    await page.keyboard.press('Escape');
    await icon(page, 'old.txt').waitFor();
    await page.keyboard.press('F2');
    await input.fill('../out.txt');
    await page.keyboard.press('Enter');
    await toastIs(page, '重命名失败：名称不能包含“/”，也不能是“.”或“..”');
    assert.ok(existsSync(path.join(desktop, 'old.txt')) && !existsSync(path.join(host.home.env.HOME, 'out.txt')));
    assert.equal(
      await page.evaluate(() => window.__iconLog.calls.filter((c) => c.name === 'renamePath').length),
      2,
      'only the rename and its undo went to the host',
    );

    await mount(dark);
    await icon(dark, 'old.txt').click();
    await dark.keyboard.press('F2');
    await dark.locator('.desk-loose-name-input').waitFor();
    await dark.screenshot({ path: path.join(SHOTS, 'rename-dark.png') });
    await dark.keyboard.press('Escape');
  });

  test('new items take free names, open for renaming, and undo to the trash', async () => {
    const desktop = await fresh({ '新建文件夹': null, '新建文本文档.txt': '' });
    await page.mouse.click(700, 500);
    await page.keyboard.press('Control+Shift+N');
    const input = page.locator('.desk-loose-name-input');
    await input.waitFor();
    const made = await input.inputValue();
    assert.notEqual(made, '新建文件夹');
    assert.ok(existsSync(path.join(desktop, made)));
    assert.deepEqual(await page.evaluate(() => [...window.__layer.selection]), [keyOf(path.join(desktop, made))]);
    await page.keyboard.press('Escape');

    await page.keyboard.press('Control+z');
    await toastIs(page, `已撤销：新建文件夹 "${made}"`);
    assert.ok(!existsSync(path.join(desktop, made)));

    // The layer's own desktop menu (the browser has no shell menu) makes a text file.
    await page.mouse.click(700, 500, { button: 'right' });
    await page.locator('.ctx-menu .ctx-item', { hasText: '新建' }).hover();
    await page.locator('.ctx-submenu .ctx-item', { hasText: '文本文档' }).click();
    await input.waitFor();
    const file = await input.inputValue();
    assert.match(file, /\.txt$/);
    assert.notEqual(file, '新建文本文档.txt');
    await page.keyboard.press('Enter');
    assert.equal(await page.evaluate(() => window.__undo.topLabel()), `新建文本文档 "${file}"`);
  });

  test('the home folder\'s icon goes by the name 此电脑 lists it under, not by the login name', async () => {
    await fresh({ 'one.txt': '1' }, { view: { snap_to_grid: false, virtual: ['::trash', '::computer', '::home'] } });
    await icon(page, 'one.txt').waitFor();
    const names = await page.$$eval('.desk-loose-name', (nodes) => nodes.map((n) => n.textContent));
    const roots = await page.evaluate(() => window.__KELO_IPC__.invoke('roots'));
    const home = roots.find((root) => root.kind === 'home');
    assert.equal(home.name, '主目录');
    assert.deepEqual(names.filter((name) => name !== 'one.txt').sort(), ['主目录', '回收站', '此电脑'].sort());
    assert.ok(!names.includes(os.userInfo().username), `no icon reads the login name: ${names.join(',')}`);
  });

  test('the layer\'s own menus where the shell shows none', async () => {
    await fresh({ 'one.txt': '1', 'two.txt': '2' });
    await page.evaluate(() => window.__undo.push({ label: '重命名 "x"', undo: async () => {} }));
    await page.mouse.click(700, 500, { button: 'right' });
    await page.locator('.ctx-menu').waitFor();
    assert.deepEqual(await menuLabels(page), [
      '查看', '排序方式', '-', '刷新', '-', '粘贴 [off]', '新建', '-', '撤销 重命名 "x"', '-', '显示设置', '个性化',
    ]);
    await page.locator('.ctx-menu .ctx-item', { hasText: '查看' }).hover();
    await page.screenshot({ path: path.join(SHOTS, 'desktop-menu-light.png') });
    await page.locator('.ctx-menu .ctx-item', { hasText: '个性化' }).click();
    assert.deepEqual(await page.evaluate(() => window.__iconLog.settingsPages), ['personalization']);

    await icon(page, 'one.txt').click();
    await icon(page, 'two.txt').click({ modifiers: ['Control'] });
    await icon(page, 'two.txt').click({ button: 'right' });
    assert.deepEqual(await menuLabels(page), ['删除 2 项', '属性']);
    await page.keyboard.press('Escape');
    await icon(page, '回收站').click({ button: 'right' });
    assert.deepEqual(await menuLabels(page), ['打开', '-', '清空回收站', '-', '属性']);
    await page.screenshot({ path: path.join(SHOTS, 'bin-menu-light.png') });
    await page.keyboard.press('Escape');

    // Shift+F10 opens the menu of the anchor, one item alone.
    await icon(page, 'one.txt').click();
    await page.keyboard.press('Shift+F10');
    assert.deepEqual(await menuLabels(page), ['打开', '重命名', '-', '删除', '属性']);
    await page.keyboard.press('Escape');

    await mount(dark);
    await dark.mouse.click(700, 500, { button: 'right' });
    await dark.locator('.ctx-menu .ctx-item', { hasText: '排序方式' }).hover();
    await dark.screenshot({ path: path.join(SHOTS, 'desktop-menu-dark.png') });
    await dark.keyboard.press('Escape');
  });

  test('Delete trashes without asking while the shell does not ask; Shift+Delete asks', async () => {
    const desktop = await fresh({ 'bin-me.txt': 'b', 'keep.txt': 'k' });
    await icon(page, 'bin-me.txt').click();
    await page.keyboard.press('Delete');
    await eventually(() => !existsSync(path.join(desktop, 'bin-me.txt')));
    await eventually(async () => (await icon(page, 'bin-me.txt').count()) === 0);

    await icon(page, 'keep.txt').click();
    await page.keyboard.press('Shift+Delete');
    const box = page.locator('.modal-box');
    await box.waitFor();
    assert.equal(await box.locator('.modal-title').textContent(), '永久删除桌面图标');
    assert.equal(await box.locator('.modal-label').textContent(), '永久删除「keep.txt」？此操作无法撤销。');
    // Escape belongs to the dialog, not to the layer's selection.
    await page.keyboard.press('Escape');
    assert.equal(await box.count(), 0);
    assert.deepEqual(await selectedNames(page), ['keep.txt']);
    assert.ok(existsSync(path.join(desktop, 'keep.txt')));
  });

  test('a delete that removed something leaves nothing older to undo; a declined one keeps it', async () => {
    const away = path.join(host.home.env.HOME, 'away-undo');
    // [how the other item is deleted, the button of the question asked first, whether the copy's undo is
    // out of reach afterwards]
    const cases = [
      ['Delete', null, true],
      ['Shift+Delete', '永久删除', true],
      ['Shift+Delete', '取消', false],
    ];
    for (const [key, answer, ended] of cases) {
      const name = `${key}${answer ? `, ${answer}` : ''}`;
      const desktop = await fresh({ 'here.txt': 'h', 'other.txt': 'o' });
      rmSync(away, { recursive: true, force: true });
      mkdirSync(away);
      writeFileSync(path.join(away, 'far.txt'), 'f');
      const copied = path.join(desktop, 'far.txt');
      const undoItem = async () => {
        await page.mouse.click(700, 500, { button: 'right' });
        const labels = await menuLabels(page);
        await page.keyboard.press('Escape');
        return labels.find((label) => label.startsWith('撤销'));
      };

      await page.evaluate((p) => window.__KELO_IPC__.invoke('clipboard_set_files', { paths: [p], cut: false }), path.join(away, 'far.txt'));
      await page.mouse.click(700, 500);
      await page.keyboard.press('Control+v');
      await toastIs(page, '已粘贴 1 项到桌面');
      assert.equal(await undoItem(), '撤销 复制 "far.txt"', name);

      await icon(page, 'other.txt').click();
      await page.keyboard.press(key);
      if (answer) await page.locator('.modal-box button', { hasText: answer }).click();
      await eventually(() => existsSync(path.join(desktop, 'other.txt')) !== ended);
      await eventually(async () => (await undoItem()) === (ended ? '撤销 [off]' : '撤销 复制 "far.txt"'));

      await page.keyboard.press('Control+z');
      if (!ended) {
        await toastIs(page, '已撤销：复制 "far.txt"');
        await eventually(() => !existsSync(copied));
        continue;
      }
      await page.waitForTimeout(300);
      assert.equal(await toast(page), '已粘贴 1 项到桌面', `${name}: nothing was undone`);
      assert.ok(existsSync(copied), name);

      // A rename after the delete undoes as before, and nothing older comes after it.
      await icon(page, 'here.txt').click();
      await page.keyboard.press('F2');
      await page.locator('.desk-loose-name-input').fill('there.txt');
      await page.keyboard.press('Enter');
      await icon(page, 'there.txt').waitFor();
      await page.keyboard.press('Control+z');
      await toastIs(page, '已撤销：重命名 "there.txt"');
      await page.keyboard.press('Control+z');
      await page.waitForTimeout(300);
      assert.equal(await toast(page), '已撤销：重命名 "there.txt"', name);
      assert.ok(existsSync(copied) && existsSync(path.join(desktop, 'here.txt')), name);
    }
  });

  test('a trash that answers failures says so, and so does an undo whose trash fails', { skip: !canChattr && 'chattr +i is not allowed here' }, async () => {
    const desktop = await fresh({ 'frozen.txt': 'f', 'frozen2.txt': 'g' });
    const frozen = [path.join(desktop, 'frozen.txt'), path.join(desktop, 'frozen2.txt')];
    for (const file of frozen) execFileSync('chattr', ['+i', file]);
    try {
      await icon(page, 'frozen.txt').click();
      await page.keyboard.press('Delete');
      await toastIs(page, '删除失败：文件为只读，无法删除');
      await icon(page, 'frozen2.txt').click({ modifiers: ['Control'] });
      await page.keyboard.press('Delete');
      await toastIs(page, '删除失败：文件为只读，无法删除 等 2 项');

      // A new folder that cannot go to the trash when its creation is undone.
      await page.mouse.click(700, 500);
      await page.keyboard.press('Control+Shift+N');
      const input = page.locator('.desk-loose-name-input');
      await input.waitFor();
      const made = path.join(desktop, await input.inputValue());
      await page.keyboard.press('Escape');
      execFileSync('chattr', ['+i', made]);
      frozen.push(made);
      await page.keyboard.press('Control+z');
      await eventually(async () => (await toast(page))?.startsWith('撤销失败：'), { timeout: 8000 });
      assert.ok(existsSync(made));
    } finally {
      for (const file of frozen) execFileSync('chattr', ['-i', file]);
    }
  });

  test('paste takes only what is not on the desktop yet, and a cut leaves a copy mark', async () => {
    const desktop = await fresh({ 'here.txt': 'h' });
    const away = path.join(host.home.env.HOME, 'away');
    rmSync(away, { recursive: true, force: true });
    mkdirSync(away);
    writeFileSync(path.join(away, 'far.txt'), 'f');
    const setClip = (paths, cut) => page.evaluate(([p, c]) => window.__KELO_IPC__.invoke('clipboard_set_files', { paths: p, cut: c }), [paths, cut]);

    await setClip([path.join(desktop, 'here.txt')], false);
    await page.mouse.click(700, 500);
    await page.keyboard.press('Control+v');
    await toastIs(page, '剪贴板里没有可以粘贴到桌面的文件');

    await setClip([path.join(away, 'far.txt'), path.join(desktop, 'here.txt')], true);
    await page.keyboard.press('Control+v');
    await toastIs(page, '已粘贴 1 项到桌面');
    assert.ok(existsSync(path.join(desktop, 'far.txt')) && !existsSync(path.join(away, 'far.txt')));
    const clip = await page.evaluate(() => window.__KELO_IPC__.invoke('clipboard_get_files', {}));
    assert.deepEqual(clip, { paths: [path.join(away, 'far.txt')], cut: false });
    await icon(page, 'far.txt').waitFor();

    await page.keyboard.press('Control+z');
    await toastIs(page, '已撤销：移动 "far.txt"');
    assert.ok(existsSync(path.join(away, 'far.txt')) && !existsSync(path.join(desktop, 'far.txt')));
  });
});

describe('desktop icon layer with the shell\'s menus and drag', () => {
  let host;
  let browser;
  const logs = path.join(os.tmpdir(), `kelo-icons-${process.pid}`);
  const menuLog = path.join(logs, 'menu.jsonl');
  const dragLog = path.join(logs, 'drag.jsonl');
  mkdirSync(logs, { recursive: true });
  shareHostAndBrowser(
    (h, c) => {
      host = h;
      browser = c.browser;
    },
    {
      extraEnv: {
        KELO_TEST_MENU_PICK: 'key:arrange:on',
        KELO_TEST_MENU_LOG: menuLog,
        KELO_TEST_DRAG_EFFECT: 'copy',
        KELO_TEST_DRAG_LOG: dragLog,
      },
    },
  );
  const contexts = [];
  after(async () => {
    for (const context of contexts) await context.close();
    rmSync(logs, { recursive: true, force: true });
  });

  test('the shell\'s desktop menu carries the program\'s items; a chosen one is carried out', async () => {
    const page = await open(browser, host, contexts);
    seedDesktop(host, { 'a.txt': 'a' });
    writeState(host, { view: { auto_arrange: false, snap_to_grid: false } });
    await mount(page);
    await page.mouse.click(700, 500, { button: 'right' });
    await eventually(() => readState(host).view?.auto_arrange === true, { timeout: 8000 });
    assert.equal(await page.locator('.ctx-menu').count(), 0, 'the shell showed its menu: no page menu');
    const settings = await page.evaluate(() => window.__KELO_IPC__.invoke('settings_get', {}));
    assert.equal(settings.desktop.autoArrange, true);

    const menu = readFileSync(menuLog, 'utf8').trim().split('\n').map((line) => JSON.parse(line)).at(-1).items;
    const outline = menu.map((item) => (item.separator ? '-' : item.label));
    assert.deepEqual(outline.slice(0, 8), ['查看', '排序方式', '-', '刷新', '粘贴\tCtrl+V', '撤销\tCtrl+Z', '新建', '-']);
    assert.deepEqual(menu[6].submenu.map((item) => [item.key, item.label]), [['new:folder', '文件夹'], ['new:file', '文本文档']]);
    const view = menu[0].submenu;
    assert.deepEqual(view.map((item) => item.separator ? '-' : item.key), [
      'view:large', 'view:medium', 'view:small', '-', 'arrange:on', 'snap:on', 'showicons:off',
    ]);
    assert.ok(menu[4].disabled && menu[5].disabled, 'nothing to paste or undo');
    // The shell's own part follows, with the verb the program registered for the desktop; its paste and new
    // items are the program's above, so each action shows once.
    assert.deepEqual(menu.slice(8).filter((item) => !item.separator).map((item) => item.label), [
      '显示设置(&D)', '个性化(&I)', '新建 Kelo 格子', '属性(&R)',
    ]);
  });

  test('a drag that reaches another program goes to drag_out with the file items only', async () => {
    const page = await open(browser, host, contexts);
    const desktop = seedDesktop(host, { 'out.txt': 'o' });
    writeState(host, { view: { snap_to_grid: false }, pointer: { over_other_app: true } });
    await mount(page);
    await icon(page, 'out.txt').click();
    await icon(page, '回收站').click({ modifiers: ['Control'] });
    const box = await icon(page, 'out.txt').boundingBox();
    const start = await page.evaluate((k) => ({ ...window.__layer.positions.get(k) }), keyOf(path.join(desktop, 'out.txt')));
    await page.mouse.move(box.x + 10, box.y + 10);
    await page.mouse.down();
    await page.mouse.move(box.x + 80, box.y + 40, { steps: 4 });
    await eventually(() => existsSync(dragLog) && readFileSync(dragLog, 'utf8').trim().length > 0);
    await page.mouse.up();
    const request = JSON.parse(readFileSync(dragLog, 'utf8').trim().split('\n').at(-1));
    assert.deepEqual(request.paths, [path.join(desktop, 'out.txt')]);
    // The icons went back where they started; nothing was stored.
    assert.equal(await page.locator('.desk-loose-icon.dragging').count(), 0);
    assert.deepEqual(await page.evaluate((k) => window.__layer.positions.get(k), keyOf(path.join(desktop, 'out.txt'))), start);

    // Only virtual items: never asked whether the pointer is elsewhere, never a shell drag.
    await page.mouse.click(700, 500);
    await icon(page, '回收站').click();
    const asked = () => page.evaluate(() => window.__iconLog.calls.filter((c) => c.name === 'cursorOverOtherApp').length);
    const before = await asked();
    const bin = await icon(page, '回收站').boundingBox();
    await page.mouse.move(bin.x + 10, bin.y + 10);
    await page.mouse.down();
    await page.mouse.move(bin.x + 300, bin.y + 200, { steps: 4 });
    await page.mouse.up();
    assert.equal(await asked(), before);
  });
});
