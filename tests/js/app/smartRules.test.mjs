// Smart-folder rules from the presets and from the dialog's form: the rule the host is sent, or the text
// the dialog shows instead.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import {
  categoryRule,
  presetMissingText,
  SMART_PRESETS,
} from '../../../frontend/src/app/smart/model/smartPresets.js';
import {
  formFromRule,
  offeredDirs,
  SMART_FORM_ERRORS,
  validateSmartForm,
} from '../../../frontend/src/app/smart/model/smartForm.js';

const DIRS = {
  home: '/home/u',
  desktop: '/home/u/Desktop',
  publicDesktop: null,
  downloads: '/home/u/Downloads',
  documents: '/home/u/Documents',
  pictures: '/home/u/Pictures',
  music: '/home/u/Music',
  videos: '/home/u/Videos',
};
const NONE = { home: '/home/u', desktop: null, publicDesktop: null, downloads: null, documents: null, pictures: null, music: null, videos: null };
const preset = (id) => SMART_PRESETS.find((p) => p.id === id);

describe('presets', () => {
  test('seven presets in menu order, each building its rule from the known folders', () => {
    assert.deepEqual(
      SMART_PRESETS.map((p) => [p.id, p.title]),
      [
        ['recent', '最近文件'],
        ['downloads', '最近下载'],
        ['pictures', '图片'],
        ['documents', '文档'],
        ['videos', '视频'],
        ['music', '音乐'],
        ['archives', '压缩包'],
      ],
    );
    const built = Object.fromEntries(SMART_PRESETS.map((p) => [p.id, p.build(DIRS)]));
    assert.deepEqual(built, {
      recent: { roots: [], source: 'recent' },
      downloads: { roots: ['/home/u/Downloads'], recursive: false },
      pictures: { roots: ['/home/u/Pictures', '/home/u/Desktop', '/home/u/Downloads'], categories: ['image'], recursive: true },
      documents: { roots: ['/home/u/Documents', '/home/u/Desktop', '/home/u/Downloads'], categories: ['document'], recursive: true },
      videos: { roots: ['/home/u/Videos', '/home/u/Downloads', '/home/u/Desktop'], categories: ['video'], recursive: true },
      music: { roots: ['/home/u/Music', '/home/u/Downloads'], categories: ['audio'], recursive: true },
      archives: { roots: ['/home/u/Downloads', '/home/u/Desktop', '/home/u/Documents'], categories: ['archive'], recursive: true },
    });
    // Key order is what the host reads and what a saved board keeps.
    assert.deepEqual(Object.keys(built.pictures), ['roots', 'categories', 'recursive']);
  });

  test('a machine without the folders: every preset but "recent" is refused, with the toast text', () => {
    for (const dirs of [NONE, null, undefined, { downloads: '' }]) {
      assert.deepEqual(
        SMART_PRESETS.filter((p) => p.build(dirs) !== null).map((p) => p.id),
        ['recent'],
      );
    }
    assert.equal(presetMissingText(preset('pictures')), '无法创建“图片”：系统缺少所需目录');
  });

  test('a folder named twice is scanned once, in first-seen order; missing ones are dropped', () => {
    const same = { ...NONE, pictures: '/home/u', downloads: '/home/u', desktop: '/home/u/Desktop' };
    assert.deepEqual(preset('pictures').build(same).roots, ['/home/u', '/home/u/Desktop']);
    assert.deepEqual(categoryRule('audio', [null, '', '/m', undefined, '/m', '/n']).roots, ['/m', '/n']);
    assert.equal(categoryRule('audio', [null, '']), null);
    // Exact text: on Linux two spellings are two folders.
    assert.deepEqual(categoryRule('video', ['/a', '/A', '/a/']).roots, ['/a', '/A', '/a/']);
  });
});

