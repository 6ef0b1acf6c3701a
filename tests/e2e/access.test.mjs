import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { rawRequest, startHost, upgradeHeaders } from './support/host.mjs';

describe('loopback access control', () => {
  let host;
  let own;
  before(async () => {
    host = await startHost();
    own = `127.0.0.1:${host.port}`;
  });
  after(async () => host?.stop());

  const page = (query) => `/index.html${query}`;

  test('refused: no token, a wrong token, a foreign Host, a foreign or null Origin', async () => {
    const wrong = host.token.replace(/^./, (c) => (c === '0' ? '1' : '0'));
    // Without this run's token (an old tab of an earlier run, reloaded) the refusal is a page that says why.
    const cases = [
      { name: 'no token', path: page(''), headers: { Host: own }, explained: true },
      { name: 'wrong token', path: page(`?token=${wrong}`), headers: { Host: own }, explained: true },
      { name: 'short token', path: page(`?token=${host.token.slice(1)}`), headers: { Host: own }, explained: true },
      {
        name: 'wrong cookie',
        path: page(''),
        headers: { Host: own, Cookie: `kelo_${host.port}=${wrong}` },
        explained: true,
      },
      {
        name: 'other port cookie',
        path: page(''),
        headers: { Host: own, Cookie: `kelo_1=${host.token}` },
        explained: true,
      },
      { name: 'a local file', path: `/asset/${encodeURIComponent('/etc/hostname')}`, headers: { Host: own }, explained: true },
      { name: 'foreign Host', path: page(`?token=${host.token}`), headers: { Host: `evil.example:${host.port}` } },
      { name: 'Host without port', path: page(`?token=${host.token}`), headers: { Host: '127.0.0.1' } },
      { name: 'foreign Origin', path: page(`?token=${host.token}`), headers: { Host: own, Origin: 'http://evil.example' } },
      { name: 'Origin null', path: page(`?token=${host.token}`), headers: { Host: own, Origin: 'null' } },
    ];
    for (const c of cases) {
      const res = await rawRequest(host.port, c);
      assert.equal(res.status, 403, c.name);
      assert.equal(res.headers['set-cookie'], undefined, c.name);
      if (!c.explained) {
        assert.equal(res.body.toString(), 'Forbidden', c.name);
        continue;
      }
      assert.equal(res.headers['content-type'], 'text/html; charset=utf-8', c.name);
      assert.equal(res.headers['x-content-type-options'], 'nosniff', c.name);
      assert.equal(res.headers['cache-control'], 'no-store', c.name);
      // It may load and run nothing, and nothing may frame it.
      const body = res.body.toString();
      const style = createHash('sha256').update(body.match(/<style>([^<]*)<\/style>/)[1]).digest('base64');
      assert.equal(
        res.headers['content-security-policy'],
        `default-src 'none'; style-src 'sha256-${style}'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'`,
        c.name,
      );
      assert.match(body, /<meta charset="utf-8">/, c.name);
      assert.match(body, /<h1>此地址已失效<\/h1>/, c.name);
      assert.match(body, /Kelo 已退出或已重新启动/, c.name);
      assert.match(body, /再次运行 <code>kelo<\/code> 会打印正在运行的 Kelo 的地址/, c.name);
      assert.doesNotMatch(body, /<script|<link|src=|href=|@import|url\(/i, c.name);
    }
  });

  test('refused WebSocket upgrades: no token, foreign Origin, Origin null, a label of no window kind', async () => {
    const cases = [
      { name: 'no token', status: 403, path: '/ipc?label=main', headers: upgradeHeaders({ Host: own }) },
      {
        name: 'foreign Origin',
        status: 403,
        path: `/ipc?label=main&token=${host.token}`,
        headers: upgradeHeaders({ Host: own, Origin: 'http://evil.example' }),
      },
      {
        name: 'Origin null',
        status: 403,
        path: `/ipc?label=main&token=${host.token}`,
        headers: upgradeHeaders({ Host: own, Origin: 'null' }),
      },
      {
        name: 'other port origin',
        status: 403,
        path: `/ipc?label=main&token=${host.token}`,
        headers: upgradeHeaders({ Host: own, Origin: 'http://127.0.0.1:1' }),
      },
      ...['other', 'board-', `board-${'x'.repeat(65)}`, 'board-a.b', 'Main'].map((label) => ({
        name: `label ${label}`,
        status: 400,
        path: `/ipc?label=${encodeURIComponent(label)}&token=${host.token}`,
        headers: upgradeHeaders({ Host: own }),
      })),
    ];
    for (const c of cases) assert.equal((await rawRequest(host.port, c)).status, c.status, c.name);
  });

  test('accepted: the page with the token sets the cookie, which then opens the other paths', async () => {
    const res = await rawRequest(host.port, { path: page(`?token=${host.token}`), headers: { Host: own } });
    assert.equal(res.status, 200);
    assert.match(res.headers['content-type'], /^text\/html/);
    const cookie = res.headers['set-cookie'][0];
    assert.equal(cookie, `kelo_${host.port}=${host.token}; Path=/; HttpOnly; SameSite=Strict`);
    const jar = { Cookie: cookie.split(';')[0] };

    const script = res.body.toString().match(/src="(\/assets\/[^"]+\.js)"/)[1];
    const style = res.body.toString().match(/href="(\/assets\/[^"]+\.css)"/)[1];
    const js = await rawRequest(host.port, { path: script, headers: { Host: `localhost:${host.port}`, ...jar } });
    assert.equal(js.status, 200);
    assert.equal(js.headers['content-type'], 'text/javascript');
    const css = await rawRequest(host.port, { path: style, headers: { Host: own, ...jar } });
    assert.equal(css.headers['content-type'], 'text/css');

    // The query takes no part in the lookup.
    const board = await rawRequest(host.port, { path: page('?host=board&id=x'), headers: { Host: own, ...jar } });
    assert.equal(board.status, 200);
    assert.deepEqual(board.body, res.body);
    const head = await rawRequest(host.port, { method: 'HEAD', path: page(''), headers: { Host: own, ...jar } });
    assert.equal(head.status, 200);

    const missing = await rawRequest(host.port, { path: '/assets/none.js', headers: { Host: own, ...jar } });
    assert.equal(missing.status, 404);
    const post = await rawRequest(host.port, { method: 'POST', path: page(''), headers: { Host: own, ...jar } });
    assert.equal(post.status, 405);

    for (const headers of [
      upgradeHeaders({ Host: own, ...jar }),
      upgradeHeaders({ Host: own, Origin: `http://${own}`, ...jar }),
      upgradeHeaders({ Host: `localhost:${host.port}`, Origin: `http://localhost:${host.port}`, ...jar }),
    ]) {
      assert.equal((await rawRequest(host.port, { path: '/ipc?label=board-ok', headers })).status, 101);
    }
    const tool = upgradeHeaders({ Host: own });
    assert.equal((await rawRequest(host.port, { path: `/ipc?label=main&token=${host.token}`, headers: tool })).status, 101);
  });

  test('an upgrade with two Origin headers is refused with 400, whichever of them is our own', async () => {
    const ours = `http://${own}`;
    for (const origins of [
      [ours, 'http://127.0.0.1:1'],
      ['http://127.0.0.1:1', ours],
      [ours, ours],
    ]) {
      const res = await rawRequest(host.port, {
        path: `/ipc?label=main&token=${host.token}`,
        headers: [...Object.entries(upgradeHeaders({ Host: own })).flat(), ...origins.flatMap((o) => ['Origin', o])],
      });
      assert.equal(res.status, 400, origins.join(' then '));
    }
  });

  test('no other origin may frame a page or embed what the server answers', async () => {
    const res = await rawRequest(host.port, { path: page(`?token=${host.token}`), headers: { Host: own } });
    const jar = { Cookie: res.headers['set-cookie'][0].split(';')[0] };
    const script = res.body.toString().match(/src="(\/assets\/[^"]+\.js)"/)[1];
    const file = path.join(host.home.root, 'shown.png');
    fs.writeFileSync(file, Buffer.alloc(10, 1));
    const cases = [
      { name: 'the page', path: page(''), framing: true },
      { name: 'a board page', path: page('?host=board&id=x'), framing: true },
      { name: 'a script of the page', path: script, framing: false },
      { name: 'a local file', path: `/asset/${encodeURIComponent(file)}`, framing: false },
      { name: 'a local file that is missing', path: `/asset/${encodeURIComponent(`${file}.gone`)}`, framing: false },
    ];
    for (const c of cases) {
      const { headers } = await rawRequest(host.port, { path: c.path, headers: { Host: own, ...jar } });
      assert.equal(headers['cross-origin-resource-policy'], 'same-origin', c.name);
      assert.equal(headers['x-frame-options'], c.framing ? 'DENY' : undefined, c.name);
      if (c.framing) assert.equal(headers['content-security-policy'], "frame-ancestors 'none'", c.name);
    }
  });

  test('the WebSocket offers no compression', async () => {
    const res = await rawRequest(host.port, {
      path: `/ipc?label=board-z&token=${host.token}`,
      headers: upgradeHeaders({ Host: own, 'Sec-WebSocket-Extensions': 'permessage-deflate; client_max_window_bits' }),
    });
    assert.equal(res.status, 101);
    assert.equal(res.headers['sec-websocket-extensions'], undefined);
  });
});
