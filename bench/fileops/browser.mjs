// File operations asked for by the real main page in browser mode, each beside the command-line tool that
// does the same work, in turns taken in alternation (Kelo, tool, Kelo, tool, ...), warm cache:
//   - a queued copy of one large file beside cp, and both followed by sync;
//   - the removal of a folder of many small files beside rm -r, and of as many files selected one by one
//     beside rm -f with the same names;
//   - a queued move of as many small files, given one by one, to another file system (/dev/shm) beside mv;
//   - the sizes of the folders of a pane (as the pane asks: its first 40 folders) beside du -s of them;
//   - End in the large icons view of as many pictures, alone (no tool does it).
// The page is the main window on a board whose one tile shows the folder the work concerns, so its pane
// watches that folder and reloads on its changes and its transfer centre draws every update, as they do when
// a user does the same. Kelo's time runs from the page's call to the job's last update reaching the page (a
// transfer) or to the answer (a removal, the sizes); a removal's time until the pane shows the change comes
// beside it. Each line gives the ratio Kelo / tool first (median of the turns, with their range).
//   node bench/fileops/browser.mjs [FILES=20000] [LARGE_MIB=2048] [TURNS=3]   (after scripts/build)
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { openFixturePage } from '../../tests/e2e/support/fixturePage.mjs';
import { boardOf, folderTile, seedBoard } from '../../tests/e2e/support/mainPage.mjs';
import { launchBrowser, openPage, startHost } from '../../tests/e2e/support/host.mjs';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const count = Number(process.argv[2] ?? 20000);
const largeMib = Number(process.argv[3] ?? 2048);
const turns = Number(process.argv[4] ?? 3);
const VIEWPORT = { width: 1100, height: 700 };
const SIZE_FOLDERS = 40;

const sh = (script) => execFileSync('sh', ['-c', script], { stdio: ['ignore', 'ignore', 'inherit'] });
const quote = (p) => `'${p.replaceAll("'", "'\\''")}'`;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

function timeTool(script) {
  const start = performance.now();
  sh(script);
  return performance.now() - start;
}

// One turn of a pair: Kelo first in even turns, the tool first in odd ones, so that neither always meets
// the disk just after the fixture was written. Answers [Kelo's, the tool's].
async function inTurn(turn, kelo, tool) {
  if (turn % 2 === 0) {
    const ours = await kelo();
    return [ours, await tool()];
  }
  const theirs = await tool();
  return [await kelo(), theirs];
}

// The fixture's writes reach the disk, and the disk's own work on them ends, before a turn is timed.
async function settle() {
  sh('sync');
  await new Promise((r) => setTimeout(r, 1000));
}

function writeFlat(folder, files, size = 2048) {
  mkdirSync(folder, { recursive: true });
  const block = Buffer.alloc(size, 'k');
  const paths = [];
  for (let i = 0; i < files; i += 1) {
    const file = path.join(folder, `f${i}.txt`);
    writeFileSync(file, block);
    paths.push(file);
  }
  return paths;
}

// A tree for the sizes: SIZE_FOLDERS folders, each with folders of 100 small files, `files` files in all.
function writeSizeTree(root, files) {
  const perFolder = Math.max(1, Math.ceil(files / SIZE_FOLDERS));
  const folders = [];
  for (let f = 0; f < SIZE_FOLDERS; f += 1) {
    const top = path.join(root, `d${String(f).padStart(2, '0')}`);
    folders.push(top);
    for (let i = 0; i < perFolder; i += 100) writeFlat(path.join(top, `s${i / 100}`), Math.min(100, perFolder - i), 512);
  }
  return folders;
}