describe('the dialog form', () => {
  const base = { title: '照片', source: 'folders', roots: ['/p'], categories: [], recursive: true, days: '', nameContains: '' };
  const check = (change) => validateSmartForm({ ...base, ...change });

  test('checks and the rule they give, key order included', () => {
    const cases = [
      [{ roots: [] }, { error: SMART_FORM_ERRORS.noRoot }],
      [{ days: '-1' }, { error: '「最近 N 天」需要填一个不小于 0 的数字' }],
      [{ days: 'abc' }, { error: SMART_FORM_ERRORS.badDays }],
      [{ days: 'Infinity' }, { error: SMART_FORM_ERRORS.badDays }],
      [{ days: '2.7' }, { title: '照片', rule: { roots: ['/p'], recursive: true, modifiedWithinDays: 2 } }],
      [{ days: ' 0 ' }, { title: '照片', rule: { roots: ['/p'], recursive: true, modifiedWithinDays: 0 } }],
      [{ days: '-0' }, { title: '照片', rule: { roots: ['/p'], recursive: true, modifiedWithinDays: 0 } }],
      [{ days: '   ' }, { title: '照片', rule: { roots: ['/p'], recursive: true } }],
      [{ title: '   ' }, { title: '智能格', rule: { roots: ['/p'], recursive: true } }],
      [{ nameContains: '  报告 ' }, { title: '照片', rule: { roots: ['/p'], recursive: true, nameContains: '报告' } }],
      [{ nameContains: '   ' }, { title: '照片', rule: { roots: ['/p'], recursive: true } }],
      // Ticked categories go in the dialog's order, not the order they were ticked.
      [
        { categories: ['folder', 'image'], recursive: false },
        { title: '照片', rule: { roots: ['/p'], recursive: false, categories: ['image', 'folder'] } },
      ],
      [{ roots: ['/p', '/q', '/p'] }, { title: '照片', rule: { roots: ['/p', '/q'], recursive: true } }],
      // "recent" needs no folder and sends neither roots, recursion nor the hidden category ticks.
      [
        { source: 'recent', roots: [], categories: ['image'], days: '3', nameContains: 'x' },
        { title: '照片', rule: { roots: [], source: 'recent', modifiedWithinDays: 3, nameContains: 'x' } },
      ],
      [{ source: 'recent', roots: ['/p'] }, { title: '照片', rule: { roots: [], source: 'recent' } }],
    ];
    for (const [change, expected] of cases) {
      const answer = check(change);
      assert.deepEqual(answer, expected, JSON.stringify(change));
      if (answer.rule) assert.deepEqual(Object.keys(answer.rule), Object.keys(expected.rule), JSON.stringify(change));
    }
  });

  test('the form of a new rule and of an edited one', () => {
    assert.deepEqual(formFromRule(undefined), {
      title: '智能格',
      source: 'folders',
      roots: [],
      categories: [],
      recursive: true,
      days: '',
      nameContains: '',
    });
    assert.deepEqual(
      formFromRule({ roots: ['/p'], source: 'recent', recursive: false, modifiedWithinDays: 0, nameContains: 'a' }, '近况'),
      { title: '近况', source: 'recent', roots: ['/p'], categories: [], recursive: false, days: '0', nameContains: 'a' },
    );
    const loose = formFromRule({ roots: ['/p'], categories: null, recursive: null, modifiedWithinDays: null, source: 'folders' });
    assert.deepEqual([loose.categories, loose.recursive, loose.days, loose.nameContains], [[], true, '', '']);
  });

  test('an edited rule saved unchanged gives the same rule back', () => {
    const rules = [
      { roots: ['/p', '/q'], recursive: true, categories: ['image', 'video'], modifiedWithinDays: 7, nameContains: 'x' },
      { roots: [], source: 'recent', modifiedWithinDays: 1 },
      { roots: ['/p'], recursive: false },
    ];
    for (const rule of rules) assert.deepEqual(validateSmartForm(formFromRule(rule, 't')).rule, rule);
  });

  test('only the known folders that exist become chips, in the dialog order', () => {
    assert.deepEqual(
      offeredDirs({ ...NONE, videos: '/v', desktop: '/d', music: '' }).map((d) => [d.key, d.label, d.path]),
      [
        ['desktop', '桌面', '/d'],
        ['videos', '视频', '/v'],
      ],
    );
    assert.deepEqual(offeredDirs(null), []);
  });
});
