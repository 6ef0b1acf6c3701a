// Lifetimes of what a view adds to the page: listeners, timers, subscriptions, nodes. Everything a view
// creates goes into its DisposableStore, and dispose() undoes it all, newest first.

/** Anything with a dispose() method. */
export function isDisposable(value) {
  return Boolean(value) && typeof value.dispose === 'function';
}

/** A disposable that runs fn once, on the first dispose(). */
export class Disposable {
  constructor(fn) {
    this.fn = typeof fn === 'function' ? fn : null;
  }

  dispose() {
    const fn = this.fn;
    this.fn = null;
    fn?.();
  }
}

/** A disposable that does nothing, for a caller that must hand one back. */
Disposable.None = Object.freeze({ dispose() {} });

export function toDisposable(fn) {
  return new Disposable(fn);
}

/** Holds disposables and disposes them in reverse order of adding; disposing twice does nothing more. */
export class DisposableStore {
  constructor() {
    this.items = [];
    this.disposed = false;
  }

  get isDisposed() {
    return this.disposed;
  }

  /** Adds a disposable (or a function to run) and hands it back. Added after dispose(), it is disposed at once. */
  add(item) {
    const disposable = typeof item === 'function' ? toDisposable(item) : item;
    if (!isDisposable(disposable)) return disposable;
    if (this.disposed) {
      safeDispose(disposable);
      return disposable;
    }
    this.items.push(disposable);
    return disposable;
  }

  /** Takes one item out without disposing it. */
  delete(item) {
    const at = this.items.indexOf(item);
    if (at >= 0) this.items.splice(at, 1);
  }

  /** Disposes what is held, newest first, and stays usable. */
  clear() {
    const items = this.items.splice(0);
    for (let i = items.length - 1; i >= 0; i -= 1) safeDispose(items[i]);
  }

  dispose() {
    if (this.disposed) return;
    this.disposed = true;
    this.clear();
  }
}

/** Holds at most one disposable; setting a new one disposes the one before. */
export class MutableDisposable {
  constructor() {
    this.current = null;
    this.disposed = false;
  }

  get value() {
    return this.current;
  }

  set value(next) {
    if (next === this.current) return;
    const before = this.current;
    this.current = this.disposed ? null : (next ?? null);
    if (before) safeDispose(before);
    if (this.disposed && next) safeDispose(next);
  }

  clear() {
    this.value = null;
  }

  dispose() {
    this.clear();
    this.disposed = true;
  }
}

/** A listener on a target as a disposable. */
export function addDisposableListener(target, type, handler, options) {
  target.addEventListener(type, handler, options);
  return toDisposable(() => target.removeEventListener(type, handler, options));
}

/** A timeout as a disposable that clears it. */
export function disposableTimeout(fn, ms) {
  const timer = setTimeout(fn, ms);
  return toDisposable(() => clearTimeout(timer));
}

function safeDispose(item) {
  try {
    item.dispose();
  } catch (error) {
    console.error('dispose failed', error);
  }
}
