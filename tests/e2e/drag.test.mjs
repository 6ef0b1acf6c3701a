// The drag-and-drop framework on a test page against the real host: internal drags between zones, drags that
// lose their pointer, tab reordering, merging and docking, drops from other programs through the bridge's
// native drag events, and the hand-off to drag_out at the window's edge (a scripted system drag).
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { openFixturePage } from './support/fixturePage.mjs';
import { eventually, openPage, shareHostAndBrowser, tempHome } from './support/host.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const LABEL = 'board-drag';
// Screenshots of the drag states, for a person to look at, only when asked for.
const shots = process.env.KELO_DRAG_SHOTS;

const logDir = tempHome('kelo-drag-log-');
const dragLog = path.join(logDir.root, 'drag-out.jsonl');

async function open(chrome, host) {
  const fixture = await openFixturePage(chrome.browser, host, {
    entry: path.join(here, 'fixtures/dragFixture.js'),
    label: LABEL,
  });
  return fixture;
}

const fixtureLog = (page) => page.evaluate(() => window.__fixtureLog.slice());
const centre = async (page, selector) => {
  const b = await page.locator(selector).boundingBox();
  return { x: b.x + b.width / 2, y: b.y + b.height / 2 };
};
const shot = async (page, name) => {
  if (!shots) return;
  mkdirSync(shots, { recursive: true });
  await page.screenshot({ path: path.join(shots, `${name}.png`) });
};
const dragState = (page) =>
  page.evaluate(() => ({
    ghost: document.querySelectorAll('.drag-ghost').length,
    dragging: document.body.classList.contains('is-dragging'),
    highlighted: [...document.querySelectorAll('.drop-target')].map((n) => n.id),
  }));

