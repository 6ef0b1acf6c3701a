// The preview panel over a fake host: which answer it keeps, what each kind of file shows, and that a
// file's text reaches the page only as text.
import assert from 'node:assert/strict';
import { beforeEach, describe, test } from 'node:test';
import '../support/fake-framework.mjs';
import { installDom } from '../support/dom.mjs';

const window = installDom();
// jsdom plays no media; the panel stops what it takes out of the page.
window.HTMLMediaElement.prototype.pause = () => {};
window.HTMLMediaElement.prototype.load = () => {};
const { PreviewPanel } = await import('../../../frontend/src/app/preview/previewPanel.js');

const flush = async () => {
  for (let i = 0; i < 5; i += 1) await Promise.resolve();
};

function meta(path, change = {}) {
  const name = path.slice(path.lastIndexOf('/') + 1);
  return {
    path,
    name,
    is_dir: false,
    is_file: true,
    size: 1536,
    modified_ms: 0,
    kind: 'other',
    text: null,
    text_truncated: false,
    ...change,
  };
}

describe('preview panel', () => {
  let asked;
  let panel;
  const body = () => panel.body;
  const hint = () => body().querySelector('.preview-hint')?.textContent;

  beforeEach(() => {
    asked = [];
    panel = new PreviewPanel({
      readFileMeta: (path) =>
        new Promise((resolve, reject) => asked.push({ path, resolve, reject })),
      fileSrc: (path) => `asset://${encodeURIComponent(path)}`,
    });
    panel.clear();
  });

  test('the hint when nothing is chosen; a folder is shown without asking the host', () => {
    assert.equal(panel.element.tagName, 'ASIDE');
    assert.equal(panel.title.textContent, '预览');
    assert.equal(hint(), '选中文件后在此预览（文本 / 图片 / 音视频）');
    panel.show('/d/notes.md', true, 'notes.md');
    assert.equal(panel.title.textContent, 'notes.md');
    assert.equal(hint(), '文件夹');
    assert.ok(body().querySelector('.preview-hint > span.file-ic.kind-folder'));
    assert.equal(asked.length, 0);
  });

  test('only the newest request is drawn; the same path is not asked again', async () => {
    panel.show('/d/a.txt', false, 'a.txt');
    assert.equal(hint(), '加载中…');
    panel.show('/d/b.txt', false, 'b.txt');
    panel.show('/d/b.txt', false, 'b.txt');
    assert.deepEqual(asked.map((a) => a.path), ['/d/a.txt', '/d/b.txt']);
    asked[1].resolve(meta('/d/b.txt', { kind: 'text', text: 'second' }));
    await flush();
    asked[0].resolve(meta('/d/a.txt', { kind: 'text', text: 'first' }));
    await flush();
    assert.equal(body().querySelector('pre.preview-text').textContent, 'second');

    // Cleared while an answer is under way: the answer finds a newer request and is dropped.
    panel.show('/d/c.txt', false, 'c.txt');
    panel.clear();
    asked[2].reject('gone');
    await flush();
    assert.equal(hint(), '选中文件后在此预览（文本 / 图片 / 音视频）');
    // After a clear the same file is asked for again.
    panel.show('/d/b.txt', false, 'b.txt');
    assert.equal(asked.length, 4);
  });

  test('each kind of answer and what it shows', async () => {
    const cases = [
      [meta('/d/p.png', { kind: 'image' }), (b) => {
        const img = b.querySelector('.preview-image-wrap > img.preview-image');
        assert.equal(img.getAttribute('src'), 'asset://%2Fd%2Fp.png');
        assert.equal(img.getAttribute('alt'), 'p.png');
        assert.ok(b.querySelector('.preview-meta-grid'));
      }],
      [meta('/d/s.wav', { kind: 'audio' }), (b) => {
        assert.ok(b.querySelector('.preview-media > span.file-ic.kind-audio'));
        const audio = b.querySelector('.preview-media > audio');
        assert.equal(audio.hasAttribute('controls'), true);
        assert.equal(audio.getAttribute('src'), 'asset://%2Fd%2Fs.wav');
      }],
      [meta('/d/v.mp4', { kind: 'video' }), (b) => {
        assert.equal(b.querySelector('video.preview-video').getAttribute('src'), 'asset://%2Fd%2Fv.mp4');
      }],
      [meta('/d/big.txt', { kind: 'text', text: 'x'.repeat(10), text_truncated: true }), (b) => {
        const pre = b.querySelector('pre.preview-text');
        assert.equal(pre.textContent, `${'x'.repeat(10)}…（仅预览前 400KB）`);
        assert.ok(pre.querySelector('br'));
      }],
      [meta('/d/huge.log', { kind: 'text', text: null }), (b) => {
        assert.equal(b.querySelector('.preview-hint').textContent, '不支持该格式的内置预览');
      }],
      [meta('/d/doc.pdf', { kind: 'pdf', size: 1048576 }), (b) => {
        assert.ok(b.querySelector('.preview-hint > span.file-ic.kind-file'));
        assert.deepEqual(
          [...b.querySelectorAll('.preview-meta-grid > div')].map((line) => line.textContent),
          ['类型 doc', '大小 1.0 MB', '修改 '],
        );
      }],
      // A FIFO named as a picture: nothing is loaded from it, and its type is not the picture's.
      [meta('/d/fifo.png', { kind: 'special', is_file: false, size: 0 }), (b) => {
        assert.equal(b.querySelector('img, audio, video'), null);
        assert.ok(b.querySelector('.preview-hint > span.file-ic.kind-file'));
        assert.deepEqual(
          [...b.querySelectorAll('.preview-meta-grid > div')].map((line) => line.textContent),
          ['类型 special', '大小 0 B', '修改 '],
        );
      }],
    ];
    for (const [answer, check] of cases) {
      panel.show(answer.path, false, answer.name);
      asked.at(-1).resolve(answer);
      await flush();
      check(body());
    }
  });

  test('a file\'s text and name, and an error text, go in as text', async () => {
    const markup = '<img src=x onerror="globalThis.__ran=1"><script>globalThis.__ran=1</script>';
    panel.show('/d/evil.html', false, '<b>evil</b>.html');
    asked[0].resolve(meta('/d/evil.html', { kind: 'text', text: markup }));
    await flush();
    assert.equal(body().querySelector('pre').textContent, markup);
    assert.equal(body().querySelector('img, script'), null);
    assert.equal(panel.title.querySelector('b'), null);

    panel.show('/d/gone.txt', false, 'gone.txt');
    asked[1].reject('<b>没有那个文件或目录 (os error 2)</b>');
    await flush();
    const error = body().querySelector('.preview-error');
    assert.equal(error.textContent, '无法预览：<b>没有那个文件或目录 (os error 2)</b>');
    assert.equal(error.querySelector('b'), null);
  });
});
