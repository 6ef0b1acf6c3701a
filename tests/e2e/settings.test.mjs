// The settings dialog on a test page of the real host: every control lands in its own store on disk or in
// the page's local storage, a refused write leaves the stored state showing, a second page's local change
// is taken in, and About's update check asks a loopback feed.
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, describe, test } from 'node:test';
import { openFixturePage } from './support/fixturePage.mjs';
import { eventually, shareHostAndBrowser } from './support/host.mjs';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const ENTRY = path.join(repo, 'tests/e2e/fixtures/settingsFixture.js');
const SHOTS = '/tmp/settings-shots';
const PLATFORM = { x64: 'linux-x86_64', arm64: 'linux-aarch64', ia32: 'linux-i686', arm: 'linux-armv7' }[
  process.arch
];

// The updater wants a well-formed public key; the check itself verifies nothing.
function publicKey() {
  const { publicKey: key } = crypto.generateKeyPairSync('ed25519');
  const raw = Buffer.from(key.export({ format: 'jwk' }).x, 'base64url');
  const line = Buffer.concat([Buffer.from('Ed'), crypto.randomBytes(8), raw]).toString('base64');
  return Buffer.from(`untrusted comment: minisign public key\n${line}\n`).toString('base64');
}

function startFeed() {
  const feed = { version: '1.0.3' };
  const server = http.createServer((req, res) => {
    if (req.url !== '/kelo/updater/latest.json') return res.writeHead(404).end();
    res.writeHead(200, { 'Content-Type': 'application/json' });
    res.end(
      JSON.stringify({
        version: feed.version,
        notes: '桌面图标排列更稳',
        pub_date: '2025-02-01T08:00:00Z',
        platforms: { [PLATFORM]: { url: `${feed.base}/pkg`, signature: 'c2ln' } },
      }),
    );
  });
  return new Promise((resolve) =>
    server.listen(0, '127.0.0.1', () => {
      feed.base = `http://127.0.0.1:${server.address().port}`;
      feed.close = () => new Promise((done) => server.close(done));
      resolve(feed);
    }),
  );
}

// Up before the host starts: the host reads its feed from the environment.
const feed = await startFeed();
after(() => feed.close());
const feedOptions = {
  extraEnv: {
    KELO_TEST_UPDATER_ENDPOINT: `${feed.base}/kelo/updater/latest.json`,
    KELO_TEST_UPDATER_PUBKEY: publicKey(),
  },
};

let host;
let chrome;
shareHostAndBrowser((h, c) => {
  host = h;
  chrome = c;
}, feedOptions);

const dataDir = () => path.join(host.home.env.XDG_DATA_HOME, 'com.kelo.app');
const settingsFile = () => path.join(dataDir(), 'settings.json');
const autostartFile = () => path.join(host.home.env.XDG_CONFIG_HOME, 'autostart', 'Kelo.desktop');
const readSettings = () => JSON.parse(readFileSync(settingsFile(), 'utf8'));
const localSettings = (page) => page.evaluate(() => JSON.parse(localStorage.getItem('kelo.settings')));

async function openSettingsPage(options = {}) {
  const opened = await openFixturePage(chrome.browser, host, { entry: ENTRY, ...options });
  return opened;
}

function resetStores(document) {
  rmSync(settingsFile(), { recursive: true, force: true });
  rmSync(path.join(host.home.env.XDG_CONFIG_HOME, 'autostart'), { recursive: true, force: true });
  mkdirSync(dataDir(), { recursive: true });
  if (document) writeFileSync(settingsFile(), JSON.stringify(document));
}

async function openDialog(page) {
  await page.locator('.fixture-settings').click();
  await page.locator('.settings-box').waitFor();
}

const row = (page, id) => page.locator(`.settings-row[data-setting="${id}"]`);
const switchOf = (page, id) => row(page, id).locator('.settings-switch');
const checked = (page, id) => switchOf(page, id).getAttribute('aria-checked');
const selectShows = (page, id) => row(page, id).locator('.ds-select-label').textContent();
// Read at once: the toast is gone again after a few seconds.
const shownToast = (page) => page.evaluate(() => document.querySelector('#toast-bar.show')?.textContent ?? null);
const toastIs = (page, text) => eventually(async () => (await shownToast(page)) === text);
const nav = (page, label) => page.locator('.settings-nav-item', { hasText: label }).click();

