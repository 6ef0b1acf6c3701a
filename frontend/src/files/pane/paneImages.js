// The pictures a pane's rows show in place of their kind icons: thumbnails of pictures and, in a fence, the
// icons the shell gives its items. Both come from the host a few at a time; one that arrives replaces the
// icon of its row when that row is drawn.
import { el } from '../../kit/domKit.js';
import { DisposableStore } from '../../kit/lifecycle.js';
import { fileSrc } from '../../host/ipcClient.js';
import { ImageQueue } from './imageQueue.js';
import { isPicture } from './paneRows.js';

export const THUMB_CONCURRENCY = 3;

export class PaneImages {
  /** @param {import('./TilePane.js').TilePane} pane */
  constructor(pane) {
    this.pane = pane;
    this.disposables = new DisposableStore();
    const toUrl = (image) => (pane.api.fileSrc ?? fileSrc)(image.cache_path);
    const drawn = (path) => pane.drawnByPath.has(path);
    this.thumbs = this.disposables.add(
      new ImageQueue(
        (entry) => pane.api.getThumbnail(entry.path, entry.modified_ms, 128).then(toUrl),
        (path) => this.replaceIcon(path),
        { concurrency: THUMB_CONCURRENCY, drawn },
      ),
    );
    this.icons = this.disposables.add(
      new ImageQueue(
        (entry) => pane.api.shellIcon(entry.path, entry.modified_ms, 64).then(toUrl),
        (path) => this.replaceIcon(path, true),
        {
          concurrency: THUMB_CONCURRENCY,
          drawn,
          onFailure: (entry, text) => {
            if (!text.includes('already-generating')) console.warn('shell icon unavailable', entry.path, text);
          },
        },
      ),
    );
  }

  /** A new load: thumbnails are made again, shell icons that failed are asked for again. */
  reset() {
    this.thumbs.clear();
    this.icons.forget();
  }

  /** The rows just built: their pictures are asked for. */
  want(entries) {
    const pictures = entries.filter(isPicture);
    if (pictures.length) this.thumbs.want(pictures);
    if (this.pane.isFence && entries.length) this.icons.want(entries);
  }

  replaceIcon(path, shell = false) {
    const drawn = this.pane.drawnByPath.get(path);
    if (!drawn || !drawn.node.isConnected) return;
    const current = drawn.node.querySelector('.file-ic');
    if (!current) return;
    if (shell && (current.classList.contains('shell-ic') || current.classList.contains('thumb'))) return;
    const url = this.thumbs.url(path) ?? this.icons.url(path);
    if (!url) return;
    const kind = this.thumbs.url(path) ? 'thumb' : 'shell-ic';
    // A row kept through a reload already shows the picture made again for it.
    if (current.classList.contains(kind) && current.getAttribute('src') === url) return;
    current.replaceWith(el(`img.file-ic.${kind}`, { src: url, alt: '', draggable: 'false' }));
  }

  dispose() {
    this.disposables.dispose();
  }
}
