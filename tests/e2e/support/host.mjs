// Starts the real host in browser mode with its own temporary HOME and XDG folders, and a Chromium to drive
// its pages.
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, rmSync, writeFileSync } from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { after, before } from 'node:test';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
export const keloBinary = process.env.KELO_BINARY || path.join(repo, 'build/kelo');

export function tempHome(prefix = 'kelo-e2e-') {
  const root = mkdtempSync(path.join(os.tmpdir(), prefix));
  const env = {
    HOME: path.join(root, 'home'),
    XDG_CONFIG_HOME: path.join(root, 'home/.config'),
    XDG_DATA_HOME: path.join(root, 'home/.local/share'),
    XDG_CACHE_HOME: path.join(root, 'home/.cache'),
    XDG_STATE_HOME: path.join(root, 'home/.local/state'),
    XDG_RUNTIME_DIR: path.join(root, 'runtime'),
  };
  for (const dir of Object.values(env)) mkdirSync(dir, { recursive: true, mode: 0o700 });
  return { root, env, remove: () => rmSync(root, { recursive: true, force: true }) };
}

/**
 * Runs `kelo --serve` (or another copy of the program); resolves once it printed its address. A given home
 * is the caller's to remove; `port` null starts without "--port"; `nofile` ("SOFT:HARD") starts it under that
 * limit on open descriptors.
 */
export async function startHost({ hooks = true, extraEnv = {}, binary = keloBinary, home: given, port = 0, nofile } = {}) {
  const home = given ?? tempHome();
  // Test pages (fixture bundles) are written here and served under /__test__/.
  const testPages = path.join(home.root, 'test-pages');
  mkdirSync(testPages, { recursive: true });
  const env = { ...process.env, ...home.env, KELO_TEST_PAGES: testPages, ...extraEnv };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  if (hooks) env.KELO_TEST_HOOKS = '1';
  else delete env.KELO_TEST_HOOKS;
  const args = port === null ? ['--serve'] : ['--serve', '--port', String(port)];
  // prlimit runs the program in its own place, so the child is the host itself.
  const child = nofile
    ? spawn('prlimit', [`--nofile=${nofile}`, '--', binary, ...args], { env, stdio: ['ignore', 'pipe', 'pipe'] })
    : spawn(binary, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (chunk) => (stderr += chunk));
  const firstLine = await new Promise((resolve, reject) => {
    const lines = readline.createInterface({ input: child.stdout });
    lines.once('line', resolve);
    child.once('exit', (code) => reject(new Error(`kelo exited with ${code}: ${stderr}`)));
  });
  const url = new URL(firstLine);
  return {
    url: firstLine,
    port: Number(url.port),
    token: url.searchParams.get('token'),
    origin: url.origin,
    home,
    testPages,
    child,
    stderr: () => stderr,
    async stop() {
      if (child.exitCode === null) {
        const exited = new Promise((resolve) => child.once('exit', resolve));
        child.kill('SIGTERM');
        await exited;
      }
      if (!given) home.remove();
    },
  };
}

function findChromium() {
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    try {
      return execFileSync('which', [name], { encoding: 'utf8' }).trim();
    } catch {
      // try the next name
    }
  }
  throw new Error('no Chromium on PATH');
}

/** A Chromium of its own; with `scrollbars`, scroll bars take their room as in the product (not hidden). */
export async function launchBrowser({ scrollbars = false } = {}) {
  const home = tempHome('kelo-chromium-');
  const args = [
    '--disable-gpu',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
  ];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await chromium.launch({
    executablePath: findChromium(),
    args,
    env: { ...process.env, ...home.env },
    ...(scrollbars ? { ignoreDefaultArgs: ['--hide-scrollbars'] } : {}),
  });
  return {
    browser,
    async close() {
      await browser.close();
      home.remove();
    },
  };
}

/** Opens a page of the host and waits until its bridge is there. */
export async function openPage(context, host, query = '') {
  const page = await context.newPage();
  const url = new URL(host.url);
  if (query) for (const [k, v] of new URLSearchParams(query)) url.searchParams.set(k, v);
  await page.goto(url.href);
  await page.waitForFunction(() => typeof window.__KELO_IPC__?.invoke === 'function');
  return page;
}

/** A plain HTTP request with full control over the headers (fetch does not let a caller set Host). */
export function rawRequest(port, { method = 'GET', path: reqPath = '/', headers = {} } = {}) {
  return new Promise((resolve, reject) => {
    const req = http.request({ host: '127.0.0.1', port, method, path: reqPath, headers, agent: false });
    req.on('response', (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks) }));
    });
    req.on('upgrade', (res, socket) => {
      socket.destroy();
      resolve({ status: res.statusCode, headers: res.headers, body: Buffer.alloc(0) });
    });
    req.on('error', reject);
    req.end();
  });
}

export function upgradeHeaders(extra = {}) {
  return {
    Connection: 'Upgrade',
    Upgrade: 'websocket',
    'Sec-WebSocket-Version': '13',
    'Sec-WebSocket-Key': Buffer.from('kelo-e2e-key-16b').toString('base64'),
    ...extra,
  };
}

/** Polls check until it answers something truthy; fails after timeout ms. */
export async function eventually(check, { timeout = 5000, interval = 50 } = {}) {
  const end = Date.now() + timeout;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error('condition not met in time');
    await new Promise((r) => setTimeout(r, interval));
  }
}

/**
 * One host and one browser for the enclosing file or group, started before its tests and ended after them;
 * assign receives both once they are up.
 */
export function shareHostAndBrowser(assign, options = {}) {
  let host;
  let chrome;
  before(async () => {
    host = await startHost(options);
    chrome = await launchBrowser();
    assign(host, chrome);
  });
  after(async () => {
    await chrome?.close();
    await host?.stop();
  });
}

/** The kept state of a window, as the test hook reports it. */
export const windowState = (page, label = 'main') =>
  page.evaluate((l) => window.__KELO_IPC__.invoke('test_window_state', { label: l }), label);

/** Whether files can be made immutable here (chattr +i needs root and a file system that has the attribute). */
export function immutableFilesAllowed() {
  const probe = path.join(os.tmpdir(), `kelo-chattr-probe-${process.pid}`);
  try {
    writeFileSync(probe, '');
    execFileSync('chattr', ['+i', probe], { stdio: 'ignore' });
    execFileSync('chattr', ['-i', probe], { stdio: 'ignore' });
    return true;
  } catch {
    return false;
  } finally {
    rmSync(probe, { force: true });
  }
}
