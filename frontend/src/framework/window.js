// The page's own window: its label, the operations the pages may run on it, and its events.
import { currentLabel, invokeFramework, listen } from './core.js';

export const RESIZED_EVENT = 'window://resized';
export const CLOSE_REQUESTED_EVENT = 'window://close-requested';
export const DRAG_DROP_EVENTS = Object.freeze({
  enter: 'window://drag-enter',
  over: 'window://drag-over',
  drop: 'window://drag-drop',
  leave: 'window://drag-leave',
});

let current = null;

class PageWindow {
  constructor(label) {
    this.label = label;
    this.closeHandlers = new Set();
    this.closeSubscription = null;
  }

  minimize() {
    return invokeFramework('window.minimize');
  }

  hide() {
    return invokeFramework('window.hide');
  }

  close() {
    return invokeFramework('window.close');
  }

  toggleMaximize() {
    return invokeFramework('window.toggle_maximize');
  }

  isMaximized() {
    return invokeFramework('window.is_maximized');
  }

  startDragging() {
    return invokeFramework('window.start_dragging');
  }

  startResizeDragging(direction) {
    return invokeFramework('window.start_resize_dragging', { direction });
  }

  onResized(callback) {
    return listen(RESIZED_EVENT, callback, { target: this.label });
  }

  // The host offers a close to a page that listens for it; when no handler prevents it, the page confirms.
  async onCloseRequested(callback) {
    this.closeHandlers.add(callback);
    if (!this.closeSubscription) {
      const run = (event) => this.runCloseHandlers(event?.payload ?? null);
      this.closeSubscription = listen(CLOSE_REQUESTED_EVENT, run, { target: this.label });
    }
    try {
      await this.closeSubscription;
    } catch (error) {
      this.closeHandlers.delete(callback);
      this.closeSubscription = null;
      throw error;
    }
    return () => {
      this.closeHandlers.delete(callback);
      if (this.closeHandlers.size || !this.closeSubscription) return;
      const subscription = this.closeSubscription;
      this.closeSubscription = null;
      subscription.then((unlisten) => unlisten()).catch(() => {});
    };
  }

  // The request's payload says {quits: true} when the close ends the program.
  async runCloseHandlers(payload) {
    let prevented = false;
    const event = {
      event: CLOSE_REQUESTED_EVENT,
      payload,
      preventDefault() {
        prevented = true;
      },
      isPreventDefault: () => prevented,
    };
    for (const handler of [...this.closeHandlers]) {
      try {
        await handler(event);
      } catch (error) {
        console.error('close-requested handler failed', error);
      }
    }
    if (!prevented) invokeFramework('window.close', { requestHandled: true }).catch(() => {});
  }

  // Files dragged in from other programs; positions are physical pixels.
  async onDragDropEvent(callback) {
    const forward = (type) => (event) => {
      const payload = event.payload ?? {};
      callback({
        event: event.event,
        payload: { type, paths: payload.paths ?? [], position: payload.position ?? { x: 0, y: 0 } },
      });
    };
    const results = await Promise.allSettled(
      Object.entries(DRAG_DROP_EVENTS).map(([type, name]) => listen(name, forward(type), { target: this.label })),
    );
    const unlistens = results.filter((r) => r.status === 'fulfilled').map((r) => r.value);
    const failed = results.find((r) => r.status === 'rejected');
    if (failed) {
      unlistens.forEach((unlisten) => unlisten());
      throw failed.reason;
    }
    return () => unlistens.forEach((unlisten) => unlisten());
  }
}

/** This page's window. Throws outside the application, where there is no window to speak for. */
export function getCurrentWindow() {
  const label = currentLabel();
  if (label == null) throw new Error('not running inside Kelo');
  if (!current || current.label !== label) current = new PageWindow(label);
  return current;
}
