// A runtime folder or lock that cannot serve stops the start with its cause on standard error and a non-zero
// exit: never the "already running" of a hand-over while nothing runs, and never a second instance. Cases that
// need another user give folders away as root or run the program as an unprivileged uid.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { chmodSync, chownSync, existsSync, mkdirSync, readdirSync, symlinkSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import readline from 'node:readline';

import { keloBinary, tempHome } from './support/host.mjs';

const OTHER = 65534;
const isRoot = process.getuid() === 0;
const hasSetpriv = spawnSync('which', ['setpriv']).status === 0;

function envFor(home, extra) {
  const env = { ...process.env, ...home.env, ...extra };
  for (const [key, value] of Object.entries(env)) if (value === undefined) delete env[key];
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  delete env.KELO_TEST_HOOKS;
  return env;
}

function command(asOther) {
  const args = ['--serve', '--port', '0'];
  if (!asOther) return [keloBinary, args];
  return ['setpriv', [`--reuid=${OTHER}`, `--regid=${OTHER}`, '--clear-groups', keloBinary, ...args]];
}

/** One start that is expected to end by itself; resolves with its exit code and output. */
function runOnce(env, { asOther = false } = {}) {
  const [file, args] = command(asOther);
  const run = spawnSync(file, args, { env, encoding: 'utf8', timeout: 10000 });
  return { status: run.status, signal: run.signal, stdout: run.stdout, stderr: run.stderr };
}

/** A start that must keep running; resolves once it printed its address. */
async function startServing(env, { asOther = false } = {}) {
  const [file, args] = command(asOther);
  const child = spawn(file, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (c) => (stderr += c));
  const url = await new Promise((resolve, reject) => {
    readline.createInterface({ input: child.stdout }).once('line', resolve);
    child.once('exit', (code) => reject(new Error(`kelo exited with ${code}: ${stderr}`)));
  });
  return {
    url,
    child,
    async stop() {
      if (child.exitCode !== null || child.signalCode !== null) return;
      const exited = new Promise((resolve) => child.once('exit', resolve));
      child.kill('SIGTERM');
      await exited;
    },
  };
}

function assertRefused(run, cause, what) {
  assert.equal(run.signal, null, `${what}: ended by itself`);
  assert.equal(run.status, 101, `${what}: ${run.stderr}`);
  assert.equal(run.stdout, '', `${what}: serves nothing`);
  assert.equal(run.stderr, `kelo: ${cause}\n`, what);
}

const q = (p) => `"${p}"`;

test('each unusable runtime folder or lock ends the start with its cause and exit code 101', async (t) => {
  const lockIn = (dir) => q(path.join(dir, 'instance.lock'));
  const rows = [
    {
      what: 'the folder is a link',
      make(dir, home) {
        mkdirSync(path.join(home.root, 'elsewhere'));
        symlinkSync(path.join(home.root, 'elsewhere'), dir);
      },
      cause: (dir) => `the runtime folder ${q(dir)} is a link`,
    },
    {
      what: 'the folder is a file',
      make: (dir) => writeFileSync(dir, 'x'),
      cause: (dir) => `the runtime folder ${q(dir)} is not a folder`,
    },
    {
      what: 'the folder belongs to another user',
      needsRoot: true,
      make(dir) {
        mkdirSync(dir, { mode: 0o700 });
        chownSync(dir, OTHER, OTHER);
      },
      cause: (dir) => `the runtime folder ${q(dir)} belongs to another user (uid ${OTHER})`,
    },
    {
      what: 'the lock is a link',
      make(dir, home) {
        mkdirSync(dir, { mode: 0o700 });
        symlinkSync(path.join(home.root, 'made-through-the-link'), path.join(dir, 'instance.lock'));
      },
      cause: (dir) => `the lock file ${lockIn(dir)} is a link`,
    },
    {
      what: 'the lock is a folder',
      make: (dir) => mkdirSync(path.join(dir, 'instance.lock'), { recursive: true }),
      cause: (dir) => `the lock file ${lockIn(dir)} is a folder`,
    },
    {
      what: 'the lock is a FIFO',
      make(dir) {
        mkdirSync(dir, { mode: 0o700 });
        mkfifoSync(path.join(dir, 'instance.lock'));
      },
      cause: (dir) => `the lock file ${lockIn(dir)} is not a regular file`,
    },
  ];
  for (const { what, needsRoot, make, cause } of rows) {
    if (needsRoot && !isRoot) {
      t.diagnostic(`skipped "${what}": not root, so no folder can be given to another user`);
      continue;
    }
    const home = tempHome();
    try {
      const dir = path.join(home.env.XDG_RUNTIME_DIR, 'com.kelo.app');
      make(dir, home);
      const began = Date.now();
      assertRefused(runOnce(envFor(home)), cause(dir), what);
      assert.ok(Date.now() - began < 5000, `${what}: at once`);
      assert.equal(existsSync(path.join(home.root, 'made-through-the-link')), false, `${what}: nothing made`);
    } finally {
      home.remove();
    }
  }
});