async function toggle(page, id) {
  const before = await checked(page, id);
  await switchOf(page, id).click();
  await eventually(async () => (await switchOf(page, id).isEnabled()) && (await checked(page, id)) !== before);
}

async function pick(page, id, label) {
  await row(page, id).locator('.ds-select-trigger').click();
  await page.locator('.ds-select-option', { hasText: label }).click();
  await eventually(async () => !(await row(page, id).locator('.ds-select').getAttribute('class')).includes('busy'));
}

describe('settings dialog against the real host', () => {
  test('each control reaches settings.json, local storage or the autostart entry', async () => {
    resetStores({ desktop: { iconSize: 'large' }, other: { kept: true } });
    const { context, page } = await openSettingsPage();
    // A second click while the first is still opening the dialog.
    await page.locator('.fixture-settings').dblclick();
    await page.locator('.settings-box').waitFor();
    assert.equal(await page.locator('.settings-box').count(), 1);

    // Autostart: the entry on disk starts the desktop layer.
    await eventually(() => switchOf(page, 'general.autostart').isEnabled());
    assert.equal(await checked(page, 'general.autostart'), 'false');
    await toggle(page, 'general.autostart');
    await toastIs(page, '已开启开机自启：登录后直接进入桌面层');
    assert.match(readFileSync(autostartFile(), 'utf8'), /^Exec=.*--desktop/m);
    await toggle(page, 'general.autostart');
    await toastIs(page, '已关闭开机自启');
    assert.equal(existsSync(autostartFile()), false);

    // Local switches: this page's local storage.
    await toggle(page, 'display.showHidden');
    await toggle(page, 'display.colorFilter');
    const local = await localSettings(page);
    assert.deepEqual([local.showHidden, local.colorFilter], [true, false]);

    // The settings document, one member per control; members it does not know stay.
    await nav(page, '桌面');
    assert.equal(await selectShows(page, 'desktop.iconSize'), '大图标');
    await toggle(page, 'desktop.takeover');
    await pick(page, 'desktop.iconSize', '小图标');
    await pick(page, 'desktop.sortBy', '按修改时间');
    await toggle(page, 'desktop.autoArrange');
    await pick(page, 'desktop.sortDescending', '递减');
    assert.deepEqual(readSettings(), {
      desktop: { takeover: false, iconSize: 'small', sortBy: 'modified', autoArrange: true, sortDescending: true },
      other: { kept: true },
    });
    await page.locator('.settings-action').click();
    assert.deepEqual(await page.evaluate(() => window.__fixtureLog), [
      ['display'],
      ['display'],
      ['takeover', false],
      ['recover'],
    ]);

    // Opened again, the dialog shows what is stored.
    await page.keyboard.press('Escape');
    assert.equal(await page.locator('.settings-backdrop').count(), 0);
    await openDialog(page);
    await eventually(() => switchOf(page, 'general.autostart').isEnabled());
    assert.equal(await checked(page, 'display.showHidden'), 'true');
    await nav(page, '桌面');
    assert.equal(await checked(page, 'desktop.takeover'), 'false');
    assert.equal(await selectShows(page, 'desktop.sortBy'), '按修改时间');
    assert.equal(await selectShows(page, 'desktop.sortDescending'), '递减');
    await context.close();
  });

  test('a refused write keeps the stored state showing, with the host text in the toast', async () => {
    resetStores({ desktop: { autoArrange: true, sortBy: 'name' } });
    const { context, page } = await openSettingsPage();
    await openDialog(page);
    await nav(page, '桌面');
    rmSync(settingsFile());
    mkdirSync(settingsFile());

    await switchOf(page, 'desktop.autoArrange').click();
    await toastIs(page, '无法保存设置：无法读取设置：是一个目录 (os error 21)');
    await eventually(() => switchOf(page, 'desktop.autoArrange').isEnabled());
    assert.equal(await checked(page, 'desktop.autoArrange'), 'true');
    assert.ok(await page.locator('#toast-bar').evaluate((n) => n.classList.contains('error')));

    await page.locator('#toast-bar').evaluate((n) => n.classList.remove('show'));
    await row(page, 'desktop.sortBy').locator('.ds-select-trigger').click();
    await page.locator('.ds-select-option', { hasText: '按大小' }).click();
    await toastIs(page, '无法保存设置：无法读取设置：是一个目录 (os error 21)');
    await eventually(async () => (await selectShows(page, 'desktop.sortBy')) === '按名称');

    // Autostart whose folder cannot be made: the switch stays off.
    await nav(page, '通用');
    await eventually(() => switchOf(page, 'general.autostart').isEnabled());
    writeFileSync(path.join(host.home.env.XDG_CONFIG_HOME, 'autostart'), 'not a folder');
    await switchOf(page, 'general.autostart').click();
    await toastIs(page, '无法修改开机自启：无法打开 XDG 自启项（错误码 20）');
    await eventually(() => switchOf(page, 'general.autostart').isEnabled());
    assert.equal(await checked(page, 'general.autostart'), 'false');
    await context.close();
  });

  test("a second page's local-storage change is taken in and kept by this page's next save", async () => {
    resetStores();
    const { context, page } = await openSettingsPage();
    await openDialog(page);
    const other = await context.newPage();
    const url = new URL(page.url());
    url.searchParams.set('id', 'other');
    await other.goto(url.href);
    await other.waitForFunction(() => typeof window.__KELO_IPC__?.invoke === 'function');
    await openDialog(other);
    await toggle(other, 'display.showHidden');

    await eventually(async () => (await checked(page, 'display.showHidden')) === 'true');
    await toggle(page, 'display.colorFilter');
    const local = await localSettings(page);
    assert.deepEqual([local.showHidden, local.colorFilter], [true, false]);
    await context.close();
  });

  test("About's update check asks the feed: up to date, then a newer version", async () => {
    const { context, page } = await openSettingsPage();
    await openDialog(page);
    await nav(page, '关于');
    await eventually(async () => (await page.locator('.settings-about-version').textContent()) === 'v1.0.3');
    const button = page.locator('.settings-about-update');
    feed.version = '1.0.3';
    await button.click();
    await toastIs(page, '已是最新版本 v1.0.3');
    assert.equal(await button.textContent(), '检查更新');
    assert.equal(await button.isEnabled(), true);

    feed.version = '1.0.4';
    await button.click();
    await page.locator('.update-dialog').waitFor();
    assert.equal(await page.locator('.update-dialog .modal-title').textContent(), '发现新版本 v1.0.4');
    // Escape belongs to the update dialog above: the settings stay.
    await page.keyboard.press('Escape');
    assert.equal(await page.locator('.settings-box').count(), 1);
    await page.locator('.update-dialog button', { hasText: '稍后' }).click();
    assert.equal(await button.textContent(), '检查更新');
    await context.close();
  });

  test('screenshots in light and dark', async () => {
    resetStores({ desktop: { takeover: true, sortBy: 'name' } });
    mkdirSync(SHOTS, { recursive: true });
    for (const colorScheme of ['light', 'dark']) {
      const { context, page } = await openSettingsPage({ colorScheme });
      await openDialog(page);
      await eventually(() => switchOf(page, 'general.autostart').isEnabled());
      await page.screenshot({ path: `${SHOTS}/general-${colorScheme}.png` });
      await nav(page, '桌面');
      await row(page, 'desktop.sortBy').locator('.ds-select-trigger').click();
      await page.locator('.ds-select-menu').waitFor();
      await page.screenshot({ path: `${SHOTS}/desktop-${colorScheme}.png` });
      await page.keyboard.press('Escape');
      assert.equal(await page.locator('.settings-box').count(), 1, 'Escape closed the list only');
      await nav(page, '关于');
      await eventually(async () => (await page.locator('.settings-about-version').textContent()) !== '…');
      await page.screenshot({ path: `${SHOTS}/about-${colorScheme}.png` });
      await context.close();
    }
    const small = await openSettingsPage({ viewport: { width: 560, height: 420 } });
    await openDialog(small.page);
    await nav(small.page, '桌面');
    await small.page.screenshot({ path: `${SHOTS}/desktop-small.png` });
    await small.context.close();
  });
});
