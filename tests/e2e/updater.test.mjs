// The update dialog against the real host and a loopback update feed. The main window page does not offer
// the dialog yet, so the test bundles the dialog module by itself and serves it under /__test__/ on the
// host's own origin (intercepted by the browser, never asked of the host); the page imports it there and drives
// it like the main window will.
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import { copyFileSync, mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';
import * as esbuild from 'esbuild';
import { eventually, keloBinary, launchBrowser, openPage, startHost } from './support/host.mjs';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const PLATFORM = { x64: 'linux-x86_64', arm64: 'linux-aarch64', ia32: 'linux-i686', arm: 'linux-armv7' }[
  process.arch
];

// A minisign key pair of the test's own, and signatures in the Base64-of-the-file form the feed carries.
function makeKeys() {
  const { publicKey, privateKey } = crypto.generateKeyPairSync('ed25519');
  const raw = Buffer.from(publicKey.export({ format: 'jwk' }).x, 'base64url');
  const keyId = crypto.randomBytes(8);
  const keyLine = Buffer.concat([Buffer.from('Ed'), keyId, raw]).toString('base64');
  return {
    pubkey: Buffer.from(`untrusted comment: minisign public key\n${keyLine}\n`).toString('base64'),
    sign(content, trusted = `timestamp:${Math.floor(Date.now() / 1000)}\tfile:kelo`) {
      const hash = crypto.createHash('blake2b512').update(content).digest();
      const signature = crypto.sign(null, hash, privateKey);
      const global = crypto.sign(null, Buffer.concat([signature, Buffer.from(trusted)]), privateKey);
      const line = Buffer.concat([Buffer.from('ED'), keyId, signature]).toString('base64');
      const file =
        `untrusted comment: signature from minisign secret key\n${line}\n` +
        `trusted comment: ${trusted}\n${global.toString('base64')}\n`;
      return Buffer.from(file).toString('base64');
    },
  };
}

// Sends body two bytes every 100 ms, as a feed on a dying line would, until it is sent or the client gives up.
function trickle(res, body) {
  let at = 0;
  const next = () => {
    if (res.destroyed) return;
    if (at >= body.length) return res.end();
    res.write(body.subarray(at, at + 2));
    at += 2;
    setTimeout(next, 100);
  };
  next();
}

// The feed: its manifest and package change per test; the package can be paced, trickled or cut short, the
// manifest trickled.
function startFeed() {
  const feed = { manifest: null, manifestMode: 'whole', pkg: Buffer.alloc(0), mode: 'whole', requests: [] };
  const server = http.createServer((req, res) => {
    feed.requests.push(req.url);
    if (req.url === '/kelo/updater/latest.json') {
      const text = Buffer.from(JSON.stringify(feed.manifest));
      res.writeHead(200, { 'Content-Type': 'application/json', 'Content-Length': text.length });
      if (feed.manifestMode === 'trickle') return trickle(res, text);
      res.end(text);
      return;
    }
    if (req.url !== '/pkg') {
      res.writeHead(404).end();
      return;
    }
    const body = feed.pkg;
    if (feed.mode === 'truncated') {
      res.writeHead(200, { 'Content-Length': body.length });
      res.write(body.subarray(0, body.length >> 1), () => res.destroy());
      return;
    }
    if (feed.mode === 'trickle') {
      res.writeHead(200, { 'Content-Length': body.length });
      trickle(res, body);
      return;
    }
    if (feed.mode === 'paced') {
      res.writeHead(200, { 'Content-Length': body.length });
      const step = Math.ceil(body.length / 8);
      let at = 0;
      const next = () => {
        if (at >= body.length) return res.end();
        res.write(body.subarray(at, at + step));
        at += step;
        setTimeout(next, 120);
      };
      next();
      return;
    }
    res.writeHead(200, { 'Content-Length': body.length });
    res.end(body);
  });
  return new Promise((resolve) =>
    server.listen(0, '127.0.0.1', () => {
      feed.base = `http://127.0.0.1:${server.address().port}`;
      feed.close = () => new Promise((done) => server.close(done));
      resolve(feed);
    }),
  );
}

function manifestFor(feed, version, signature, notes = '修复若干问题') {
  return {
    version,
    notes,
    pub_date: '2025-02-01T08:00:00Z',
    platforms: { [PLATFORM]: { url: `${feed.base}/pkg`, signature } },
  };
}

async function bundleDialog(outdir) {
  await esbuild.build({
    absWorkingDir: repo,
    entryPoints: {
      updaterUi: path.join(repo, 'frontend/src/app/updater/updaterUi.js'),
      app: path.join(repo, 'frontend/src/framework/app.js'),
      updater: path.join(repo, 'frontend/src/framework/updater.js'),
    },
    bundle: true,
    format: 'esm',
    splitting: true,
    outdir,
    logLevel: 'warning',
  });
}

// A copy of the program in a folder of its own, so that an install replaces the copy and nothing else.
function copyProgram() {
  const dir = mkdtempSync(path.join(os.tmpdir(), 'kelo-update-target-'));
  const binary = path.join(dir, 'kelo');
  copyFileSync(keloBinary, binary);
  return { binary, remove: () => rmSync(dir, { recursive: true, force: true }) };
}

const digest = (file) => crypto.createHash('sha256').update(readFileSync(file)).digest('hex');

describe('update check and dialog against a loopback feed', () => {
  let feed;
  let keys;
  let chrome;
  let bundleDir;
  const started = [];

  before(async () => {
    keys = makeKeys();
    feed = await startFeed();
    bundleDir = mkdtempSync(path.join(os.tmpdir(), 'kelo-update-ui-'));
    await bundleDialog(bundleDir);
    chrome = await launchBrowser();
  });
  after(async () => {
    for (const { host, copy } of started) {
      await host.stop();
      copy.remove();
    }
    await chrome?.close();
    await feed?.close();
    rmSync(bundleDir, { recursive: true, force: true });
  });

  async function startCopy(extraEnv = {}) {
    const copy = copyProgram();
    const host = await startHost({
      binary: copy.binary,
      extraEnv: {
        KELO_TEST_UPDATER_ENDPOINT: `${feed.base}/kelo/updater/latest.json`,
        KELO_TEST_UPDATER_PUBKEY: keys.pubkey,
        ...extraEnv,
      },
    });
    started.push({ host, copy });
    return { host, copy };
  }

  // A page of the host with the dialog module loaded as window.__ui.
  async function dialogPage(host) {
    const context = await chrome.browser.newContext();
    await context.route(`${host.origin}/__test__/**`, (route) => {
      const name = path.basename(new URL(route.request().url()).pathname);
      route.fulfill({ body: readFileSync(path.join(bundleDir, name)), contentType: 'text/javascript' });
    });
    const page = await openPage(context, host);
    await page.evaluate(async () => {
      window.__ui = await import('/__test__/updaterUi.js');
      window.__errors = [];
      const error = console.error.bind(console);
      console.error = (...args) => {
        window.__errors.push(args.map(String).join(' '));
        error(...args);
      };
    });
    return page;
  }

  const status = (page) => page.locator('.update-dialog .modal-progress + .modal-label');
  const statusIs = (page, text, options) =>
    eventually(async () => (await status(page).textContent()) === text, options);

  test('with no newer version the manual check says so and the quiet one shows nothing', async () => {
    const { host } = await startCopy();
    feed.manifest = manifestFor(feed, '1.0.3', keys.sign('x'));
    const page = await dialogPage(host);
    await page.evaluate(() => window.__ui.silentUpdateCheck());
    assert.equal(await page.locator('.update-dialog').count(), 0);
    await page.evaluate(() => document.body.append(window.__ui.createVersionButton()));
    const button = page.locator('body > button.brand-ver');
    await eventually(async () => (await button.textContent()) === 'v1.0.3');
    await button.click();
    await eventually(async () => (await page.locator('#toast-bar').textContent()) === '已是最新版本 v1.0.3');
    assert.equal(await button.textContent(), 'v1.0.3');
    assert.equal(await button.isEnabled(), true);
    await page.context().close();
  });

  test('a newer version opens the dialog; bad signatures and a cut download are refused', async () => {
    const { host, copy } = await startCopy();
    const before = digest(copy.binary);
    const pkg = Buffer.from('#!/bin/sh\necho new kelo\n' + '#'.repeat(50000));
    feed.pkg = pkg;
    feed.mode = 'whole';
    feed.manifest = manifestFor(feed, '1.0.4', keys.sign(Buffer.from('something else')));
    const page = await dialogPage(host);
    await page.evaluate(() => window.__ui.silentUpdateCheck());
    await page.locator('.update-dialog').waitFor();
    assert.equal(await page.locator('.update-dialog .modal-title').textContent(), '发现新版本 v1.0.4');
    assert.equal(
      await page.locator('.update-dialog .modal-box > .modal-label').first().textContent(),
      '当前版本 v1.0.3。更新会下载安装包并重启应用。',
    );
    assert.equal(await page.locator('.update-dialog .modal-notes').textContent(), '修复若干问题');

    for (const [mode, signature] of [
      ['whole', keys.sign(Buffer.from('something else'))],
      ['whole', makeKeys().sign(pkg)],
      ['truncated', keys.sign(pkg)],
    ]) {
      feed.mode = mode;
      feed.manifest = manifestFor(feed, '1.0.4', signature);
      const pkgRequests = feed.requests.filter((r) => r === '/pkg').length;
      await page.getByRole('button', { name: '下载并安装' }).click();
      await statusIs(page, '下载或安装失败，可稍后重试。');
      assert.equal(await page.getByRole('button', { name: '稍后' }).isEnabled(), true);
      assert.equal(await page.getByRole('button', { name: '下载并安装' }).isEnabled(), true);
      assert.equal(await page.locator('.update-dialog .modal-progress').isHidden(), true);
      assert.equal(feed.requests.filter((r) => r === '/pkg').length, pkgRequests + 1, 'downloaded once');
      assert.equal(digest(copy.binary), before, `${mode}: the program is untouched`);
      assert.equal(host.child.exitCode, null, 'the host keeps running');
    }
    const errors = await page.evaluate(() => window.__errors);
    assert.equal(errors.length, 3);
    assert.ok(errors.every((e) => e.startsWith('更新失败')), errors.join('\n'));
    assert.match(errors[0], /does not match its content/);
    assert.match(errors[1], /key other than the configured one/);
    assert.match(errors[2], /failed/);
    await page.context().close();
  });

  test('a trickling feed fails the check and the download at their deadlines with the failure texts', async () => {
    const { host, copy } = await startCopy({
      KELO_TEST_UPDATER_MANIFEST_DEADLINE_MS: '1500',
      KELO_TEST_UPDATER_DOWNLOAD_DEADLINE_MS: '2000',
    });
    const before = digest(copy.binary);
    const pkg = Buffer.from('#!/bin/sh\necho slow kelo\n' + '#'.repeat(5000));
    feed.pkg = pkg;
    feed.manifest = manifestFor(feed, '1.0.4', keys.sign(pkg));
    const page = await dialogPage(host);
    try {
      // The manual check: the button comes back and the toast says the check failed.
      feed.manifestMode = 'trickle';
      await page.evaluate(() => document.body.append(window.__ui.createVersionButton()));
      const button = page.locator('body > button.brand-ver');
      await eventually(async () => (await button.textContent()) === 'v1.0.3');
      const began = Date.now();
      await button.click();
      const toast = page.locator('#toast-bar');
      const failed = '检查更新失败，请稍后再试';
      await eventually(async () => (await toast.textContent()) === failed, { timeout: 6000 });
      assert.ok(Date.now() - began < 6000, 'the check ended at its deadline');
      assert.equal(await button.textContent(), 'v1.0.3');
      assert.equal(await button.isEnabled(), true);
      const checkErrors = await page.evaluate(() => window.__errors.splice(0));
      assert.equal(checkErrors.length, 1, checkErrors.join('\n'));
      assert.match(checkErrors[0], /^检查更新失败 .*no complete answer within 1500 ms/);

      // The download: the manifest comes whole, the package trickles.
      feed.manifestMode = 'whole';
      feed.mode = 'trickle';
      await page.evaluate(async () => window.__ui.showUpdateDialog(await window.__ui.checkForUpdate()));
      await page.getByRole('button', { name: '下载并安装' }).click();
      await statusIs(page, '下载或安装失败，可稍后重试。', { timeout: 8000 });
      assert.equal(await page.getByRole('button', { name: '下载并安装' }).isEnabled(), true);
      assert.equal(await page.locator('.update-dialog .modal-progress').isHidden(), true);
      const installErrors = await page.evaluate(() => window.__errors);
      assert.equal(installErrors.length, 1, installErrors.join('\n'));
      assert.match(installErrors[0], /^更新失败 .*\/pkg failed: no complete answer within 2 s/);
      assert.equal(digest(copy.binary), before, 'the program is untouched');
      assert.equal(host.child.exitCode, null, 'the host keeps running');
    } finally {
      feed.manifestMode = 'whole';
      feed.mode = 'whole';
      await page.context().close();
    }
  });

  test('a good update shows its progress, replaces the program and ends the host with code 0', async () => {
    const { host, copy } = await startCopy();
    const pkg = Buffer.concat([Buffer.from('#!/bin/sh\necho updated\n'), crypto.randomBytes(400000)]);
    feed.pkg = pkg;
    feed.mode = 'paced';
    feed.manifest = manifestFor(feed, '1.0.4', keys.sign(pkg));
    const page = await dialogPage(host);
    await page.evaluate(async () => {
      const update = await window.__ui.checkForUpdate();
      window.__ui.showUpdateDialog(update);
      window.__seen = [];
      const line = document.querySelector('.update-dialog .modal-progress + .modal-label');
      new MutationObserver(() => window.__seen.push(line.textContent)).observe(line, {
        childList: true,
        characterData: true,
        subtree: true,
      });
    });
    const exited = new Promise((resolve) => host.child.once('exit', (code) => resolve(code)));
    await page.getByRole('button', { name: '下载并安装' }).click();
    await statusIs(page, '安装完成，正在重启…', { timeout: 15000 });
    assert.equal(await exited, 0);
    const seen = await page.evaluate(() => window.__seen);
    const percents = seen
      .filter((t) => t.startsWith('正在下载… '))
      .map((t) => Number(t.slice('正在下载… '.length).replace('%', '')));
    assert.equal(seen[0], '正在下载…');
    assert.ok(percents.length >= 3, seen.join(' | '));
    assert.deepEqual([...percents].sort((a, b) => a - b), percents, 'never backwards');
    assert.ok(percents.every((p) => Number.isInteger(p) && p >= 0 && p <= 100));
    assert.equal(percents.at(-1), 100);
    assert.ok(percents.some((p) => p > 0 && p < 100), 'some step on the way');
    assert.equal(seen.at(-1), '安装完成，正在重启…');
    assert.equal(await page.locator('.update-dialog .modal-progress i').evaluate((i) => i.style.width), '100%');
    assert.equal(await page.getByRole('button', { name: '下载并安装' }).isDisabled(), true);
    assert.ok(readFileSync(copy.binary).equals(pkg), 'the copy is the new program');
    assert.equal(statSync(copy.binary).mode & 0o777, 0o755);
    await page.context().close();
  });
});