const host = await startHost();
const chrome = await launchBrowser();
const far = mkdtempSync('/dev/shm/kelo-bench-');
const rows = [];
try {
  const work = path.join(host.home.env.HOME, 'work');
  mkdirSync(work);

  // The main page on a board whose tile shows `folder`; the page's own log of transfer updates and the
  // moment its pane last drew rows.
  let context = null;
  const pageOn = async (folder) => {
    await context?.close();
    seedBoard(host, boardOf(`bench-${rows.length}`, 'bench', [folderTile('t1', [folder], 0, { x: 0, y: 0, w: 1000, h: 600 })], VIEWPORT));
    context = await chrome.browser.newContext({ viewport: VIEWPORT });
    const page = await openPage(context, host);
    await page.waitForSelector('.board-surface .pane');
    await page.waitForTimeout(500);
    return page;
  };

  // Kelo's turn of a transfer: from transfer_enqueue to the job's final update reaching the page.
  const transfer = (page, sources, destDir, op) =>
    page.evaluate(
      async ([s, d, o]) => {
        const ipc = window.__KELO_IPC__;
        let updates = 0;
        let resolveEnd;
        const ended = new Promise((resolve) => (resolveEnd = resolve));
        const off = await ipc.listen('transfer://update', ({ payload }) => {
          updates += 1;
          if (payload.status !== 'queued' && payload.status !== 'running') resolveEnd(payload);
        });
        const start = performance.now();
        await ipc.invoke('transfer_enqueue', { sources: s, destDir: d, op: o });
        const job = await ended;
        const ms = performance.now() - start;
        off();
        await ipc.invoke('transfer_dismiss', { id: job.id });
        return { ms, status: job.status, updates };
      },
      [sources, destDir, op],
    );

  // Kelo's turn of a removal: from delete_paths to its answer, and to the pane showing `gone` no more (a
  // row of that name) or showing "空文件夹".
  const remove = (page, paths, gone) =>
    page.evaluate(
      async ([list, name]) => {
        const ipc = window.__KELO_IPC__;
        const shown = () => {
          const pane = document.querySelector('.board-surface .pane');
          if (pane.querySelector('.list-hint')?.textContent === '空文件夹') return true;
          return name !== null && ![...pane.querySelectorAll('.vrow .file-name')].some((n) => n.textContent === name);
        };
        const start = performance.now();
        const result = await ipc.invoke('delete_paths', { paths: list });
        const answered = performance.now() - start;
        while (!shown()) await new Promise((r) => setTimeout(r, 5));
        return { ms: answered, shownMs: performance.now() - start, failed: result.failed.length };
      },
      [paths, gone],
    );

  const report = (what, tool, pairs, extra = '') => {
    const ratios = pairs.map((p) => p.kelo / p.tool);
    const line =
      `${what.padEnd(46)} Kelo / ${tool.padEnd(9)} = ${median(ratios).toFixed(2)} ` +
      `(${Math.min(...ratios).toFixed(2)}–${Math.max(...ratios).toFixed(2)})   ` +
      `Kelo ${median(pairs.map((p) => p.kelo)).toFixed(0)} ms   ${tool} ${median(pairs.map((p) => p.tool)).toFixed(0)} ms`;
    rows.push(line);
    console.log(line + (extra ? `   ${extra}` : ''));
  };

  // One large file, queued, beside cp; then each followed by sync.
  {
    const src = path.join(work, 'large');
    mkdirSync(src);
    const big = path.join(src, 'big.bin');
    sh(`head -c ${largeMib}M /dev/urandom > ${quote(big)} && cat ${quote(big)} > /dev/null && sync`);
    const dest = path.join(work, 'large-dest');
    mkdirSync(dest);
    const page = await pageOn(dest);
    const plain = [];
    const synced = [];
    let updates = 0;
    for (let t = 0; t < turns; t += 1) {
      const cpDest = path.join(work, `cp-dest-${t}`);
      mkdirSync(cpDest);
      await settle();
      const [[ours, oursSync], [theirs, theirsSync]] = await inTurn(
        t,
        async () => [await transfer(page, [big], dest, 'copy'), timeTool('sync')],
        async () => [timeTool(`cp -- ${quote(big)} ${quote(cpDest)}/`), timeTool('sync')],
      );
      if (ours.status !== 'done') throw new Error(`the copy ended ${ours.status}`);
      updates = ours.updates;
      plain.push({ kelo: ours.ms, tool: theirs });
      synced.push({ kelo: ours.ms + oursSync, tool: theirs + theirsSync });
      rmSync(path.join(dest, 'big.bin'));
      rmSync(cpDest, { recursive: true });
    }
    report(`copy of one ${largeMib} MiB file, queued`, 'cp', plain, `(${updates} updates reached the page)`);
    report(`the same, then sync`, 'cp + sync', synced);
    rmSync(src, { recursive: true });
  }

  // A folder of `count` small files removed, beside rm -r; the pane shows its parent.
  {
    const page = await pageOn(work);
    const pairs = [];
    const shownPairs = [];
    for (let t = 0; t < turns; t += 1) {
      const ours = path.join(work, 'tree');
      writeFlat(ours, count);
      const theirs = path.join(host.home.env.HOME, `rm-tree-${t}`);
      writeFlat(theirs, count);
      await page.waitForFunction(() => [...document.querySelectorAll('.board-surface .pane .vrow .file-name')].some((n) => n.textContent === 'tree'));
      await settle();
      const [run, tool] = await inTurn(
        t,
        () => remove(page, [ours], 'tree'),
        async () => timeTool(`rm -r -- ${quote(theirs)}`),
      );
      if (run.failed) throw new Error('the removal failed');
      pairs.push({ kelo: run.ms, tool });
      shownPairs.push({ kelo: run.shownMs, tool });
    }
    report(`removal of a folder of ${count} files`, 'rm -r', pairs);
    report(`the same, until the pane shows it`, 'rm -r', shownPairs);
  }

  // As many files selected one by one and removed, beside rm -f of the same names; the pane shows them.
  {
    const ours = path.join(work, 'flat');
    mkdirSync(ours);
    const page = await pageOn(ours);
    const pairs = [];
    const shownPairs = [];
    for (let t = 0; t < turns; t += 1) {
      const paths = writeFlat(ours, count);
      const theirs = path.join(host.home.env.HOME, `rm-flat-${t}`);
      writeFlat(theirs, count);
      await page.waitForFunction((n) => document.querySelector('.board-surface .pane .pane-status')?.textContent.startsWith(`${n} 项`), count, { timeout: 30000 });
      await settle();
      const [run, tool] = await inTurn(
        t,
        () => remove(page, paths, null),
        async () => timeTool(`cd ${quote(theirs)} && rm -f -- *`),
      );
      if (run.failed) throw new Error('the removal failed');
      pairs.push({ kelo: run.ms, tool });
      shownPairs.push({ kelo: run.shownMs, tool });
      rmSync(theirs, { recursive: true });
    }
    report(`removal of ${count} files selected one by one`, 'rm -f', pairs);
    report(`the same, until the pane shows it`, 'rm -f', shownPairs);
  }

  // As many small files given one by one, moved to /dev/shm by the queue, beside mv; the pane shows the
  // destination, as when the user pastes there.
  {
    const dest = path.join(far, 'dest');
    mkdirSync(dest);
    const page = await pageOn(dest);
    const pairs = [];
    let updates = 0;
    for (let t = 0; t < turns; t += 1) {
      const sources = writeFlat(path.join(work, `move-${t}`), count);
      const theirsSrc = path.join(work, `mv-${t}`);
      writeFlat(theirsSrc, count);
      const theirsDest = path.join(far, `mv-dest-${t}`);
      mkdirSync(theirsDest);
      await settle();
      const [ours, tool] = await inTurn(
        t,
        () => transfer(page, sources, dest, 'move'),
        async () => timeTool(`cd ${quote(theirsSrc)} && mv -- * ${quote(theirsDest)}/`),
      );
      if (ours.status !== 'done') throw new Error(`the move ended ${ours.status}`);
      updates = ours.updates;
      pairs.push({ kelo: ours.ms, tool });
      sh(`rm -rf -- ${quote(dest)}/* ${quote(theirsDest)} ${quote(theirsSrc)} ${quote(path.join(work, `move-${t}`))}`);
    }
    report(`move of ${count} files to another file system, queued`, 'mv', pairs, `(${updates} updates reached the page)`);
  }

  // The sizes of a pane's folders, beside du -s of them. The host keeps a size for a minute, so each turn
  // gives the tree a new name: the same files under paths not measured yet. The pane shows a folder apart
  // from the tree: every request for sizes supersedes the one under way, which then answers only the folders
  // it finished, so a pane that saw the tree renamed would cut the timed request short. An answer that lacks
  // a folder's size is no time of the work and fails the run.
  {
    const sizes = path.join(work, 'sizes');
    mkdirSync(sizes);
    const names = writeSizeTree(path.join(sizes, 'tree0'), count * 5).map((p) => path.basename(p));
    sh(`du -s ${quote(sizes)} > /dev/null`);
    const apart = path.join(work, 'apart');
    mkdirSync(apart);
    const page = await pageOn(apart);
    const pairs = [];
    let at = path.join(sizes, 'tree0');
    for (let t = 0; t < turns; t += 1) {
      const next = path.join(sizes, `tree${t + 1}`);
      renameSync(at, next);
      at = next;
      const folders = names.map((n) => path.join(at, n));
      const [run, tool] = await inTurn(
        t,
        () =>
          page.evaluate(async (paths) => {
            const start = performance.now();
            const answer = await window.__KELO_IPC__.invoke('calc_dir_sizes', { paths });
            return { ms: performance.now() - start, measured: answer.map((r) => r.path) };
          }, folders),
        async () => timeTool(`du -s -- ${folders.map(quote).join(' ')} > /dev/null`),
      );
      const missing = folders.filter((f) => !run.measured.includes(f));
      if (missing.length) throw new Error(`sizes turn ${t}: the answer lacks ${missing.length} of ${folders.length} folders`);
      pairs.push({ kelo: run.ms, tool });
    }
    report(`sizes of ${SIZE_FOLDERS} folders of ${count * 5} files`, 'du -s', pairs);
  }
  await context?.close();

  // End in the large icons view of a folder of `count` pictures, on the tile pane's test page: from the key
  // to the last change of the list, thumbnails of the cells at the end included, and how many thumbnails the
  // pane asked for meanwhile. No tool does this; the native window benchmark has the peer.
  {
    const pictures = path.join(work, 'pictures');
    mkdirSync(pictures);
    const { context: fixture, page } = await openFixturePage(chrome.browser, host, {
      entry: path.join(repo, 'tests/e2e/fixtures/paneFixture.js'),
      label: 'board-fixture',
      viewport: { width: 1100, height: 750 },
    });
    const jpeg = await page.evaluate(() => {
      const canvas = Object.assign(document.createElement('canvas'), { width: 800, height: 600 });
      const g = canvas.getContext('2d');
      g.fillStyle = '#3a7';
      g.fillRect(0, 0, 800, 600);
      g.fillStyle = '#fff';
      g.fillRect(100, 100, 300, 200);
      return canvas.toDataURL('image/jpeg', 0.8).split(',')[1];
    });
    const picture = Buffer.from(jpeg, 'base64');
    for (let i = 0; i < count; i += 1) writeFileSync(path.join(pictures, `p${String(i).padStart(6, '0')}.jpg`), picture);
    const runs = [];
    for (let t = 0; t < turns; t += 1) {
      await page.evaluate((p) => window.__mountPane({ path: p }), pictures);
      await page.evaluate(() => window.__pane.setViewMode('large'));
      await page.waitForTimeout(2500);
      await page.focus('.pane-list');
      await page.evaluate(() => {
        const watch = (window.__endWatch = { start: 0, first: 0, last: 0, asked: 0 });
        const list = document.querySelector('.pane-list');
        watch.observer = new MutationObserver(() => {
          watch.last = performance.now();
          watch.first ||= watch.last;
        });
        watch.observer.observe(list, { childList: true, subtree: true, attributes: true });
        const send = WebSocket.prototype.send;
        WebSocket.prototype.send = function counted(text) {
          if (watch.start && typeof text === 'string' && text.includes('"get_thumbnail"')) watch.asked += 1;
          return send.call(this, text);
        };
        window.addEventListener('keydown', () => (watch.start = performance.now()), { capture: true, once: true });
      });
      await page.keyboard.press('End');
      runs.push(
        await page.evaluate(async () => {
          const watch = window.__endWatch;
          while (!watch.start || performance.now() - Math.max(watch.last, watch.start) < 1000) await new Promise((r) => setTimeout(r, 20));
          watch.observer.disconnect();
          const cells = document.querySelectorAll('.pane-list .vcell').length;
          const thumbs = document.querySelectorAll('.pane-list .vcell img.thumb').length;
          return { first: watch.first - watch.start, settled: watch.last - watch.start, asked: watch.asked, cells, thumbs };
        }),
      );
    }
    const line =
      `End in the large icons view of ${count} pictures`.padEnd(46) +
      ` first change ${median(runs.map((r) => r.first)).toFixed(0)} ms   settled ${median(runs.map((r) => r.settled)).toFixed(0)} ms ` +
      `(${Math.min(...runs.map((r) => r.settled)).toFixed(0)}–${Math.max(...runs.map((r) => r.settled)).toFixed(0)})   ` +
      `${runs.at(-1).thumbs} of ${runs.at(-1).cells} cells with their thumbnail, ${median(runs.map((r) => r.asked))} asked for`;
    rows.push(line);
    console.log(line);
    await fixture.close();
  }
  console.log('\n' + rows.join('\n'));
} finally {
  await chrome.close();
  await host.stop();
  rmSync(far, { recursive: true, force: true });
}
