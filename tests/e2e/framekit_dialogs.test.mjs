import assert from 'node:assert/strict';
import { after, afterEach, before, describe, test } from 'node:test';
import { eventually, shareHostAndBrowser } from './support/host.mjs';
import { openFrameKitPage } from './support/framekit.mjs';

const VIEW = { width: 1000, height: 700 };

// One host and one browser for the whole file; each group opens its own page.
let host;
let chrome;
shareHostAndBrowser((h, c) => {
  host = h;
  chrome = c;
});

describe('dialogs in the page', () => {
  let context;
  let page;
  before(async () => {
    ({ context, page } = await openFrameKitPage(chrome.browser, host, { viewport: VIEW }));
    // A file pane like the pages' own: a guarded key listener that asks to trash its selection on Delete
    // and opens its items on Enter, and a bubbling listener that only records.
    await page.evaluate(() => {
      const { domKit, keyGuards } = window.__KELO_TEST__;
      window.__seen = { acted: [], bubbled: [] };
      const pane = domKit.buildElement('div.pane', { tabindex: 0, style: { height: '100%' } });
      document.getElementById('app').append(pane);
      window.addEventListener('keydown', (event) => {
        window.__seen.bubbled.push(event.key);
        if (keyGuards.keyBelongsToOverlay(event)) return;
        if (event.key === 'Delete') window.__seen.acted.push('trash');
        if (event.key === 'Enter') window.__seen.acted.push('open');
      });
    });
  });
  after(async () => {
    await context?.close();
  });
  afterEach(async () => {
    // A test that failed half-way must not leave its dialog over the next one.
    await page.evaluate(() => document.getElementById('modal-layer').replaceChildren());
  });

  const resetSeen = () => page.evaluate(() => Object.assign(window.__seen, { acted: [], bubbled: [] }));
  const seen = () => page.evaluate(() => window.__seen);

  // Opens a dialog whose outcome lands in window.__result ('pending' until it settles).
  const open = (kind, options) =>
    page.evaluate(
      ([k, o]) => {
        window.__result = 'pending';
        window.__KELO_TEST__.dialogs[k](o).then((r) => (window.__result = r));
      },
      [kind, options],
    );
  const result = () => page.evaluate(() => window.__result);
  const settled = () =>
    eventually(async () => {
      const value = await result();
      return value === 'pending' ? null : { value };
    });
  const openBoxes = () => page.locator('#modal-layer .modal-backdrop').count();

  test('a prompt settles by Enter with the trimmed text and by Escape with null', async () => {
    const cases = [
      { typed: '  新建看板  ', key: 'Enter', expect: '新建看板' },
      { typed: '   ', key: 'Enter', expect: '' },
      { typed: '草稿', key: 'Escape', expect: null },
    ];
    for (const c of cases) {
      await page.focus('.pane');
      await resetSeen();
      await open('promptDialog', { title: '重命名', label: '新名称', initial: '旧名称' });
      // Focused on the next turn, with the initial text selected so that typing replaces it.
      await page.waitForFunction(() => document.activeElement?.classList.contains('modal-input'));
      const selection = await page.$eval('.modal-input', (i) => [i.selectionStart, i.selectionEnd, i.value.length]);
      assert.deepEqual(selection, [0, 3, 3]);
      await page.keyboard.type(c.typed);
      await page.keyboard.press(c.key);
      assert.deepEqual(await settled(), { value: c.expect }, JSON.stringify(c));
      assert.equal(await openBoxes(), 0);
      // The key that settled the prompt went on bubbling, but no page listener acted on it.
      const s = await seen();
      assert.ok(s.bubbled.includes(c.key));
      assert.deepEqual(s.acted, []);
    }
  });

  test('Enter and Escape while an input method composes leave the prompt open', async () => {
    await open('promptDialog', { title: '新建文件夹' });
    await page.waitForFunction(() => document.activeElement?.classList.contains('modal-input'));
    const cdp = await context.newCDPSession(page);
    try {
      await cdp.send('Input.imeSetComposition', { text: 'kan', selectionStart: 3, selectionEnd: 3 });
      await page.keyboard.press('Enter');
      await page.keyboard.press('Escape');
      assert.equal(await result(), 'pending');
      assert.equal(await openBoxes(), 1);
      // The candidate is confirmed; the next Enter is the user's own.
      await cdp.send('Input.insertText', { text: '看板' });
      await page.keyboard.press('Enter');
      assert.deepEqual(await settled(), { value: '看板' });
    } finally {
      await cdp.detach();
    }
  });

  test('a prompt without the focus ignores keys; its buttons and backdrop still answer', async () => {
    await open('promptDialog', { title: '重命名', initial: '文档' });
    await page.waitForFunction(() => document.activeElement?.classList.contains('modal-input'));
    await page.evaluate(() => document.activeElement.blur());
    await page.keyboard.press('Enter');
    await page.keyboard.press('Escape');
    assert.equal(await result(), 'pending');
    await page.click('.modal-actions .btn-primary');
    assert.deepEqual(await settled(), { value: '文档' });

    // A press that starts in the box and ends over the backdrop is no press on the backdrop.
    await open('promptDialog', { title: '重命名' });
    const box = await page.locator('.modal-box').boundingBox();
    await page.mouse.move(box.x + 30, box.y + 10);
    await page.mouse.down();
    await page.mouse.move(10, 10);
    await page.mouse.up();
    assert.equal(await result(), 'pending');
    await page.mouse.click(10, 10);
    assert.deepEqual(await settled(), { value: null });
  });

  test('a confirmation takes the focus, and keys pressed in it never reach the page behind', async () => {
    await page.focus('.pane');
    await resetSeen();
    const trash = { title: '删除', message: '将 3 项移到回收站？', danger: true, confirmText: '删除' };
    await open('confirmDialog', trash);
    assert.equal(await page.evaluate(() => document.activeElement.textContent), '删除');
    assert.equal(await page.$eval('.modal-actions .btn-primary', (b) => b.className), 'btn btn-primary btn-danger');
    // Delete again while the dialog asks: the selection is not trashed a second time, the dialog stays.
    await page.keyboard.press('Delete');
    assert.equal(await result(), 'pending');
    // Enter confirms through the focused button, and the page does not open anything with it.
    await page.keyboard.press('Enter');
    assert.deepEqual(await settled(), { value: true });
    let s = await seen();
    assert.deepEqual(s.bubbled, ['Delete', 'Enter']);
    assert.deepEqual(s.acted, []);

    // With the focus moved to the cancel button Enter cancels.
    await open('confirmDialog', { title: '删除', message: '确定？' });
    await page.keyboard.press('Shift+Tab');
    assert.equal(await page.evaluate(() => document.activeElement.textContent), '取消');
    await page.keyboard.press('Enter');
    assert.deepEqual(await settled(), { value: false });

    // Escape cancels and is stopped before anything else in the page sees it.
    await page.focus('.pane');
    await resetSeen();
    await open('confirmDialog', { title: '删除', message: '确定？' });
    await page.keyboard.press('Escape');
    assert.deepEqual(await settled(), { value: false });
    s = await seen();
    assert.deepEqual(s.bubbled, []);

    // Once the dialog is gone the page has its keys again.
    await page.focus('.pane');
    await page.keyboard.press('Delete');
    assert.deepEqual((await seen()).acted, ['trash']);
  });

  test('a confirmation opened by an Enter in the page waits for an Enter of its own', async () => {
    // A page that asks before it opens many files at once.
    await page.evaluate(() => {
      window.__askOnEnter = (event) => {
        if (event.key !== 'Enter' || window.__KELO_TEST__.keyGuards.keyBelongsToOverlay(event)) return;
        window.__result = 'pending';
        window.__KELO_TEST__.dialogs.confirmDialog({ title: '打开', message: '打开 12 个文件？' }).then((r) => {
          window.__result = r;
        });
      };
      window.addEventListener('keydown', window.__askOnEnter);
    });
    try {
      await page.focus('.pane');
      await page.keyboard.press('Enter');
      assert.equal(await openBoxes(), 1);
      assert.equal(await result(), 'pending');
      await page.keyboard.press('Enter');
      assert.deepEqual(await settled(), { value: true });
      assert.equal(await openBoxes(), 0);
    } finally {
      await page.evaluate(() => window.removeEventListener('keydown', window.__askOnEnter));
    }
  });

  test('a confirmation notifies the overlay watchers when it opens and when it closes', async () => {
    await page.evaluate(() => {
      window.__overlay = 0;
      window.addEventListener(window.__KELO_TEST__.contextMenu.OVERLAY_EVENT, () => (window.__overlay += 1));
    });
    await open('confirmDialog', { title: '删除', message: '确定？' });
    assert.equal(await page.evaluate(() => window.__overlay), 1);
    await page.mouse.click(5, 5);
    assert.deepEqual(await settled(), { value: false });
    assert.equal(await page.evaluate(() => window.__overlay), 2);
  });

  test('a closed dialog gives the focus back to what opened it, unless that is gone or the focus moved on', async () => {
    const opener = page.locator('#app .opener');
    // The opener counts its presses: the key that answered a dialog must not press it as well.
    const addOpener = () =>
      page.evaluate(() => {
        window.__openerPresses = 0;
        const button = window.__KELO_TEST__.domKit.buildElement(
          'button.opener',
          { type: 'button', onclick: () => (window.__openerPresses += 1) },
          '打开',
        );
        document.getElementById('app').append(button);
      });
    const where = () =>
      page.evaluate(() => (document.activeElement === document.body ? 'the page' : document.activeElement.className));
    // [case, dialog, how it is answered, where the focus goes]
    const cases = [
      ['prompt, Escape', 'promptDialog', () => page.keyboard.press('Escape'), 'opener'],
      ['prompt, Enter', 'promptDialog', () => page.keyboard.press('Enter'), 'opener'],
      ['confirmation, Enter', 'confirmDialog', () => page.keyboard.press('Enter'), 'opener'],
      ['confirmation, a press on the backdrop', 'confirmDialog', () => page.mouse.click(5, 5), 'opener'],
      ['confirmation, 取消 clicked', 'confirmDialog', () => page.click('.modal-actions .btn:not(.btn-primary)'), 'opener'],
      [
        'confirmation whose opener went meanwhile',
        'confirmDialog',
        async () => {
          await page.evaluate(() => document.querySelector('#app .opener').remove());
          await page.keyboard.press('Escape');
        },
        'the page',
      ],
      [
        'confirmation whose answer focuses the pane',
        'confirmDialog',
        async () => {
          // An answer that puts the focus somewhere of its own keeps it there.
          await page.evaluate(() => {
            const pane = document.querySelector('.pane');
            document.querySelector('.modal-actions .btn-primary').addEventListener('click', () => pane.focus());
          });
          await page.keyboard.press('Enter');
        },
        'pane',
      ],
    ];
    try {
      for (const [name, kind, answer, expected] of cases) {
        if ((await opener.count()) === 0) await addOpener();
        await page.evaluate(() => (window.__openerPresses = 0));
        await opener.focus();
        await open(kind, { title: '名称', message: '确定？' });
        await eventually(async () => (await where()) !== 'opener');
        await answer();
        await settled();
        assert.equal(await where(), expected, name);
        assert.equal(await page.evaluate(() => window.__openerPresses), 0, `${name}: the opener was pressed`);
      }
    } finally {
      await page.evaluate(() => document.querySelector('#app .opener')?.remove());
    }
  });

  test('an anchored confirmation is centred on its point and kept 12 px inside the window', async () => {
    const tall = '第一行\n第二行\n第三行\n第四行\n第五行\n第六行\n第七行\n第八行';
    const cases = [
      { name: 'middle', anchor: { x: 420, y: 330 }, check: (b) => near(b.cx, 420) && near(b.cy, 330) },
      { name: 'right edge', anchor: { x: VIEW.width - 2, y: 330 }, check: (b) => near(b.right, VIEW.width - 12) },
      { name: 'top edge', anchor: { x: 420, y: 0 }, check: (b) => near(b.top, 12) },
      { name: 'left edge', anchor: { x: 3, y: 330 }, check: (b) => near(b.left, 12) },
      // Taller than the fallback size: placed by the fallback alone it would cross the bottom edge.
      {
        name: 'bottom edge, tall',
        anchor: { x: 420, y: VIEW.height - 5 },
        message: tall,
        check: (b) => b.height > 160 && near(b.bottom, VIEW.height - 12),
      },
    ];
    for (const c of cases) {
      await open('confirmDialog', { title: '关闭磁贴', message: c.message ?? '确定？', anchor: c.anchor });
      const box = await page.$eval('.modal-box', (e) => {
        const r = e.getBoundingClientRect();
        return {
          anchored: e.classList.contains('anchored'),
          left: r.left,
          right: r.right,
          top: r.top,
          bottom: r.bottom,
          height: r.height,
          cx: r.left + r.width / 2,
          cy: r.top + r.height / 2,
        };
      });
      assert.ok(box.anchored && c.check(box), `${c.name}: ${JSON.stringify(box)}`);
      await page.keyboard.press('Escape');
      await settled();
    }

    // In a window narrower than 420 px the box keeps 20 px on either side.
    await page.setViewportSize({ width: 380, height: VIEW.height });
    try {
      await open('confirmDialog', { title: '删除', message: '确定？', anchor: { x: 370, y: 300 } });
      const narrow = await page.$eval('.modal-box', (e) => e.getBoundingClientRect().width);
      assert.equal(narrow, 340);
      await page.keyboard.press('Escape');
      await settled();
    } finally {
      await page.setViewportSize(VIEW);
    }

    // Without an anchor the backdrop's own layout centres the box.
    await open('confirmDialog', { title: '删除', message: '确定？' });
    const centre = await page.$eval('.modal-box', (e) => {
      const r = e.getBoundingClientRect();
      return [r.left + r.width / 2, r.top + r.height / 2];
    });
    assert.ok(near(centre[0], VIEW.width / 2) && near(centre[1], VIEW.height / 2), String(centre));
    await page.keyboard.press('Escape');
    await settled();
  });
});

