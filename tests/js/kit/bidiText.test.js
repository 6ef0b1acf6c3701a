import { test } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from '../support/dom.mjs';
import { hasBidiControls, isolatedText, shownText, splitBidiControls } from '../../../frontend/src/kit/bidiText.js';
import { el } from '../../../frontend/src/kit/domKit.js';

installDom();

// [name, expected parts: text runs as strings, controls as ['\uXXXX']]
const CASES = [
  ['plain.txt', ['plain.txt']],
  ['', []],
  ['报告 2024.pdf', ['报告 2024.pdf']],
  ['photo\u202Egnp.exe', ['photo', ['\u202E'], 'gnp.exe']],
  ['\u202Egnp.exe', [['\u202E'], 'gnp.exe']],
  ['a\u202D\u202Eb', ['a', ['\u202D'], ['\u202E'], 'b']],
  ['x\u2066y\u2067z\u2068w\u2069.sh', ['x', ['\u2066'], 'y', ['\u2067'], 'z', ['\u2068'], 'w', ['\u2069'], '.sh']],
  ['e\u202Af\u202Bg\u202C', ['e', ['\u202A'], 'f', ['\u202B'], 'g', ['\u202C']]],
  ['m\u200Em\u200Fm\u061C', ['m', ['\u200E'], 'm', ['\u200F'], 'm', ['\u061C']]],
  // Letters of right-to-left scripts and joiners are text, not controls.
  ['שלום\u200D.txt', ['שלום\u200D.txt']],
];

const asParts = (expected) =>
  expected.map((part) => (Array.isArray(part) ? { text: part[0], control: true } : { text: part, control: false }));

test('names are cut into text runs and single controls that join back to the name', () => {
  for (const [name, expected] of CASES) {
    const parts = splitBidiControls(name);
    assert.deepEqual(parts, asParts(expected), JSON.stringify(name));
    assert.equal(parts.map((p) => p.text).join(''), name);
    assert.equal(hasBidiControls(name), expected.some(Array.isArray), JSON.stringify(name));
  }
});

test('each control is drawn in an isolate of its own and the element reads as the name', () => {
  for (const [name, expected] of CASES) {
    const span = el('span.file-name', {}, isolatedText(name));
    assert.equal(span.textContent, name);
    const isolates = [...span.children];
    assert.ok(isolates.every((child) => child.tagName === 'BDI' && child.textContent.length === 1));
    assert.deepEqual(
      isolates.map((child) => child.textContent),
      expected.filter(Array.isArray).map((part) => part[0]),
      JSON.stringify(name),
    );
  }
});

test('the bytes of a name that is not UTF-8 (lone surrogates) are drawn as U+FFFD; pairs stay characters', () => {
  const cases = [
    ['x\uDCFF.txt', 'x\uFFFD.txt'],
    ['caf\uDCE9\u202Egnp.exe', 'caf\uFFFD\u202Egnp.exe'],
    ['\uD83D\uDE00 \uD83D', '\uD83D\uDE00 \uFFFD'],
    ['x\uFFFD.txt', 'x\uFFFD.txt'],
  ];
  for (const [name, drawn] of cases) {
    assert.equal(shownText(name), drawn, JSON.stringify(name));
    assert.equal(el('span.file-name', {}, isolatedText(name)).textContent, drawn, JSON.stringify(name));
  }
});

test('each line feed of a name is drawn in an element of its own, beside the isolates, and the element reads as the name', () => {
  // [name, the children as text runs and [tag, text] for elements]
  const cases = [
    ['line\nbreak.txt', ['line', ['SPAN', '\n'], 'break.txt']],
    ['\n\nx', [['SPAN', '\n'], ['SPAN', '\n'], 'x']],
    ['a\u202E\nb', ['a', ['BDI', '\u202E'], ['SPAN', '\n'], 'b']],
    ['tab\there.txt', ['tab\there.txt']],
  ];
  for (const [name, expected] of cases) {
    const span = el('span.file-name', {}, isolatedText(name));
    assert.equal(span.textContent, name);
    const children = [...span.childNodes].map((node) => (node.nodeType === 1 ? [node.tagName, node.textContent] : node.textContent));
    assert.deepEqual(children, expected, JSON.stringify(name));
    for (const node of span.querySelectorAll('span')) assert.ok(node.classList.contains('name-break'));
  }
});
