import { test } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from '../support/dom.mjs';
import { buildElement, el, parseSelector, SVG_NS } from '../../../frontend/src/kit/domKit.js';
import { MENU_ICONS, WINDOW_ICONS } from '../../../frontend/src/kit/icons.js';

const window = installDom();

test('selectors give the tag and the classes; a class property replaces them', () => {
  const plain = buildElement('div');
  assert.equal(plain.tagName, 'DIV');
  assert.equal(plain.hasAttribute('class'), false);

  const button = buildElement('button.btn.btn-primary');
  assert.equal(button.tagName, 'BUTTON');
  assert.deepEqual([...button.classList], ['btn', 'btn-primary']);

  assert.equal(buildElement('div.a.b', { class: 'c' }).className, 'c');
  assert.equal(el, buildElement, 'the short name is the same builder');
});

test('properties: skipped values, attributes, dataset, listeners, style and value', () => {
  let clicks = 0;
  const node = buildElement('input.x', {
    title: undefined,
    hidden: false,
    placeholder: null,
    disabled: true,
    tabindex: 0,
    dataset: { boardId: 'desktop' },
    onclick: () => {
      clicks += 1;
    },
    ondblclick: 'not a function',
    style: { whiteSpace: 'pre-wrap', marginBottom: '3px', '--tile-opacity': '0.5' },
    value: 42,
  });
  assert.equal(node.hasAttribute('title'), false);
  assert.equal(node.hasAttribute('hidden'), false);
  assert.equal(node.hasAttribute('placeholder'), false);
  assert.equal(node.getAttribute('disabled'), 'true');
  assert.equal(node.getAttribute('tabindex'), '0');
  assert.equal(node.getAttribute('data-board-id'), 'desktop');
  assert.equal(node.getAttribute('ondblclick'), 'not a function');
  assert.equal(node.style.whiteSpace, 'pre-wrap');
  assert.equal(node.style.marginBottom, '3px');
  assert.equal(node.style.getPropertyValue('--tile-opacity'), '0.5');
  assert.equal(node.value, '42');
  node.dispatchEvent(new window.MouseEvent('click'));
  assert.equal(clicks, 1);
  assert.equal(buildElement('div', { hidden: true }).getAttribute('hidden'), 'true');
  assert.equal(buildElement('div', { style: 'color: red' }).getAttribute('style'), 'color: red');
});

test('children: one child, skipped values, numbers, arrays and markup stay text', () => {
  const single = buildElement('span', {}, 'hello');
  assert.equal(single.childNodes.length, 1);
  assert.equal(single.firstChild.nodeType, window.Node.TEXT_NODE);

  const inner = buildElement('b');
  const mixed = buildElement('div', {}, [inner, null, false, undefined, 0, '']);
  assert.equal(mixed.childNodes.length, 3);
  assert.equal(mixed.childNodes[0], inner);
  assert.equal(mixed.childNodes[1].data, '0');
  assert.equal(mixed.childNodes[2].data, '');

  const nested = buildElement('div', {}, [['a', 'b']]);
  assert.equal(nested.childNodes.length, 1);
  assert.equal(nested.textContent, 'a,b');

  const hostile = '<img src=x onerror="alert(1)">报告.txt';
  const shown = buildElement('div', { title: hostile }, hostile);
  assert.equal(shown.children.length, 0, 'a file name never becomes markup');
  assert.equal(shown.textContent, hostile);
  assert.equal(shown.getAttribute('title'), hostile);

  assert.equal(buildElement('span', { innerHTML: '<i>x</i>' }).firstChild.tagName, 'I');
});

test('menu icons: six line icons in one style', () => {
  assert.deepEqual(Object.keys(MENU_ICONS), ['window', 'desktop', 'overwrite', 'rename', 'trash', 'close']);
  assert.throws(() => {
    MENU_ICONS.window = () => null;
  });
  const expected = {
    window: ['path', 'path', 'path'],
    desktop: ['rect', 'path', 'path'],
    overwrite: ['path', 'path'],
    rename: ['path', 'path'],
    trash: ['path', 'path', 'path'],
    close: ['path', 'path'],
  };
  for (const [name, build] of Object.entries(MENU_ICONS)) {
    const svg = build();
    assert.equal(svg.tagName.toLowerCase(), 'svg', name);
    assert.equal(svg.namespaceURI, SVG_NS, name);
    assert.notEqual(build(), svg, 'every call builds a new element');
    for (const [attribute, value] of Object.entries({
      width: '14',
      height: '14',
      viewBox: '0 0 24 24',
      fill: 'none',
      stroke: 'currentColor',
      'stroke-width': '2',
      'stroke-linecap': 'round',
      'stroke-linejoin': 'round',
    })) {
      assert.equal(svg.getAttribute(attribute), value, `${name} ${attribute}`);
    }
    assert.deepEqual(
      [...svg.children].map((child) => child.tagName.toLowerCase()),
      expected[name],
      name,
    );
  }
  const rect = MENU_ICONS.desktop().querySelector('rect');
  assert.deepEqual(
    ['x', 'y', 'width', 'height', 'rx'].map((name) => rect.getAttribute(name)),
    ['2', '3', '20', '14', '2'],
  );
});

test('selectors: tag, id and classes; svg elements in their namespace', () => {
  const cases = [
    ['div', { tag: 'div', id: null, classes: [] }],
    ['#only-id', { tag: 'div', id: 'only-id', classes: [] }],
    ['.a.b', { tag: 'div', id: null, classes: ['a', 'b'] }],
    ['button#ok.btn.btn-primary', { tag: 'button', id: 'ok', classes: ['btn', 'btn-primary'] }],
    ['span.ctx-ic', { tag: 'span', id: null, classes: ['ctx-ic'] }],
  ];
  for (const [selector, expected] of cases) assert.deepEqual(parseSelector(selector), expected, selector);
  for (const bad of ['div#a#b', 'div.', '#', 'a b', '.x#y']) assert.throws(() => parseSelector(bad), bad);

  const button = el('button#ok.btn.btn-primary', { type: 'button' }, '确定');
  assert.equal(button.id, 'ok');
  assert.equal(button.className, 'btn btn-primary');

  const svg = el('svg.icon', { viewBox: '0 0 10 10' }, [el('path', { d: 'M0 0L10 10' })]);
  assert.equal(svg.namespaceURI, SVG_NS);
  assert.equal(svg.firstChild.namespaceURI, SVG_NS);
  assert.equal(svg.getAttribute('class'), 'icon');
  assert.equal(svg.getAttribute('viewBox'), '0 0 10 10', 'attribute names keep their case');
  assert.equal(el('a', { href: '#x' }).namespaceURI, 'http://www.w3.org/1999/xhtml', 'HTML links stay HTML');
  assert.deepEqual(Object.keys(WINDOW_ICONS), ['minimize', 'maximize', 'restore', 'close']);
});
