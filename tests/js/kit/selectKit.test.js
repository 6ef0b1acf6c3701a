import { test, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { installDom, key, mouse, stubRects } from '../support/dom.mjs';
import { createSelect } from '../../../frontend/src/kit/selectKit.js';
import {
  findTypeAheadMatch,
  isTypeAheadKey,
  typeAheadBuffer,
} from '../../../frontend/src/kit/typeAhead.js';

const window = installDom({ width: 800, height: 600 });
let triggerRect = { left: 100, top: 100, width: 120, height: 32 };
stubRects(window, [['.ds-select-trigger', () => triggerRect]]);
Object.defineProperty(window.HTMLElement.prototype, 'offsetHeight', {
  configurable: true,
  get() {
    return this.classList.contains('ds-select-menu') ? this.children.length * 30 + 8 : 0;
  },
});

let clock = 10_000;
beforeEach(() => {
  performance.now = () => clock;
  triggerRect = { left: 100, top: 100, width: 120, height: 32 };
});
afterEach(() => {
  delete performance.now;
  for (const list of document.querySelectorAll('.ds-select-menu')) list.remove();
  document.getElementById('app').replaceChildren();
});

const ICON_SIZES = [
  { value: 'auto', label: '跟随系统' },
  { value: 'large', label: 'Large' },
  { value: 'medium', label: 'Medium' },
  { value: 'small', label: 'Small' },
];

function mount(options) {
  const changes = [];
  const select = createSelect({ ariaLabel: '图标大小', onChange: (value) => changes.push(value), ...options });
  document.getElementById('app').append(select.root);
  const trigger = select.root.querySelector('.ds-select-trigger');
  return { select, trigger, changes, list: () => document.querySelector('.ds-select-menu') };
}

test('type-ahead: one-character keys without Ctrl, Meta or Alt; 700 ms joins letters', () => {
  const keys = [
    [{ key: 'a' }, true],
    [{ key: 'A', shiftKey: true }, true],
    [{ key: 'a', ctrlKey: true }, false],
    [{ key: 'a', metaKey: true }, false],
    [{ key: 'a', altKey: true }, false],
    [{ key: 'Enter' }, false],
  ];
  for (const [event, expected] of keys) assert.equal(isTypeAheadKey(event), expected, JSON.stringify(event));

  assert.equal(typeAheadBuffer('', 0, 'M', 5000), 'm');
  assert.equal(typeAheadBuffer('m', 5000, 'E', 5700), 'me', '700 ms is still the same search');
  assert.equal(typeAheadBuffer('m', 5000, 'e', 5701), 'e');

  const labels = ['Large', 'Medium', 'Small', 'medium rare'];
  assert.equal(findTypeAheadMatch(labels, 'm'), 1, 'the first match in display order');
  assert.equal(findTypeAheadMatch(labels, 'me'), 1);
  assert.equal(findTypeAheadMatch(labels, 'medium '), 3);
  assert.equal(findTypeAheadMatch(labels, 'x'), -1);
  assert.equal(findTypeAheadMatch([], 'a'), -1);
});

test('the closed control: trigger semantics, label and ids from a page-wide counter', () => {
  const { select, trigger } = mount({ options: ICON_SIZES, value: 'large', block: true });
  assert.equal(select.root.className, 'ds-select block');
  assert.equal(select.root.children.length, 1);
  const id = trigger.getAttribute('aria-controls');
  assert.match(id, /^ds-select-\d+-menu$/);
  for (const [name, value] of Object.entries({
    type: 'button',
    role: 'combobox',
    'aria-haspopup': 'listbox',
    'aria-expanded': 'false',
    'aria-label': '图标大小',
    'data-value': 'large',
  })) {
    assert.equal(trigger.getAttribute(name), value, name);
  }
  assert.equal(trigger.querySelector('.ds-select-label').textContent, 'Large');
  const chevron = trigger.querySelector('.ds-select-chevron svg');
  assert.equal(chevron.getAttribute('aria-hidden'), 'true');
  assert.equal(chevron.querySelector('path').getAttribute('d'), 'M6 9l6 6 6-6');

  const next = mount({ options: ICON_SIZES, value: 'nope' });
  const number = (node) => Number(node.getAttribute('aria-controls').split('-')[2]);
  assert.equal(number(next.trigger), number(trigger) + 1);
  assert.equal(next.trigger.querySelector('.ds-select-label').textContent, '', 'an unknown value shows no label');
  assert.equal(next.select.root.className, 'ds-select');
});

test('opening builds the list at the end of the body, placed and marked', () => {
  const { select, trigger, list } = mount({ options: ICON_SIZES, value: 'medium' });
  mouse(trigger, 'click');
  const menu = list();
  assert.equal(menu.parentElement, document.body);
  assert.equal(menu.id, trigger.getAttribute('aria-controls'));
  assert.equal(menu.getAttribute('role'), 'listbox');
  assert.equal(menu.getAttribute('aria-label'), '图标大小');
  assert.equal(select.root.classList.contains('open'), true);
  assert.equal(trigger.getAttribute('aria-expanded'), 'true');
  assert.deepEqual(
    [menu.style.position, menu.style.width, menu.style.left, menu.style.top, menu.style.visibility],
    ['fixed', '176px', '100px', '136px', 'visible'],
  );

  const options = [...menu.children];
  assert.deepEqual(
    options.map((option) => option.getAttribute('aria-selected')),
    ['false', 'false', 'true', 'false'],
  );
  const base = menu.id.replace(/-menu$/, '');
  assert.deepEqual(
    options.map((option) => option.id),
    [0, 1, 2, 3].map((index) => `${base}-option-${index}`),
  );
  assert.equal(options[2].className, 'ds-select-option active');
  assert.equal(options[2].dataset.value, 'medium');
  assert.equal(trigger.getAttribute('aria-activedescendant'), options[2].id);
  assert.equal(options[2].querySelector('.ds-select-option-label').textContent, 'Medium');
  assert.equal(options[2].querySelector('.ds-select-check path').getAttribute('d'), 'M20 6L9 17l-5-5');

  mouse(trigger, 'click');
  assert.equal(list(), null);
  assert.equal(select.root.classList.contains('open'), false);
  assert.equal(trigger.hasAttribute('aria-activedescendant'), false);
  assert.equal(document.activeElement, trigger);
});

test('a trigger near the bottom opens its list above', () => {
  triggerRect = { left: 700, top: 540, width: 220, height: 32 };
  const { trigger, list } = mount({ options: ICON_SIZES, value: 'auto' });
  mouse(trigger, 'click');
  // Four options measure 128 px: 540 − 4 − 128; the width is the trigger's; left kept 8 px inside.
  assert.deepEqual([list().style.top, list().style.width, list().style.left], ['408px', '220px', '572px']);
});

test('mouse: hovering marks, a click chooses, choosing the same value calls nothing', () => {
  const { select, trigger, changes, list } = mount({ options: ICON_SIZES, value: 'auto' });
  mouse(trigger, 'click');
  const press = mouse(list().children[3], 'mousedown');
  assert.equal(press.defaultPrevented, true, 'the trigger keeps the focus');
  list().children[3].dispatchEvent(new window.MouseEvent('mouseenter'));
  assert.equal(list().children[3].classList.contains('active'), true);
  assert.equal(list().children[0].classList.contains('active'), false);
  mouse(list().children[3], 'click');
  assert.equal(select.value, 'small');
  assert.deepEqual(changes, ['small']);
  assert.equal(list(), null);
  assert.equal(trigger.dataset.value, 'small');
  assert.equal(trigger.textContent, 'Small');
  assert.equal(document.activeElement, trigger);

  mouse(trigger, 'click');
  mouse(list().children[3], 'click');
  assert.deepEqual(changes, ['small'], 'the same value again: closed, no onChange');
  assert.equal(list(), null);
});

test('a press outside closes the list without moving the focus', () => {
  const { trigger, list } = mount({ options: ICON_SIZES, value: 'auto' });
  const elsewhere = document.createElement('input');
  document.getElementById('app').append(elsewhere);
  mouse(trigger, 'click');
  mouse(list().children[1], 'pointerdown');
  assert.ok(list(), 'a press in the list is inside');
  elsewhere.focus();
  mouse(elsewhere, 'pointerdown');
  assert.equal(list(), null);
  assert.equal(document.activeElement, elsewhere);
});

test('keyboard on the trigger, closed and open', () => {
  const { select, trigger, changes, list } = mount({ options: ICON_SIZES, value: 'medium' });
  const active = () => [...list().children].findIndex((option) => option.classList.contains('active'));

  assert.equal(key(trigger, 'Home').defaultPrevented, false, 'Home passes on while closed');
  assert.equal(key(trigger, 'Escape').defaultPrevented, false);
  assert.equal(key(trigger, 'ArrowDown').defaultPrevented, true);
  assert.equal(active(), 2);
  key(trigger, 'ArrowDown');
  key(trigger, 'ArrowDown');
  assert.equal(active(), 0, 'steps wrap at the end');
  key(trigger, 'ArrowUp');
  assert.equal(active(), 3, 'and at the start');
  key(trigger, 'Home');
  assert.equal(active(), 0);
  key(trigger, 'End');
  assert.equal(active(), 3);
  key(trigger, 'Enter');
  assert.equal(select.value, 'small');
  assert.deepEqual(changes, ['small']);
  assert.equal(list(), null);

  key(trigger, ' ');
  assert.ok(list(), 'Space opens');
  key(trigger, 'ArrowUp');
  const stopped = [];
  document.addEventListener('keydown', (event) => stopped.push(event.key), { once: true });
  key(trigger, 'Escape');
  assert.equal(list(), null);
  assert.deepEqual(stopped, [], 'handled keys stop at the trigger');
  assert.equal(select.value, 'small', 'Escape chooses nothing');

  key(trigger, 'ArrowUp');
  const tab = key(trigger, 'Tab');
  assert.equal(tab.defaultPrevented, false, 'Tab moves the focus as usual');
  assert.equal(list(), null);
});

test('with no options the list opens empty and keys change nothing', () => {
  const { select, trigger, changes, list } = mount({ options: [], value: 'x' });
  assert.equal(trigger.textContent, '');
  key(trigger, 'Enter');
  assert.equal(list().children.length, 0);
  assert.equal(trigger.hasAttribute('aria-activedescendant'), false);
  for (const name of ['ArrowDown', 'ArrowUp', 'Home', 'End', 'Enter']) key(trigger, name);
  assert.ok(list());
  assert.equal(select.value, 'x');
  assert.deepEqual(changes, []);
});

test('an unknown current value: the first option is active and Enter chooses it', () => {
  const { select, trigger, changes } = mount({ options: ICON_SIZES, value: 'huge' });
  key(trigger, 'ArrowDown');
  key(trigger, 'Enter');
  assert.equal(select.value, 'auto');
  assert.deepEqual(changes, ['auto']);
});

test('type-ahead on the control: chooses at once when closed, moves the mark when open', () => {
  const { select, trigger, changes, list } = mount({ options: ICON_SIZES, value: 'auto' });
  const typed = key(trigger, 'M');
  assert.equal(typed.defaultPrevented, true);
  assert.equal(select.value, 'medium');
  assert.deepEqual(changes, ['medium']);
  assert.equal(list(), null, 'the list stays closed');
  assert.equal(trigger.textContent, 'Medium');

  clock += 800;
  assert.equal(key(trigger, 'q').defaultPrevented, false, 'no match: the key passes on');
  assert.equal(select.value, 'medium');

  clock += 800;
  key(trigger, 'ArrowDown');
  key(trigger, 's');
  assert.equal(list().children[3].classList.contains('active'), true);
  clock += 300;
  key(trigger, 'x');
  assert.equal(list().children[3].classList.contains('active'), true, '"sx" matches nothing');
  clock += 701;
  key(trigger, 'l');
  assert.equal(list().children[1].classList.contains('active'), true, 'a pause starts a new search');
  assert.equal(select.value, 'medium', 'open: only the mark moves');
  assert.deepEqual(changes, ['medium']);
});

test('keys of an input method composition neither open the list nor feed the type-ahead', () => {
  const { select, trigger, changes, list } = mount({ options: ICON_SIZES, value: 'auto' });
  for (const init of [{ isComposing: true }, { keyCode: 229 }]) {
    assert.equal(key(trigger, 'Enter', init).defaultPrevented, false);
    assert.equal(key(trigger, 's', init).defaultPrevented, false);
  }
  assert.equal(list(), null);
  assert.equal(select.value, 'auto');
  clock += 100;
  key(trigger, 'm');
  assert.equal(select.value, 'medium', 'the composing "s" is not in the buffer');
  assert.deepEqual(changes, ['medium']);
});

test('setValue, setDisabled and destroy', () => {
  const { select, trigger, changes, list } = mount({ options: ICON_SIZES, value: 'auto' });
  mouse(trigger, 'click');
  select.setValue('small');
  assert.equal(select.value, 'small');
  assert.equal(trigger.dataset.value, 'small');
  assert.equal(list().children[3].getAttribute('aria-selected'), 'true');
  assert.equal(list().children[0].getAttribute('aria-selected'), 'false');
  assert.equal(list().children[3].classList.contains('active'), true);
  assert.deepEqual(changes, [], 'setValue never calls onChange');

  const elsewhere = document.createElement('button');
  document.getElementById('app').append(elsewhere);
  elsewhere.focus();
  select.setDisabled(true);
  assert.equal(list(), null, 'disabling closes the list');
  assert.equal(document.activeElement, elsewhere);
  assert.equal(trigger.disabled, true);
  assert.equal(select.root.classList.contains('disabled'), true);
  mouse(trigger, 'click');
  key(trigger, 'ArrowDown');
  key(trigger, 'm');
  assert.equal(list(), null);
  assert.equal(select.value, 'small');

  select.setDisabled(false);
  assert.equal(select.root.classList.contains('disabled'), false);
  mouse(trigger, 'click');
  select.destroy();
  assert.equal(list(), null);
  assert.equal(select.root.isConnected, false);
  mouse(document.body, 'pointerdown');
});

test('a choice whose handler disables the control while it saves: the focus comes back to the trigger', () => {
  // [what takes the focus while the control is disabled, where the focus is once it is enabled again]
  const cases = [
    ['nothing (the focus fell to the page)', null, 'trigger'],
    ['another control', 'elsewhere', 'elsewhere'],
  ];
  for (const [name, meanwhile, expected] of cases) {
    const mounted = mount({
      options: ICON_SIZES,
      value: 'auto',
      onChange: () => {
        mounted.select.setDisabled(true);
        // A browser drops the focus of a button that becomes disabled to the page; here the focus goes
        // to the page by way of an element that leaves it.
        const sink = document.createElement('button');
        document.body.append(sink);
        sink.focus();
        sink.remove();
      },
    });
    const { select, trigger } = mounted;
    const elsewhere = document.createElement('button');
    document.getElementById('app').append(elsewhere);
    trigger.focus();
    key(trigger, 'ArrowDown');
    key(trigger, 'ArrowDown');
    key(trigger, 'Enter');
    assert.equal(trigger.disabled, true, name);
    if (meanwhile === 'elsewhere') elsewhere.focus();
    select.setDisabled(false);
    assert.equal(document.activeElement, expected === 'trigger' ? trigger : elsewhere, name);
    document.getElementById('app').replaceChildren();
  }
});
