import assert from 'node:assert/strict';
import { writeFileSync, mkdirSync } from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import zlib from 'node:zlib';
import { after, before, describe, test } from 'node:test';
import { launchBrowser, openPage, rawRequest, startHost } from './support/host.mjs';

// A 2 x 1 PNG, enough for the browser to decode and report its size.
function tinyPng() {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (buf) => {
    let c = 0xffffffff;
    for (const b of buf) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const len = Buffer.alloc(4);
    len.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type), data]);
    const sum = Buffer.alloc(4);
    sum.writeUInt32BE(crc(body));
    return Buffer.concat([len, body, sum]);
  };
  const ihdr = Buffer.from([0, 0, 0, 2, 0, 0, 0, 1, 8, 2, 0, 0, 0]);
  const pixels = zlib.deflateSync(Buffer.from([0, 255, 0, 0, 0, 0, 255]));
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr),
    chunk('IDAT', pixels),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

describe('the asset route for local files', () => {
  let host;
  let chrome;
  let dir;
  let bytes;
  before(async () => {
    host = await startHost();
    chrome = await launchBrowser();
    dir = path.join(host.home.root, 'files with space', '图片');
    mkdirSync(dir, { recursive: true });
    bytes = Buffer.from(Array.from({ length: 100000 }, (_, i) => i % 251));
    writeFileSync(path.join(dir, 'data #1.bin'), bytes);
    writeFileSync(path.join(dir, 'dot.PNG'), tinyPng());
    writeFileSync(path.join(dir, 'page.html'), '<script>parent.postMessage("ran", "*")</script>');
  });
  after(async () => {
    await chrome?.close();
    await host?.stop();
  });

  const url = (file) => `/asset/${encodeURIComponent(path.join(dir, file))}?token=${host.token}`;
  const get = (file, headers = {}, method = 'GET') =>
    rawRequest(host.port, { method, path: url(file), headers: { Host: `127.0.0.1:${host.port}`, ...headers } });

  test('whole files and byte ranges, each with the sandbox headers', async () => {
    const cases = [
      { range: undefined, status: 200, from: 0, to: bytes.length },
      { range: 'bytes=10-19', status: 206, from: 10, to: 20, contentRange: `bytes 10-19/${bytes.length}` },
      { range: 'bytes=99990-', status: 206, from: 99990, to: bytes.length },
      { range: 'bytes=-5', status: 206, from: bytes.length - 5, to: bytes.length },
      { range: 'bytes=99999-200000', status: 206, from: 99999, to: bytes.length },
      { range: 'bytes=0-1,5-6', status: 200, from: 0, to: bytes.length },
      { range: 'bytes=100000-', status: 416, contentRange: `bytes */${bytes.length}` },
    ];
    for (const c of cases) {
      const res = await get('data #1.bin', c.range ? { Range: c.range } : {});
      assert.equal(res.status, c.status, c.range);
      assert.equal(res.headers['x-content-type-options'], 'nosniff', c.range);
      assert.equal(res.headers['content-security-policy'], 'sandbox', c.range);
      if (c.contentRange) assert.equal(res.headers['content-range'], c.contentRange, c.range);
      if (c.status !== 416) {
        assert.equal(res.headers['content-type'], 'application/octet-stream');
        assert.deepEqual(res.body, bytes.subarray(c.from, c.to), c.range);
      }
    }
    const head = await get('data #1.bin', {}, 'HEAD');
    assert.equal(head.headers['content-length'], String(bytes.length));
    assert.equal(head.body.length, 0);
  });

  test('content type by extension, and 404 for what is no readable file', async () => {
    assert.equal((await get('dot.PNG')).headers['content-type'], 'image/png');
    assert.equal((await get('page.html')).headers['content-type'], 'text/html');
    assert.equal((await get('missing.bin')).status, 404);
    assert.equal((await get('')).status, 404, 'a folder');
    const relative = await rawRequest(host.port, {
      path: `/asset/relative%2Fpath?token=${host.token}`,
      headers: { Host: `127.0.0.1:${host.port}` },
    });
    assert.equal(relative.status, 404);
  });

  // A page writes each byte of a name that is not UTF-8 as that byte, percent-encoded: the URL reaches that
  // file, not the one whose name holds U+FFFD in its place.
  test('a name that is not UTF-8 is served by its bytes', async () => {
    writeFileSync(Buffer.concat([Buffer.from(`${dir}/x`), Buffer.from([0xff]), Buffer.from('.bin')]), 'VICTIM');
    writeFileSync(path.join(dir, 'x\uFFFD.bin'), 'BYSTANDER');
    const cases = [
      ['%FF', 200, 'VICTIM'],
      ['%EF%BF%BD', 200, 'BYSTANDER'],
      ['%FE', 404, null],
    ];
    for (const [escaped, status, text] of cases) {
      const res = await rawRequest(host.port, {
        path: `/asset/${encodeURIComponent(`${dir}/x`)}${escaped}.bin?token=${host.token}`,
        headers: { Host: `127.0.0.1:${host.port}` },
      });
      assert.equal(res.status, status, escaped);
      if (text) assert.equal(res.body.toString(), text, escaped);
    }
  });

  test('a page shows a local image and reads a range through the converted URL', async () => {
    const context = await chrome.browser.newContext();
    const page = await openPage(context, host);
    const target = path.join(dir, 'dot.PNG');
    const image = await page.evaluate(async (p) => {
      const img = new Image();
      img.src = `${location.origin}/asset/${encodeURIComponent(p)}`;
      await img.decode();
      return [img.naturalWidth, img.naturalHeight];
    }, target);
    assert.deepEqual(image, [2, 1]);
    const ranged = await page.evaluate(async (p) => {
      const res = await fetch(`${location.origin}/asset/${encodeURIComponent(p)}`, { headers: { Range: 'bytes=2-4' } });
      return [res.status, [...new Uint8Array(await res.arrayBuffer())]];
    }, path.join(dir, 'data #1.bin'));
    assert.deepEqual(ranged, [206, [2, 3, 4]]);
    // Served under the sandbox policy, a local HTML file cannot run script in the app's origin.
    const ran = await page.evaluate(async (p) => {
      const frame = document.createElement('iframe');
      frame.src = `${location.origin}/asset/${encodeURIComponent(p)}`;
      const heard = new Promise((resolve) => {
        window.addEventListener('message', () => resolve(true));
        setTimeout(() => resolve(false), 800);
      });
      document.body.append(frame);
      return heard;
    }, path.join(dir, 'page.html'));
    assert.equal(ran, false);
    await context.close();
  });

  test('a page of another port cannot frame the app, nor show or run a local file', async () => {
    writeFileSync(path.join(dir, 'conf.js'), 'window.ranLocalScript = true;');
    const context = await chrome.browser.newContext();
    // The app's own page first: its cookie then goes with every request to the host, as in a user's browser.
    await openPage(context, host);
    const asset = (file) => `${host.origin}/asset/${encodeURIComponent(path.join(dir, file))}`;
    const other = http.createServer((req, res) => {
      res.setHeader('Content-Type', 'text/html');
      res.end(
        `<iframe src="${host.origin}/index.html"></iframe><img src="${asset('dot.PNG')}">` +
          `<script src="${asset('conf.js')}"></script>`,
      );
    });
    await new Promise((resolve) => other.listen(0, '127.0.0.1', resolve));
    try {
      const page = await context.newPage();
      await page.goto(`http://127.0.0.1:${other.address().port}/`, { waitUntil: 'load' });
      const seen = await page.evaluate(() => ({
        width: document.querySelector('img').naturalWidth,
        ran: window.ranLocalScript === true,
      }));
      assert.deepEqual(seen, { width: 0, ran: false });
      const framed = page.frames().find((frame) => frame !== page.mainFrame());
      assert.doesNotMatch(framed.url(), /index\.html/, 'the framed page is refused');
    } finally {
      other.close();
      await context.close();
    }
  });
});