// mkfifoSync is not part of node:fs; the FIFO row makes its FIFO with mkfifo(1).
function mkfifoSync(file) {
  const made = spawnSync('mkfifo', ['-m', '600', file]);
  assert.equal(made.status, 0, String(made.stderr));
}

test("an unreadable lock and another user's instance in a shared runtime folder are causes", async (t) => {
  if (!isRoot || !hasSetpriv) return t.skip('needs root and setpriv to run the program as an unprivileged uid');
  const home = tempHome();
  let rootHost;
  try {
    const probe = spawnSync(
      'setpriv',
      [`--reuid=${OTHER}`, `--regid=${OTHER}`, '--clear-groups', keloBinary, '--version'],
      { encoding: 'utf8' },
    );
    if (probe.status !== 0) return t.skip(`uid ${OTHER} cannot run ${keloBinary}: ${probe.stderr}`);
    spawnSync('chown', ['-R', `${OTHER}:${OTHER}`, home.root]);
    // The unprivileged user's own runtime folder, with a lock that it cannot open.
    const own = path.join(home.env.XDG_RUNTIME_DIR, 'com.kelo.app');
    mkdirSync(own, { mode: 0o700 });
    const lock = path.join(own, 'instance.lock');
    writeFileSync(lock, '');
    chmodSync(lock, 0o000);
    chownSync(own, OTHER, OTHER);
    chownSync(lock, OTHER, OTHER);
    assertRefused(
      runOnce(envFor(home), { asOther: true }),
      `cannot open the lock file ${q(lock)}: 权限不够 (os error 13)`,
      'unreadable lock',
    );

    // A runtime folder that several users share: root's instance runs there first.
    const shared = path.join(home.root, 'shared');
    mkdirSync(shared);
    chmodSync(shared, 0o1777);
    const rootHome = path.join(home.root, 'root-home');
    rootHost = await startServing(envFor(home, { XDG_RUNTIME_DIR: shared, HOME: rootHome }));
    assertRefused(
      runOnce(envFor(home, { XDG_RUNTIME_DIR: shared }), { asOther: true }),
      `the runtime folder ${q(path.join(shared, 'com.kelo.app'))} belongs to another user (uid 0)`,
      'another user\'s instance',
    );
    assert.equal(rootHost.child.exitCode, null, 'the other user\'s instance goes on');
  } finally {
    await rootHost?.stop();
    home.remove();
  }
});

test('without XDG_RUNTIME_DIR one fallback folder serves every start, and a taken one runs nothing', async (t) => {
  const home = tempHome();
  const hosts = [];
  try {
    // A usable fallback: the second start hands over to the first.
    const tmp = path.join(home.root, 'tmp');
    mkdirSync(tmp, { mode: 0o700 });
    const env = envFor(home, { XDG_RUNTIME_DIR: undefined, TMPDIR: tmp });
    const first = await startServing(env);
    hosts.push(first);
    const second = runOnce(env);
    assert.equal(second.status, 0, second.stderr);
    assert.equal(second.stdout, `${first.url}\n`);
    assert.equal(second.stderr, 'kelo：本用户已有 Kelo 在运行\n');
    assert.deepEqual(readdirSync(tmp), [`kelo-${process.getuid()}`]);
    await hosts.pop().stop();

    if (!isRoot) return t.skip('not root: cannot make the fallback folder another user\'s');
    // Another user made the fallback folder first: every start stops, none runs, nothing new is left behind.
    const taken = path.join(home.root, 'taken');
    mkdirSync(taken, { mode: 0o700 });
    const parent = path.join(taken, `kelo-${process.getuid()}`);
    mkdirSync(parent);
    chmodSync(parent, 0o777);
    chownSync(parent, OTHER, OTHER);
    const takenEnv = envFor(home, { XDG_RUNTIME_DIR: undefined, TMPDIR: taken });
    for (let i = 0; i < 2; i += 1) {
      assertRefused(
        runOnce(takenEnv),
        `the runtime folder's parent ${q(parent)} belongs to another user (uid ${OTHER})`,
        `start ${i + 1}`,
      );
    }
    assert.deepEqual(readdirSync(taken), [`kelo-${process.getuid()}`], 'no fresh folders');
    assert.deepEqual(readdirSync(parent), [], 'nothing made in the other user\'s folder');
  } finally {
    for (const host of hosts) await host.stop();
    home.remove();
  }
});
