// The sizes of the first folders of a listing, shown in the details view's size column. They are measured
// after each load, through a queue that the page's panes share; an answer for an older load is dropped.
import { ipc } from '../../host/ipcClient.js';
import { DirSizeQueue } from './dirSizeQueue.js';

export const DIR_SIZE_LIMIT = 40;

let pageDirSizes = null;

/** The queue of the page's panes that talk to the page's own host client. */
export function sharedDirSizes() {
  pageDirSizes ??= new DirSizeQueue((paths, options) => ipc.calcDirSizes(paths, options));
  return pageDirSizes;
}

export class FolderSizes {
  /**
   * @param {import('./TilePane.js').TilePane} pane
   * @param {DirSizeQueue} queue
   */
  constructor(pane, queue) {
    this.pane = pane;
    this.queue = queue;
    /** Path to bytes, for the listing shown. */
    this.sizes = new Map();
    this.token = 0;
    this.anew = false;
  }

  /** The next request has the host measure anew: the user refreshed, and another program may have written. */
  measureAnew() {
    this.anew = true;
  }

  /** A new load begins: what was measured and what is under way belong to the old one. */
  reset() {
    this.token += 1;
    this.sizes = new Map();
  }

  request() {
    const pane = this.pane;
    const token = ++this.token;
    const fresh = this.anew;
    this.anew = false;
    if (!pane.path || pane.isVirtual) return;
    const folders = [];
    for (const entry of pane.rawEntries) {
      if (!entry.is_dir) continue;
      folders.push(entry.path);
      if (folders.length === DIR_SIZE_LIMIT) break;
    }
    if (!folders.length) return;
    this.queue.request(folders, () => token === this.token && !pane.destroyed, { fresh }).then(
      (sizes) => {
        if (token !== this.token || pane.destroyed) return;
        for (const [path, bytes] of sizes) this.sizes.set(path, bytes);
        pane.renderRows();
      },
      () => {},
    );
  }
}
