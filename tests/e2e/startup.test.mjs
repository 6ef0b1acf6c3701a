// Process start-up as a user meets it: the usage of "--help", one instance per user, the hand-over of a second
// start, the new-tile request of "--new-tile-at", the desktop verb's entry, and SIGTERM.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import net from 'node:net';
import path from 'node:path';

import { eventually, keloBinary, launchBrowser, openPage, startHost, tempHome, windowState } from './support/host.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

/** Runs the program once more with the environment of host (same user session), and resolves with its end. */
function runAgain(host, args, extraEnv = {}) {
  const env = { ...process.env, ...host.home.env, ...extraEnv };
  if (!extraEnv.DISPLAY) delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  return spawnSync(keloBinary, args, { env, encoding: 'utf8', timeout: 10000 });
}

// What a help switch prints: the switches and the variable that change how Kelo starts, in Chinese.
const USAGE_NAMES = ['--serve', '--port N', '--desktop', '--new-tile-at', '--version', '-h, --help', 'KELO_GPU'];

test('"--help" and "-h" print the usage and exit 0, starting nothing and writing nothing', () => {
  for (const args of [['--help'], ['-h'], ['--serve', '--port', '0', '--help'], ['--desktop', '-h', '--serve']]) {
    const home = tempHome();
    try {
      // A host that started would serve until it is told to stop; the timeout only ends such a run.
      const run = runAgain({ home }, args);
      assert.equal(run.error, undefined, `${args.join(' ')}: ${run.error}`);
      assert.equal(run.status, 0, args.join(' '));
      assert.equal(run.stderr, '');
      assert.match(run.stdout, /^用法：kelo \[选项\]\n/);
      for (const name of USAGE_NAMES) assert.ok(run.stdout.includes(name), `${args.join(' ')}: ${name}`);
      assert.doesNotMatch(run.stdout, /http:\/\//, 'no address: nothing was served');
      // No data, cache or runtime folder (no instance lock, no socket), nothing at all.
      const made = readdirSync(home.root, { recursive: true }).filter((entry) => {
        const full = path.join(home.root, entry);
        return !Object.values(home.env).some((dir) => dir === full || dir.startsWith(`${full}/`));
      });
      assert.deepEqual(made, [], args.join(' '));
    } finally {
      home.remove();
    }
  }
});

test('a second start hands over to the running instance and exits 0', async () => {
  const host = await startHost();
  const context = await browser.browser.newContext();
  try {
    const page = await openPage(context, host);
    await page.evaluate(() => window.__KELO_IPC__.invokeFramework('window.hide', {}));
    assert.equal((await windowState(page)).visible, false);

    const second = runAgain(host, ['--serve']);
    assert.equal(second.status, 0);
    // It serves nothing itself, and names the running one's address, where a browser finds Kelo.
    assert.equal(second.stdout, `${host.url}\n`);
    assert.match(second.stderr, /已有 Kelo 在运行/);
    // Browser mode has no tray to bring a hidden main window back, so the hand-over shows it.
    await eventually(async () => (await windowState(page)).visible === true);
  } finally {
    await context.close();
    await host.stop();
  }
});

test('without "--port" a restart serves on the last port, so the page keeps its preferences; a taken one gives way', async () => {
  const home = tempHome();
  const context = await browser.browser.newContext();
  const hosts = [];
  const start = async (options) => {
    const host = await startHost({ home, port: null, ...options });
    hosts.push(host);
    return host;
  };
  try {
    const first = await start();
    const page = await openPage(context, first);
    await page.evaluate(() => localStorage.setItem('kelo.settings', JSON.stringify({ showHidden: true })));
    await first.stop();

    const again = await start();
    assert.equal(again.port, first.port, 'the last port, free again');
    const reopened = await openPage(context, again);
    assert.equal(await reopened.evaluate(() => localStorage.getItem('kelo.settings')), '{"showHidden":true}');
    // "--port 0" asks for a free port, whatever the last one was; it becomes the last one.
    await again.stop();
    const chosen = await start({ port: 0 });
    await chosen.stop();
    const blocker = net.createServer();
    await new Promise((resolve) => blocker.listen(chosen.port, '127.0.0.1', resolve));
    try {
      const moved = await start();
      assert.notEqual(moved.port, chosen.port, 'a taken port gives way to a free one');
      await openPage(context, moved);
      await moved.stop();
    } finally {
      blocker.close();
    }
  } finally {
    await context.close();
    for (const host of hosts) await host.stop();
    home.remove();
  }
});

test('SIGTERM ends the host with exit code 0', async () => {
  const host = await startHost({ hooks: false });
  const exited = new Promise((resolve) => host.child.once('exit', (code, signal) => resolve({ code, signal })));
  host.child.kill('SIGTERM');
  assert.deepEqual(await exited, { code: 0, signal: null });
  await host.stop();
});

test('the desktop verb entry names the program and the switch', async () => {
  const host = await startHost({ hooks: false });
  try {
    const entry = path.join(host.home.env.XDG_DATA_HOME, 'applications', 'kelo-new-tile.desktop');
    await eventually(() => existsSync(entry));
    const text = readFileSync(entry, 'utf8');
    assert.match(text, /^\[Desktop Entry\]\nType=Application\nName=新建 Kelo 格子\n/);
    assert.ok(text.includes(`\nExec="${keloBinary}" --new-tile-at\n`), text);
  } finally {
    await host.stop();
  }
});

test('a verb folder that cannot be written is one line on standard error and start-up goes on', async () => {
  const home = tempHome();
  mkdirSync(home.env.XDG_DATA_HOME, { recursive: true });
  writeFileSync(path.join(home.env.XDG_DATA_HOME, 'applications'), 'not a folder');
  const env = { ...process.env, ...home.env };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  const child = spawn(keloBinary, ['--serve', '--port', '0'], { env, stdio: ['ignore', 'pipe', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (c) => (stderr += c));
  const firstLine = await new Promise((resolve) => child.stdout.once('data', (c) => resolve(String(c))));
  assert.match(firstLine, /^http:\/\/127\.0\.0\.1:\d+\/index\.html\?token=/);
  child.kill('SIGTERM');
  await new Promise((resolve) => child.once('exit', resolve));
  const lines = stderr.split('\n').filter((l) => l.includes('桌面右键菜单'));
  assert.equal(lines.length, 1, stderr);
  assert.match(lines[0], /^桌面右键菜单未注册：无法创建启动器文件夹（.+ \(os error \d+\)）$/);
  home.remove();
});

// A display is needed to read the pointer; Xvfb stands in for one.
function startXvfb() {
  for (let n = 121; n < 160; n += 1) {
    if (existsSync(`/tmp/.X11-unix/X${n}`) || existsSync(`/tmp/.X${n}-lock`)) continue;
    const child = spawn('Xvfb', [`:${n}`, '-screen', '0', '1280x800x24', '-nolisten', 'tcp'], { stdio: 'ignore' });
    return { display: `:${n}`, child };
  }
  return null;
}

test('a second "--new-tile-at" leaves a compact request and exits 0 without contacting the first', async (t) => {
  if (spawnSync('which', ['Xvfb']).status !== 0) return t.skip('Xvfb is not installed');
  if (spawnSync('which', ['flock']).status !== 0) return t.skip('flock is not installed');
  const x = startXvfb();
  // A first instance stands here as its lock and its socket, so that nothing consumes the request.
  const home = tempHome();
  const runtime = path.join(home.env.XDG_RUNTIME_DIR, 'com.kelo.app');
  mkdirSync(runtime, { recursive: true, mode: 0o700 });
  const lockFile = path.join(runtime, 'instance.lock');
  writeFileSync(lockFile, '');
  const holder = spawn('flock', ['-x', lockFile, 'sleep', '60'], { stdio: 'ignore' });
  let contacted = 0;
  const first = net.createServer((c) => {
    contacted += 1;
    c.destroy();
  });
  await new Promise((resolve) => first.listen(path.join(runtime, 'instance.sock'), resolve));
  try {
    await eventually(() => existsSync(`/tmp/.X11-unix/X${x.display.slice(1)}`));
    await new Promise((r) => setTimeout(r, 200));
    const request = path.join(home.env.XDG_DATA_HOME, 'com.kelo.app', 'pending-new-tile.json');
    const texts = [];
    for (let i = 0; i < 2; i += 1) {
      const run = runAgain({ home }, ['--new-tile-at'], { DISPLAY: x.display });
      assert.equal(run.status, 0, run.stderr);
      texts.push(readFileSync(request, 'utf8'));
    }
    for (const text of texts) assert.match(text, /^\{"x":-?\d+,"y":-?\d+,"ts":\d+\}$/);
    assert.ok(JSON.parse(texts[1]).ts >= JSON.parse(texts[0]).ts, 'the second request replaced the first');
    const plain = runAgain({ home }, ['--serve']);
    assert.equal(plain.status, 0);
    await eventually(() => contacted === 1);
    assert.equal(contacted, 1, 'only the start without the switch asked the first to come forward');
  } finally {
    first.close();
    holder.kill();
    x.child.kill();
    home.remove();
  }
});

test('the running instance turns a new-tile request into a desktop tile', async (t) => {
  if (spawnSync('which', ['Xvfb']).status !== 0) return t.skip('Xvfb is not installed');
  const x = startXvfb();
  const host = await startHost();
  const context = await browser.browser.newContext();
  try {
    await eventually(() => existsSync(`/tmp/.X11-unix/X${x.display.slice(1)}`));
    await new Promise((r) => setTimeout(r, 200));
    const page = await openPage(context, host);
    const run = runAgain(host, ['--new-tile-at'], { DISPLAY: x.display });
    assert.equal(run.status, 0, run.stderr);
    const request = path.join(host.home.env.XDG_DATA_HOME, 'com.kelo.app', 'pending-new-tile.json');
    await eventually(() => !existsSync(request), { timeout: 5000 });
    await eventually(async () => {
      const board = await page.evaluate(() => window.__KELO_IPC__.invoke('board_desktop'));
      return Array.isArray(board.tiles) && board.tiles.length === 1;
    });
  } finally {
    await context.close();
    await host.stop();
    x.child.kill();
  }
});

test('switches count only as whole, exact arguments', async () => {
  // A first start with a look-alike switch still serves and answers like a plain start.
  for (const arg of ['--new-tile-at=1', '--NEW-TILE-AT', '--desktop ']) {
    const home = tempHome();
    const env = { ...process.env, ...home.env, KELO_TEST_HOOKS: '1' };
    delete env.DISPLAY;
    const child = spawn(keloBinary, ['--serve', '--port', '0', arg], { env, stdio: ['ignore', 'pipe', 'pipe'] });
    const line = await new Promise((resolve) => child.stdout.once('data', (c) => resolve(String(c).trim())));
    const context = await browser.browser.newContext();
    try {
      const page = await openPage(context, { url: line.split('\n')[0] });
      await page.evaluate(() => window.__KELO_IPC__.invokeFramework('window.hide', {}));
      await page.evaluate(() => window.__KELO_IPC__.invoke('show_main_window'));
      assert.equal((await windowState(page)).visible, true, arg);
    } finally {
      await context.close();
      child.kill('SIGTERM');
      await new Promise((resolve) => child.once('exit', resolve));
      home.remove();
    }
  }
});
