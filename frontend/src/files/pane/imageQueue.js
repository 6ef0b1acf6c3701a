// Pictures of entries fetched in the background (thumbnails, shell icons): at most a few requests in flight,
// each entry asked once. A failure is remembered as well, so that a redraw does not ask again for what the host
// could not make; forget() clears the failures (a new load), clear() everything. An entry whose row is no
// longer drawn when its turn comes is let go unasked (a later drawing of it wants it again): the rows drawn
// while a listing arrives, or passed on the way to the end of a long list, would otherwise keep the pictures
// of the rows in view waiting behind hundreds of others.

export const FAILED = Symbol('failed');
const BUSY_RETRY_MS = 400;

export class ImageQueue {
  /**
   * @param {(entry) => Promise<string>} fetch answers the URL of the picture of an entry
   * @param {(path: string, url: string) => void} onReady
   * @param {{concurrency?: number, onFailure?: (entry, error) => void, drawn?: (path: string) => boolean}} options
   */
  constructor(fetch, onReady, { concurrency = 3, onFailure = () => {}, drawn = () => true } = {}) {
    this.fetch = fetch;
    this.onReady = onReady;
    this.onFailure = onFailure;
    this.drawn = drawn;
    this.concurrency = concurrency;
    this.state = new Map();
    this.queue = [];
    this.queued = new Set();
    this.retried = new Set();
    this.running = 0;
    this.timers = new Set();
    this.disposed = false;
  }

  /** The URL of a path's picture, or undefined. */
  url(path) {
    const value = this.state.get(path);
    return typeof value === 'string' ? value : undefined;
  }

  want(entries) {
    for (const entry of entries) {
      if (this.state.has(entry.path) || this.queued.has(entry.path)) continue;
      this.queued.add(entry.path);
      this.queue.push(entry);
    }
    this.pump();
  }

  pump() {
    while (!this.disposed && this.running < this.concurrency && this.queue.length) {
      const entry = this.queue.shift();
      if (!this.drawn(entry.path)) {
        this.queued.delete(entry.path);
        continue;
      }
      this.running += 1;
      Promise.resolve()
        .then(() => this.fetch(entry))
        .then(
          (url) => {
            this.queued.delete(entry.path);
            this.state.set(entry.path, url);
            if (!this.disposed) this.onReady(entry.path, url);
          },
          (error) => this.failed(entry, error),
        )
        .finally(() => {
          this.running -= 1;
          this.pump();
        });
    }
  }

  // The host answers "already-generating" while another request makes the same picture: one more try a
  // moment later usually finds it made.
  failed(entry, error) {
    const text = String(error?.message ?? error ?? '');
    if (text.includes('already-generating') && !this.retried.has(entry.path)) {
      this.retried.add(entry.path);
      const timer = setTimeout(() => {
        this.timers.delete(timer);
        this.queued.delete(entry.path);
        this.want([entry]);
      }, BUSY_RETRY_MS);
      this.timers.add(timer);
      return;
    }
    this.queued.delete(entry.path);
    this.state.set(entry.path, FAILED);
    this.onFailure(entry, text);
  }

  /** Drops waiting requests and remembered failures; pictures already made stay. */
  forget() {
    this.dropWaiting();
    for (const [path, value] of this.state) if (value === FAILED) this.state.delete(path);
  }

  /** Drops waiting requests and every picture; answers still under way are stored when they come. */
  clear() {
    this.dropWaiting();
    this.state.clear();
  }

  dropWaiting() {
    for (const timer of this.timers) clearTimeout(timer);
    this.timers.clear();
    this.queue = [];
    this.queued.clear();
    this.retried.clear();
  }

  dispose() {
    this.disposed = true;
    this.dropWaiting();
  }
}