describe('drag and drop on a page', () => {
  let host;
  let chrome;
  shareHostAndBrowser(
    (h, c) => {
      host = h;
      chrome = c;
    },
    { extraEnv: { KELO_TEST_DRAG_EFFECT: 'move', KELO_TEST_DRAG_LOG: dragLog } },
  );

  test('an internal drag highlights the zone under the pointer, shows the ghost and drops on release', async () => {
    const { context, page } = await open(chrome, host);
    try {
      const files = await page.evaluate(() => window.__fixtureFiles);
      const from = await centre(page, '#item');
      await page.mouse.move(from.x, from.y);
      await page.mouse.down();
      // Below the threshold nothing happens, and a release there is a plain click.
      await page.mouse.move(from.x + 4, from.y + 4);
      assert.deepEqual(await dragState(page), { ghost: 0, dragging: false, highlighted: [] });

      await page.mouse.move(170, 140, { steps: 5 });
      assert.deepEqual(await dragState(page), { ghost: 1, dragging: true, highlighted: ['zone-a'] });
      const ghost = await page.evaluate(() => {
        const g = document.querySelector('.drag-ghost');
        return { text: g.textContent, left: g.style.left, top: g.style.top, copy: g.classList.contains('copy') };
      });
      assert.deepEqual(ghost, { text: '报告.docx 等 2 项', left: '182px', top: '154px', copy: false });
      await shot(page, 'ghost-and-highlight');

      await page.mouse.move(500, 140, { steps: 5 });
      assert.deepEqual((await dragState(page)).highlighted, ['zone-b'], 'the first zone lost its highlight');
      await page.keyboard.down('Control');
      await page.mouse.move(505, 140);
      assert.equal(await page.evaluate(() => document.querySelector('.drag-ghost').classList.contains('copy')), true);
      await shot(page, 'ghost-copy');
      await page.mouse.up();
      await page.keyboard.up('Control');

      assert.deepEqual(await fixtureLog(page), [
        { kind: 'drop', zone: 'zone-b', destination: '/dest/b', copy: true, paths: files },
      ]);
      assert.deepEqual(await dragState(page), { ghost: 0, dragging: false, highlighted: [] });

      // A press and release in place drops nothing.
      await page.mouse.move(from.x, from.y);
      await page.mouse.down();
      await page.mouse.up();
      assert.equal((await fixtureLog(page)).length, 1);
    } finally {
      await context.close();
    }
  });

  test('a drag that loses its pointer or the focus drops nothing, now or at the next click', async () => {
    const { context, page } = await open(chrome, host);
    try {
      const causes = {
        blur: () => window.dispatchEvent(new FocusEvent('blur')),
        pointercancel: () => document.body.dispatchEvent(new PointerEvent('pointercancel', { bubbles: true, pointerId: 1 })),
        lostpointercapture: () =>
          document.body.dispatchEvent(new PointerEvent('lostpointercapture', { bubbles: true, pointerId: 1 })),
        // Its release happened where the page could not see it.
        'a move without the button': () =>
          document.body.dispatchEvent(
            new PointerEvent('pointermove', { bubbles: true, pointerId: 1, buttons: 0, clientX: 150, clientY: 150 }),
          ),
      };
      const from = await centre(page, '#item');
      for (const [name, cause] of Object.entries(causes)) {
        await page.mouse.move(from.x, from.y);
        await page.mouse.down();
        await page.mouse.move(160, 140, { steps: 5 });
        assert.deepEqual((await dragState(page)).highlighted, ['zone-a'], name);
        await page.evaluate(`(${cause.toString()})()`);
        assert.deepEqual(await dragState(page), { ghost: 0, dragging: false, highlighted: [] }, name);
        await page.mouse.move(170, 150);
        await page.mouse.up();
        // The next click on the zone is only a click.
        await page.mouse.down();
        await page.mouse.up();
        assert.deepEqual(await fixtureLog(page), [], name);
      }

      // Escape ends it too.
      await page.mouse.move(from.x, from.y);
      await page.mouse.down();
      await page.mouse.move(160, 140, { steps: 5 });
      await page.keyboard.press('Escape');
      await page.mouse.up();
      assert.deepEqual(await fixtureLog(page), []);
      assert.deepEqual(await dragState(page), { ghost: 0, dragging: false, highlighted: [] });
    } finally {
      await context.close();
    }
  });

  test('a drag that reaches the window edge is handed to drag_out, and a move reloads the source', async () => {
    const { context, page } = await open(chrome, host);
    try {
      const files = await page.evaluate(() => window.__fixtureFiles);
      const drag = async (selector) => {
        const from = await centre(page, selector);
        await page.mouse.move(from.x, from.y);
        await page.mouse.down();
        await page.mouse.move(from.x + 40, from.y, { steps: 3 });
        await page.mouse.move(999, from.y, { steps: 3 });
        assert.deepEqual(await dragState(page), { ghost: 0, dragging: false, highlighted: [] }, 'ended at the edge');
        // Later moves of the same press belong to the system's drag, not to this page.
        await page.mouse.move(170, 140, { steps: 3 });
        await page.mouse.up();
      };

      await drag('#item');
      await eventually(async () => (await fixtureLog(page)).some((e) => e.kind === 'moved'));
      await drag('#item-copy');
      await eventually(async () => (await fixtureLog(page)).filter((e) => e.kind === 'native').length === 2);

      assert.deepEqual(await fixtureLog(page), [
        { kind: 'native', paths: files, result: { started: true, effect: 'move' } },
        { kind: 'moved' },
        // Only copy or link is offered for a copy-only drag: the target that would move copies.
        { kind: 'native', paths: files, result: { started: true, effect: 'copy' } },
      ]);
      const requests = readFileSync(dragLog, 'utf8').trim().split('\n').map((line) => JSON.parse(line));
      assert.deepEqual(requests, [
        { paths: files, allowed: 7 },
        { paths: files, allowed: 5 },
      ]);
    } finally {
      await context.close();
    }
  });

  test('tabs reorder in their strip, merge into another strip and dock beside a tile', async () => {
    const { context, page } = await open(chrome, host);
    try {
      const chip = (tile, index) => centre(page, `#${tile} .tab:nth-child(${index + 1})`);
      const press = async (tile, index) => {
        const at = await chip(tile, index);
        await page.mouse.move(at.x, at.y);
        await page.mouse.down();
        return at;
      };

      // Tab 0 put down after tab 2: slot 3, index 2.
      const start = await press('t1', 0);
      await page.mouse.move(start.x + 30, start.y, { steps: 3 });
      await page.mouse.move(330, start.y, { steps: 5 });
      const caret = await page.evaluate(() => {
        const c = document.querySelector('#t1 .tab-caret');
        return {
          left: c?.style.left,
          shown: c && getComputedStyle(c).display !== 'none',
          reordering: document.querySelector('#t1 .tab-strip').classList.contains('reordering'),
          dragging: document.querySelector('#t1 .tab:nth-child(1)').classList.contains('dragging'),
        };
      });
      assert.deepEqual(caret, { left: '300px', shown: true, reordering: true, dragging: true });
      await shot(page, 'tab-caret');
      await page.mouse.up();
      assert.deepEqual(await fixtureLog(page), [{ kind: 'reorder', tile: 't1', from: 0, to: 2 }]);
      assert.deepEqual(await page.$$eval('#t1 .tab', (n) => n.map((c) => c.textContent)), ['二', '三', '一']);
      assert.equal(await page.locator('.tab-caret, .tab-dock-overlay, .reordering, .dragging').count(), 0);

      // Escape during a drag leaves the tabs as they were.
      await press('t1', 0);
      await page.mouse.move(400, start.y, { steps: 5 });
      await page.keyboard.press('Escape');
      await page.mouse.up();
      assert.equal((await fixtureLog(page)).length, 1);

      // Into the middle of the other tile: a merge at the slot under the pointer, with the caret in its strip.
      await press('t1', 1);
      await page.mouse.move(750, 520, { steps: 6 });
      await page.mouse.move(680, 520, { steps: 2 });
      const merge = await page.evaluate(() => {
        const o = document.querySelector('.tab-dock-overlay');
        const c = document.querySelector('.tab-caret');
        return { overlay: o.className, box: [o.style.left, o.style.top, o.style.width, o.style.height], caretIn: c.parentNode.parentNode.id, caretLeft: c.style.left };
      });
      assert.deepEqual(merge, {
        overlay: 'tab-dock-overlay merge',
        box: ['522px', '382px', '456px', '276px'],
        caretIn: 't2',
        caretLeft: '200px',
      });
      await shot(page, 'tab-merge-overlay');
      await page.mouse.up();

      // Near the right edge of the other tile: a dock on its right half, the caret hidden.
      await press('t1', 1);
      await page.mouse.move(950, 520, { steps: 6 });
      const dock = await page.evaluate(() => {
        const o = document.querySelector('.tab-dock-overlay');
        return { overlay: o.className, box: [o.style.left, o.style.width], caret: getComputedStyle(document.querySelector('.tab-caret')).display };
      });
      assert.deepEqual(dock, { overlay: 'tab-dock-overlay dock-right', box: ['750px', '228px'], caret: 'none' });
      await shot(page, 'tab-dock-overlay');
      await page.mouse.up();

      // Into its own tile's middle: nothing; at its own left edge: a dock.
      await press('t1', 1);
      await page.mouse.move(250, 540, { steps: 6 });
      assert.equal(await page.evaluate(() => document.querySelector('.tab-dock-overlay')?.style.display ?? 'none'), 'none');
      await page.mouse.up();
      await press('t1', 1);
      await page.mouse.move(40, 540, { steps: 6 });
      await page.mouse.up();

      assert.deepEqual((await fixtureLog(page)).slice(1), [
        { kind: 'commit', tile: 't1', target: { tileId: 't2', kind: 'merge', slot: 2 }, from: 1 },
        { kind: 'commit', tile: 't1', target: { tileId: 't2', kind: 'dock', place: 'right' }, from: 1 },
        { kind: 'commit', tile: 't1', target: { tileId: 't1', kind: 'dock', place: 'left' }, from: 1 },
      ]);
    } finally {
      await context.close();
    }
  });

  test('files dragged in from other programs reach the zones through the native drag events', async () => {
    const { context, page } = await open(chrome, host);
    try {
      const emit = (event, payload) =>
        page.evaluate(([e, p, label]) => window.__KELO_IPC__.invoke('test_emit', { event: e, payload: p, target: label }), [
          event,
          payload,
          LABEL,
        ]);
      const highlighted = async () => (await dragState(page)).highlighted;

      await emit('window://drag-enter', { paths: ['/x/a.png'], position: { x: 100, y: 100 } });
      await eventually(async () => (await highlighted()).join() === 'zone-a');
      await emit('window://drag-over', { position: { x: 400, y: 100 } });
      await eventually(async () => (await highlighted()).join() === 'zone-b');
      // A drop that names no file ends the hover all the same: no leave comes after a drop.
      await emit('window://drag-drop', { paths: [], position: { x: 400, y: 100 } });
      await eventually(async () => (await highlighted()).length === 0);

      await emit('window://drag-enter', { position: { x: 100, y: 100 } });
      await eventually(async () => (await highlighted()).join() === 'zone-a');
      await emit('window://drag-leave', null);
      await eventually(async () => (await highlighted()).length === 0);

      await emit('window://drag-over', { position: { x: 400, y: 100 } });
      await emit('window://drag-drop', { paths: ['/x/a.png', '/x/b.png'], position: { x: 400, y: 100 } });
      await eventually(async () => (await fixtureLog(page)).length === 1);
      assert.deepEqual(await fixtureLog(page), [
        { kind: 'drop', zone: 'zone-b', destination: '/dest/b', copy: true, paths: ['/x/a.png', '/x/b.png'] },
      ]);
      assert.deepEqual(await highlighted(), []);
    } finally {
      await context.close();
    }
  });
});

describe('drag_out in browser mode', () => {
  let host;
  let chrome;
  shareHostAndBrowser((h, c) => {
    host = h;
    chrome = c;
  });

  test('answers that no system drag ran: a browser cannot hand files to the desktop', async () => {
    const context = await chrome.browser.newContext();
    try {
      const page = await openPage(context, host);
      const answer = await page.evaluate(() => window.__KELO_IPC__.invoke('drag_out', { paths: ['/'] }));
      assert.deepEqual(answer, { started: false, effect: 'none' });
    } finally {
      await context.close();
    }
  });
});

process.on('exit', () => logDir.remove());
