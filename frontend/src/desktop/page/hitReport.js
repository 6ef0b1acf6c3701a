// The desktop window takes the mouse only where the page shows something: the page reports the rectangles
// of everything opaque, often enough that a menu, a dialog or a moved tile is clickable the moment it
// appears and the region never lags behind by more than half a second.
import { addDisposableListener, DisposableStore, toDisposable } from '../../kit/lifecycle.js';
import { HIT_SELECTOR, toScreenRects } from '../model/hitRects.js';

export const HIT_REPORT_MS = 500;
export const HIT_RETRY_MS = 500;
export const HIT_MOVE_MS = 16;

/** The bounding client rectangle of every element that takes the mouse, in document order. */
export function collectHitRects(doc) {
  return [...doc.querySelectorAll(HIT_SELECTOR)].map((element) => {
    const box = element.getBoundingClientRect();
    return { x: box.left, y: box.top, width: box.width, height: box.height };
  });
}

export class HitReport {
  /**
   * @param {{send: (rects: object[]) => Promise<unknown>, bounds: () => object, window?: Window,
   *          now?: () => number}} host
   */
  constructor(host) {
    this.host = host;
    this.window = host.window ?? globalThis.window;
    this.now = host.now ?? (() => Date.now());
    this.disposables = new DisposableStore();
    this.retryTimer = null;
    this.buttonDown = false;
    this.lastMoveReport = 0;
    this.disposables.add(toDisposable(() => this.clearRetry()));
  }

  report() {
    if (this.disposables.isDisposed) return Promise.resolve();
    const ratio = Number(this.window.devicePixelRatio);
    let rects;
    try {
      rects = toScreenRects(collectHitRects(this.window.document), ratio, this.host.bounds());
    } catch (error) {
      console.error('failed to report the desktop hit rects', error);
      return Promise.resolve();
    }
    return Promise.resolve()
      .then(() => this.host.send(rects))
      .catch((error) => {
        console.error('failed to report the desktop hit rects', error);
        this.retry();
      });
  }

  // One retry waits at a time, however many reports fail meanwhile.
  retry() {
    if (this.retryTimer !== null || this.disposables.isDisposed) return;
    this.retryTimer = setTimeout(() => {
      this.retryTimer = null;
      this.report();
    }, HIT_RETRY_MS);
  }

  clearRetry() {
    clearTimeout(this.retryTimer);
    this.retryTimer = null;
  }

  /** The regular report and the mouse's: on every release, and while a button is held at most every 16 ms. */
  start() {
    const win = this.window;
    const interval = setInterval(() => this.report(), HIT_REPORT_MS);
    this.disposables.add(toDisposable(() => clearInterval(interval)));
    this.disposables.add(addDisposableListener(win, 'mousedown', () => (this.buttonDown = true), true));
    this.disposables.add(
      addDisposableListener(
        win,
        'mouseup',
        (event) => {
          this.buttonDown = (event.buttons ?? 0) !== 0;
          this.report();
        },
        true,
      ),
    );
    this.disposables.add(
      addDisposableListener(
        win,
        'mousemove',
        (event) => {
          if (!this.buttonDown && !(event.buttons > 0)) return;
          const now = this.now();
          if (now - this.lastMoveReport < HIT_MOVE_MS) return;
          this.lastMoveReport = now;
          this.report();
        },
        true,
      ),
    );
    return this;
  }

  dispose() {
    this.disposables.dispose();
  }
}