function near(a, b) {
  return Math.abs(a - b) <= 1;
}

describe('toast in the page', () => {
  let context;
  let page;
  before(async () => {
    const query = 'host=board&id=toast';
    ({ context, page } = await openFrameKitPage(chrome.browser, host, { viewport: VIEW, query }));
    // The hide timer runs on a clock that stands still until the test moves it; the fade runs in real time.
    await page.clock.install({ time: new Date('2025-03-01T09:00:00') });
    await page.clock.pauseAt(new Date('2025-03-01T09:00:01'));
  });
  after(async () => {
    await context?.close();
  });

  const toast = (message, kind) =>
    page.evaluate(([m, k]) => window.__KELO_TEST__.dialogs.showToast(m, k), [message, kind]);
  const bar = () =>
    page.$eval('#toast-bar', (e) => ({ text: e.textContent, className: e.getAttribute('class') }));

  test('a toast shows for 2600 ms; a second one replaces it and restarts the time', async () => {
    await toast('已复制 3 项');
    assert.deepEqual(await bar(), { text: '已复制 3 项', className: 'toast show info' });
    await page.clock.runFor(2599);
    assert.equal((await bar()).className, 'toast show info');
    await page.clock.runFor(1);
    assert.equal((await bar()).className, 'toast info');

    await toast('无法打开文件', 'error');
    await page.clock.runFor(1000);
    await toast('已粘贴');
    assert.deepEqual(await bar(), { text: '已粘贴', className: 'toast show info' });
    // 2600 ms after the first would be too early: the second one has its own time.
    await page.clock.runFor(1600);
    assert.equal((await bar()).className, 'toast show info');
    await page.clock.runFor(999);
    assert.equal((await bar()).className, 'toast show info');
    await page.clock.runFor(1);
    assert.equal((await bar()).className, 'toast info');
    assert.equal(await page.locator('#toast-bar').count(), 1);
  });

  test('a shown toast sits above the bottom, never wider than 70 % of the window, and takes no click', async () => {
    await toast('很长的消息'.repeat(60), 'error');
    await page.waitForFunction(() => getComputedStyle(document.getElementById('toast-bar')).opacity === '1');
    const look = await page.$eval('#toast-bar', (e) => {
      const r = e.getBoundingClientRect();
      const s = getComputedStyle(e);
      const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
      const backdrop = document.body.appendChild(document.createElement('div'));
      backdrop.className = 'modal-backdrop';
      const dialogZ = getComputedStyle(backdrop).zIndex;
      backdrop.remove();
      return {
        dialogZ,
        bottom: r.bottom,
        centre: r.left + r.width / 2,
        width: r.width,
        zIndex: s.zIndex,
        background: s.backgroundColor,
        hitsToast: hit === e,
      };
    });
    assert.ok(near(look.bottom, VIEW.height - 26), JSON.stringify(look));
    assert.ok(near(look.centre, VIEW.width / 2), JSON.stringify(look));
    assert.ok(look.width <= VIEW.width * 0.7 + 0.5, JSON.stringify(look));
    // Over an open dialog, too.
    assert.ok(Number(look.zIndex) > Number(look.dialogZ), JSON.stringify(look));
    assert.equal(look.background, 'rgb(224, 49, 49)');
    assert.equal(look.hitsToast, false);

    await page.clock.runFor(2600);
    await page.waitForFunction(() => getComputedStyle(document.getElementById('toast-bar')).opacity === '0');
  });
});
