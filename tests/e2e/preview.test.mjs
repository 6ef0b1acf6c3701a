// The preview panel on a test page of the real host: a text file through read_file_meta, a PNG and a WAV
// through the asset route, an unsupported file, a folder and a path that is gone.
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import zlib from 'node:zlib';
import { before, describe, test } from 'node:test';
import { openFixturePage } from './support/fixturePage.mjs';
import { eventually, shareHostAndBrowser } from './support/host.mjs';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const ENTRY = path.join(repo, 'tests/e2e/fixtures/previewFixture.js');
const SHOTS = '/tmp/app-shots';

function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'latin1');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(zlib.crc32(Buffer.concat([head.subarray(4), data])) >>> 0, 0);
  return Buffer.concat([head, data, crc]);
}

/** An RGB PNG of width × height: a blue-to-green gradient. */
function png(width, height) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 2, 0, 0, 0], 8);
  const rows = [];
  for (let y = 0; y < height; y += 1) {
    const row = Buffer.alloc(1 + width * 3);
    for (let x = 0; x < width; x += 1) row.set([40, Math.round((x / width) * 200), 220], 1 + x * 3);
    rows.push(row);
  }
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', zlib.deflateSync(Buffer.concat(rows))),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

/** Half a second of a 440 Hz tone, 8 kHz mono 16-bit PCM. */
function wav() {
  const rate = 8000;
  const samples = rate / 2;
  const data = Buffer.alloc(samples * 2);
  for (let i = 0; i < samples; i += 1) data.writeInt16LE(Math.round(Math.sin((i / rate) * 2 * Math.PI * 440) * 8000), i * 2);
  const head = Buffer.alloc(44);
  head.write('RIFF', 0, 'latin1');
  head.writeUInt32LE(36 + data.length, 4);
  head.write('WAVEfmt ', 8, 'latin1');
  head.writeUInt32LE(16, 16);
  head.writeUInt16LE(1, 20);
  head.writeUInt16LE(1, 22);
  head.writeUInt32LE(rate, 24);
  head.writeUInt32LE(rate * 2, 28);
  head.writeUInt16LE(2, 32);
  head.writeUInt16LE(16, 34);
  head.write('data', 36, 'latin1');
  head.writeUInt32LE(data.length, 40);
  return Buffer.concat([head, data]);
}

