// The panel beside the board that previews the active pane's first selected entry. The host reads only the
// facts and, for small text files, the text; pictures, sound and film come straight from disk through the
// asset route, so the page never reads a file any other way.
import { el } from '../../kit/domKit.js';
import { DisposableStore } from '../../kit/lifecycle.js';
import { filesApi } from '../../host/filesApi.js';
import { metaLines, PREVIEW_TEXTS, previewView } from './model/previewModel.js';

export { PREVIEW_TEXTS };

/** What the panel asks of the host: a file's facts and the asset address of a path. */
export const previewHost = Object.freeze({
  readFileMeta: (path) => filesApi.readFileMeta(path),
  fileSrc: (path) => filesApi.fileSrc(path),
});

const errorText = (error) => (typeof error === 'string' ? error : (error?.message ?? String(error)));

// A media element taken out of the page may keep its stream open; dropping its source ends the download.
function releaseMedia(container) {
  for (const media of container.querySelectorAll('audio, video')) {
    media.pause?.();
    media.removeAttribute('src');
    try {
      media.load?.();
    } catch {
      // Nothing to release.
    }
  }
}

export class PreviewPanel {
  /** @param host {readFileMeta(path), fileSrc(path)} */
  constructor(host = previewHost) {
    this.host = host;
    this.disposables = new DisposableStore();
    this.currentPath = null;
    this.reqId = 0;
    this.title = el('div.preview-title');
    this.body = el('div.preview-body');
    this.root = el('aside.preview-panel', {}, [this.title, this.body]);
    this.disposables.add(() => {
      releaseMedia(this.body);
      this.root.remove();
    });
  }

  get element() {
    return this.root;
  }

  clear() {
    this.currentPath = null;
    this.reqId += 1;
    this.title.textContent = PREVIEW_TEXTS.title;
    this.setBody(el('div.preview-hint', {}, PREVIEW_TEXTS.hint));
  }

  show(path, isFolder, name) {
    if (this.disposables.isDisposed || path === this.currentPath) return;
    this.currentPath = path;
    const id = ++this.reqId;
    this.title.textContent = String(name ?? '');
    this.title.title = String(name ?? '');
    this.setBody(el('div.preview-hint', {}, PREVIEW_TEXTS.loading));
    if (isFolder) {
      this.setBody(el('div.preview-hint', {}, [el('span.file-ic.kind-folder'), PREVIEW_TEXTS.folder]));
      return;
    }
    let request;
    try {
      request = Promise.resolve(this.host.readFileMeta(path));
    } catch (error) {
      request = Promise.reject(error);
    }
    request.then(
      (meta) => {
        if (id === this.reqId && !this.disposables.isDisposed) this.render(meta);
      },
      (error) => {
        if (id !== this.reqId || this.disposables.isDisposed) return;
        this.setBody(el('div.preview-error', {}, PREVIEW_TEXTS.failed + errorText(error)));
      },
    );
  }

  render(meta) {
    const view = previewView(meta);
    const src = view === 'image' || view === 'audio' || view === 'video' ? this.host.fileSrc(meta.path) : null;
    switch (view) {
      case 'image':
        this.setBody(
          el('div.preview-image-wrap', {}, el('img.preview-image', { src, alt: String(meta.name ?? '') })),
          this.metaBlock(meta),
        );
        break;
      case 'audio':
        this.setBody(
          el('div.preview-media', {}, [
            el('span.file-ic.kind-audio'),
            el('audio', { src, controls: '', preload: 'metadata' }),
          ]),
          this.metaBlock(meta),
        );
        break;
      case 'video':
        this.setBody(el('video.preview-video', { src, controls: '', preload: 'metadata' }), this.metaBlock(meta));
        break;
      case 'text': {
        const text = el('pre.preview-text', {}, meta.text);
        if (meta.text_truncated) text.append(el('br'), PREVIEW_TEXTS.truncated);
        this.setBody(text);
        break;
      }
      default:
        this.unsupported(meta);
    }
  }

  metaBlock(meta) {
    return el(
      'div.preview-meta-grid',
      {},
      metaLines(meta).map(([label, value]) => el('div', {}, [el('b', {}, label), ' ', value])),
    );
  }

  unsupported(meta) {
    this.setBody(
      el('div.preview-hint', {}, [el('span.file-ic.kind-file'), PREVIEW_TEXTS.unsupported]),
      this.metaBlock(meta),
    );
  }

  setBody(...children) {
    releaseMedia(this.body);
    this.body.replaceChildren(...children);
  }

  dispose() {
    this.reqId += 1;
    this.disposables.dispose();
  }
}
