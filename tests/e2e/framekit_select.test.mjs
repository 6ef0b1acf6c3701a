import assert from 'node:assert/strict';
import { after, afterEach, before, describe, test } from 'node:test';
import { launchBrowser, startHost } from './support/host.mjs';
import { openFrameKitPage } from './support/framekit.mjs';

const VIEW = { width: 1000, height: 700 };
const FRUIT = ['Apple', 'Banana', 'Blueberry', 'Cherry', 'Avocado'].map((label) => ({
  value: label.toLowerCase(),
  label,
}));

describe('select control in the page', () => {
  let host;
  let chrome;
  let context;
  let page;
  before(async () => {
    host = await startHost();
    chrome = await launchBrowser();
    ({ context, page } = await openFrameKitPage(chrome.browser, host, { viewport: VIEW }));
    // Type-ahead reads the page's clock; it stands still until a test moves it.
    await page.clock.install({ time: new Date('2025-03-01T09:00:00') });
    await page.clock.pauseAt(new Date('2025-03-01T09:00:01'));
    await page.evaluate(() => {
      const { keyGuards } = window.__KELO_TEST__;
      window.__seen = { bubbled: [], acted: [], presses: [] };
      window.addEventListener('keydown', (event) => {
        window.__seen.bubbled.push(event.key);
        if (!keyGuards.keyBelongsToOverlay(event)) window.__seen.acted.push(event.key);
      });
    });
  });
  after(async () => {
    await context?.close();
    await chrome?.close();
    await host?.stop();
  });
  afterEach(async () => {
    await page.evaluate(() => {
      window.__select?.destroy();
      document.getElementById('app').replaceChildren();
      document.getElementById('modal-layer').replaceChildren();
    });
  });

  /**
   * One select in an absolutely placed spot of the page ({left, top, width} or {right, bottom, width}), with a
   * button after it for the focus to move on to. Changes are logged in window.__changes.
   */
  const place = (spot, { value = 'banana', options = FRUIT, inModal = false } = {}) =>
    page.evaluate(
      ([s, v, o, modal]) => {
        const { domKit, selectKit } = window.__KELO_TEST__;
        window.__changes = [];
        Object.assign(window.__seen, { bubbled: [], acted: [], presses: [] });
        const select = selectKit.createSelect({
          options: o,
          value: v,
          ariaLabel: '水果',
          onChange: (next) => window.__changes.push(next),
        });
        select.root.style.width = `${s.width}px`;
        const style = { position: 'absolute' };
        for (const side of ['left', 'top', 'right', 'bottom']) if (side in s) style[side] = `${s[side]}px`;
        const holder = domKit.buildElement('div.spot', { style }, [
          select.root,
          domKit.buildElement('button.after', { type: 'button' }, '下一个'),
        ]);
        const target = modal ? document.querySelector('.modal-box') : document.getElementById('app');
        target.append(holder);
        // Presses on the empty page itself, not on the control.
        document.getElementById('app').onmousedown = (event) => {
          if (event.target === event.currentTarget) window.__seen.presses.push('app');
        };
        window.__select = select;
      },
      [spot, value, options, inModal],
    );

  const state = () =>
    page.evaluate(() => {
      const trigger = document.querySelector('.ds-select-trigger');
      const list = document.querySelector('.ds-select-menu');
      const active = list?.querySelector('.ds-select-option.active');
      return {
        value: window.__select.value,
        label: trigger.querySelector('.ds-select-label').textContent,
        expanded: trigger.getAttribute('aria-expanded'),
        open: Boolean(list),
        active: active?.textContent ?? null,
        activeIsDescendant: active ? trigger.getAttribute('aria-activedescendant') === active.id : null,
        focused: document.activeElement === trigger,
        changes: window.__changes,
      };
    });
  const rect = (selector) =>
    page.$eval(selector, (e) => {
      const r = e.getBoundingClientRect();
      return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height };
    });

  test('the keyboard opens, steps with wrapping, jumps, chooses and closes', async () => {
    await place({ left: 100, top: 100, width: 200 });
    await page.focus('.ds-select-trigger');
    await page.keyboard.press('ArrowDown');
    let s = await state();
    assert.equal(s.open, true);
    assert.equal(s.expanded, 'true');
    assert.equal(s.active, 'Banana');
    assert.equal(s.activeIsDescendant, true);

    const steps = [
      ['ArrowDown', 'Blueberry'],
      ['ArrowUp', 'Banana'],
      ['ArrowUp', 'Apple'],
      ['ArrowUp', 'Avocado'],
      ['ArrowDown', 'Apple'],
      ['End', 'Avocado'],
      ['Home', 'Apple'],
      ['ArrowDown', 'Banana'],
      ['ArrowDown', 'Blueberry'],
    ];
    for (const [key, active] of steps) {
      await page.keyboard.press(key);
      assert.equal((await state()).active, active, `after ${key}`);
    }
    await page.keyboard.press('Enter');
    s = await state();
    assert.deepEqual(
      { value: s.value, label: s.label, open: s.open, expanded: s.expanded, focused: s.focused, changes: s.changes },
      { value: 'blueberry', label: 'Blueberry', open: false, expanded: 'false', focused: true, changes: ['blueberry'] },
    );
    // None of the keys the select acted on went past it.
    assert.deepEqual(await page.evaluate(() => window.__seen.bubbled), []);

    // Space opens, Escape closes with nothing chosen and the focus kept.
    await page.keyboard.press(' ');
    assert.equal((await state()).open, true);
    await page.keyboard.press('Escape');
    s = await state();
    assert.deepEqual([s.open, s.focused, s.changes], [false, true, ['blueberry']]);

    // Tab closes the list and moves the focus on as usual.
    await page.keyboard.press('Enter');
    await page.keyboard.press('Tab');
    assert.equal((await state()).open, false);
    assert.equal(await page.evaluate(() => document.activeElement.textContent), '下一个');
  });

  test('while the list is open, keys it does not use still never reach the page', async () => {
    await place({ left: 100, top: 100, width: 200 });
    await page.focus('.ds-select-trigger');
    await page.keyboard.press('Enter');
    await page.keyboard.press('Delete');
    await page.keyboard.press('F2');
    let seen = await page.evaluate(() => window.__seen);
    assert.deepEqual(seen.bubbled, ['Delete', 'F2']);
    assert.deepEqual(seen.acted, []);
    await page.keyboard.press('Escape');
    await page.keyboard.press('Delete');
    seen = await page.evaluate(() => window.__seen);
    assert.deepEqual(seen.acted, ['Delete']);
  });

  test('type-ahead: letters within 700 ms search together, a longer pause starts anew', async () => {
    await place({ left: 100, top: 100, width: 200 });
    await page.focus('.ds-select-trigger');

    // Closed: the first match is chosen at once, the list stays closed. Shift is allowed.
    await page.keyboard.press('Shift+C');
    let s = await state();
    assert.deepEqual([s.value, s.label, s.open, s.changes], ['cherry', 'Cherry', false, ['cherry']]);
    await page.evaluate(() => Object.assign(window.__seen, { bubbled: [], acted: [] }));

    await page.clock.runFor(701);
    await page.keyboard.press('ArrowDown');
    const typed = [
      ['b', 0, 'Banana'],
      ['l', 700, 'Blueberry'],
      // No label starts with "blz": the key passes on and the mark stays.
      ['z', 100, 'Blueberry'],
      ['a', 701, 'Apple'],
      ['v', 300, 'Avocado'],
    ];
    for (const [key, pause, active] of typed) {
      await page.clock.runFor(pause);
      await page.keyboard.press(key);
      assert.equal((await state()).active, active, `${key} after ${pause} ms`);
    }
    // Only the key without a match went on, and no page listener acted on it while the list was open.
    const seen = await page.evaluate(() => window.__seen);
    assert.deepEqual([seen.bubbled, seen.acted], [['z'], []]);
    // Keys with Ctrl are no type-ahead.
    await page.clock.runFor(701);
    await page.keyboard.press('Control+b');
    assert.equal((await state()).active, 'Avocado');
    await page.keyboard.press('Enter');
    assert.deepEqual((await state()).changes, ['cherry', 'avocado']);
  });

  test('the mouse: hover marks, a click chooses, the same value changes nothing, a press outside closes', async () => {
    await place({ left: 100, top: 100, width: 200 });
    await page.click('.ds-select-trigger');
    await page.hover('.ds-select-option:nth-child(4)');
    assert.equal((await state()).active, 'Cherry');
    await page.click('.ds-select-option:nth-child(4)');
    let s = await state();
    assert.deepEqual([s.value, s.open, s.focused, s.changes], ['cherry', false, true, ['cherry']]);

    await page.click('.ds-select-trigger');
    await page.click('.ds-select-option:nth-child(4)');
    assert.deepEqual((await state()).changes, ['cherry']);

    await page.click('.ds-select-trigger');
    await page.mouse.click(700, 500);
    s = await state();
    assert.deepEqual([s.open, s.focused], [false, false]);
    assert.deepEqual(await page.evaluate(() => window.__seen.presses), ['app']);
  });

  test('the list: never narrower than 176 px, kept 8 px inside, above the trigger near the bottom', async () => {
    const cases = [
      {
        name: 'narrow trigger',
        spot: { left: 100, top: 100, width: 90 },
        check: (list, trigger) => list.width === 176 && list.left === 100 && list.top === trigger.bottom + 4,
      },
      {
        name: 'wide trigger',
        spot: { left: 100, top: 100, width: 300 },
        check: (list) => list.width === 300,
      },
      { name: 'left edge', spot: { left: 0, top: 100, width: 120 }, check: (list) => list.left === 8 },
      {
        name: 'right edge',
        spot: { right: 0, top: 100, width: 120 },
        check: (list) => list.right === VIEW.width - 8,
      },
      {
        name: 'bottom',
        spot: { left: 100, bottom: 20, width: 200 },
        check: (list, trigger) => Math.abs(list.bottom - (trigger.top - 4)) <= 0.5,
      },
    ];
    for (const c of cases) {
      await place(c.spot);
      await page.click('.ds-select-trigger');
      const list = await rect('.ds-select-menu');
      const trigger = await rect('.ds-select-trigger');
      assert.ok(c.check(list, trigger), `${c.name}: ${JSON.stringify({ list, trigger })}`);
      await page.evaluate(() => {
        window.__select.destroy();
        document.getElementById('app').replaceChildren();
      });
    }

    // A list that fits neither below nor above keeps its top 8 px below the window's top.
    const many = Array.from({ length: 30 }, (_, i) => ({ value: i, label: `第 ${i + 1} 项` }));
    await page.setViewportSize({ width: VIEW.width, height: 300 });
    try {
      await place({ left: 100, top: 120, width: 200 }, { value: 0, options: many });
      await page.click('.ds-select-trigger');
      const list = await rect('.ds-select-menu');
      assert.equal(list.top, 8);
      assert.equal(list.height, 264);
    } finally {
      await page.setViewportSize(VIEW);
    }
  });

  test('in a dialog the list lies above the modal box, and the chosen option keeps its fill', async () => {
    await page.evaluate(() => {
      window.__KELO_TEST__.dialogs.confirmDialog({ title: '设置', message: '排列方式' });
    });
    await place({ left: 20, top: 60, width: 200 }, { inModal: true });
    await page.click('.ds-select-trigger');
    const look = await page.evaluate(() => {
      const list = document.querySelector('.ds-select-menu');
      const r = list.getBoundingClientRect();
      const hit = document.elementFromPoint(r.left + r.width / 2, r.bottom - 6);
      const chosen = list.querySelector('[aria-selected="true"]');
      const other = list.querySelector('[aria-selected="false"]');
      return {
        hitsList: list.contains(hit),
        chosen: getComputedStyle(chosen).backgroundColor,
        weight: getComputedStyle(chosen).fontWeight,
        checks: [chosen, other].map((o) => getComputedStyle(o.querySelector('.ds-select-check')).visibility),
      };
    });
    assert.equal(look.hitsList, true);
    assert.equal(look.weight, '600');
    assert.deepEqual(look.checks, ['visible', 'hidden']);
    // Hovered and active, the chosen option keeps the soft accent.
    await page.hover('.ds-select-option[aria-selected="true"]');
    assert.equal(
      await page.$eval('.ds-select-option[aria-selected="true"]', (o) => getComputedStyle(o).backgroundColor),
      'rgb(227, 237, 255)',
    );
    assert.equal(look.chosen, 'rgb(227, 237, 255)');

    // A press on the backdrop closes the list and the dialog together.
    await page.mouse.click(5, 5);
    assert.equal(await page.locator('.ds-select-menu, .modal-backdrop').count(), 0);
  });
});