describe('preview panel', () => {
  let host;
  let chrome;
  let dir;
  shareHostAndBrowser((h, c) => {
    host = h;
    chrome = c;
  });

  const TEXT = '# 周报\n\n<img src=x onerror="window.__ran = true">\n' + '一行很长的文字，'.repeat(40) + '\n';
  before(() => {
    dir = path.join(host.home.env.HOME, '预览');
    mkdirSync(path.join(dir, 'notes.md'), { recursive: true });
    writeFileSync(path.join(dir, '周报.md'), TEXT);
    writeFileSync(path.join(dir, 'long.log'), 'a'.repeat(450 * 1024));
    writeFileSync(path.join(dir, 'gradient.png'), png(160, 90));
    writeFileSync(path.join(dir, 'tone.wav'), wav());
    writeFileSync(path.join(dir, 'archive.bin'), Buffer.alloc(5000, 7));
  });

  async function open(colorScheme) {
    const fixture = await openFixturePage(chrome.browser, host, { entry: ENTRY, label: 'board-preview', colorScheme });
    await fixture.page.addStyleTag({ path: path.join(repo, 'frontend/styles/preview.css') });
    return fixture;
  }
  const show = (page, name, isDir = false) =>
    page.evaluate(([p, d, n]) => window.__preview.show(p, d, n), [path.join(dir, name), isDir, name]);
  const body = (page) => page.locator('.preview-body');

  for (const colorScheme of ['light', 'dark']) {
    test(`text, picture, sound and the unsupported case (${colorScheme})`, async () => {
      const { context, page } = await open(colorScheme);
      try {
        assert.equal(await page.textContent('.preview-title'), '预览');
        assert.equal(await page.textContent('.preview-hint'), '选中文件后在此预览（文本 / 图片 / 音视频）');

        await show(page, '周报.md');
        await page.waitForSelector('pre.preview-text');
        assert.equal(await page.textContent('pre.preview-text'), TEXT);
        assert.equal(await body(page).locator('img').count(), 0);
        assert.equal(await page.evaluate(() => window.__ran), undefined);
        assert.equal(await page.textContent('.preview-title'), '周报.md');
        await page.screenshot({ path: `${SHOTS}/preview-text-${colorScheme}.png` });

        await show(page, 'long.log');
        await page.waitForSelector('pre.preview-text');
        const tail = await page.evaluate(() => document.querySelector('pre.preview-text').textContent.slice(-20));
        assert.ok(tail.endsWith('a…（仅预览前 400KB）'), tail);

        await show(page, 'gradient.png');
        const size = await eventually(() =>
          page.evaluate(() => {
            const img = document.querySelector('img.preview-image');
            return img?.complete && img.naturalWidth > 0 && [img.naturalWidth, img.naturalHeight, img.alt];
          }),
        );
        assert.deepEqual(size, [160, 90, 'gradient.png']);
        assert.match(await page.getAttribute('img.preview-image', 'src'), /\/asset\//);
        const facts = await page.$$eval('.preview-meta-grid > div', (lines) => lines.map((l) => l.textContent));
        assert.equal(facts[0], '类型 image');
        assert.match(facts[1], /^大小 \d+(\.\d)? (B|KB)$/);
        assert.match(facts[2], /^修改 \d{4}-\d\d-\d\d \d\d:\d\d$/);
        await page.screenshot({ path: `${SHOTS}/preview-image-${colorScheme}.png` });

        await show(page, 'tone.wav');
        const duration = await eventually(() =>
          page.evaluate(() => {
            const audio = document.querySelector('.preview-media audio');
            return audio && audio.readyState >= 1 && audio.duration;
          }),
        );
        assert.ok(Math.abs(duration - 0.5) < 0.05, `duration ${duration}`);
        assert.equal(await page.locator('.preview-media .file-ic.kind-audio').count(), 1);
        await page.screenshot({ path: `${SHOTS}/preview-audio-${colorScheme}.png` });

        await show(page, 'archive.bin');
        await page.waitForSelector('.preview-hint .kind-file', { state: 'attached' });
        assert.equal(await page.textContent('.preview-hint'), '不支持该格式的内置预览');
        assert.deepEqual(
          (await page.$$eval('.preview-meta-grid > div', (lines) => lines.map((l) => l.textContent))).slice(0, 2),
          ['类型 file', '大小 4.9 KB'],
        );
        await page.screenshot({ path: `${SHOTS}/preview-unsupported-${colorScheme}.png` });
      } finally {
        await context.close();
      }
    });
  }

  test('a folder is shown as such without a read; a path that is gone shows the host\'s error', async () => {
    const { context, page } = await open('light');
    try {
      await page.evaluate(() => {
        const real = window.__preview.host;
        window.__reads = [];
        window.__preview.host = {
          ...real,
          readFileMeta: (p) => {
            window.__reads.push(p);
            return real.readFileMeta(p);
          },
        };
      });
      await show(page, 'notes.md', true);
      assert.equal(await page.textContent('.preview-hint'), '文件夹');
      await show(page, 'gone.txt');
      await page.waitForSelector('.preview-error');
      assert.match(await page.textContent('.preview-error'), /^无法预览：.*os error 2/);
      // The same file again is not read again; after the error a newer selection is drawn.
      await show(page, 'gone.txt');
      assert.deepEqual(await page.evaluate(() => window.__reads), [path.join(dir, 'gone.txt')]);
      await page.screenshot({ path: `${SHOTS}/preview-error-light.png` });
    } finally {
      await context.close();
    }
  });
});
