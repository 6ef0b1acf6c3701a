// The front end's doorway to the host's commands: `ipc` holds one wrapper per command of every subsystem but
// the boards (their client is `boardClient`) and settings, plus the file URL helper; beside it the
// subscriptions to folder changes, transfer progress and files dragged in from other programs.
import { appApi } from './appApi.js';
import { desktopApi } from './desktopApi.js';
import { subscribe } from './events.js';
import { fileSrc, filesApi } from './filesApi.js';
import { shellApi } from './shellApi.js';
import { DRAG_DROP_EVENTS, getCurrentWindow } from '../framework/window.js';

export { fileSrc };
// Whether the page runs in a browser tab rather than in Kelo's own window: the browser keeps some keys.
export { isBrowserMode } from '../framework/core.js';

export const ipc = Object.freeze({ ...filesApi, ...desktopApi, ...shellApi, ...appApi });

/** Calls handler(path) for every "fs://changed"; answers the function that ends the subscription. */
export function onFsChanged(handler) {
  const subscription = subscribe('fs://changed', (payload) => handler(payload));
  return () => subscription.dispose();
}

/** Calls handler(job) for every "transfer://update"; answers the function that ends the subscription. */
export function onTransferUpdate(handler) {
  const subscription = subscribe('transfer://update', (payload) => handler(payload));
  return () => subscription.dispose();
}

function ownLabel() {
  try {
    return getCurrentWindow().label || null;
  } catch {
    return null;
  }
}

/** Connects files dragged in from other programs to target: over(point), drop({paths, position}), leave(). */
export function bindNativeDragDrop(target) {
  const label = ownLabel();
  const options = label ? { target: label } : {};
  const toPage = (position) => {
    const ratio = globalThis.devicePixelRatio || 1;
    return { x: (position?.x ?? 0) / ratio, y: (position?.y ?? 0) / ratio };
  };
  const subscriptions = [
    subscribe(DRAG_DROP_EVENTS.enter, (payload) => target.over(toPage(payload?.position)), options),
    subscribe(DRAG_DROP_EVENTS.over, (payload) => target.over(toPage(payload?.position)), options),
    subscribe(
      DRAG_DROP_EVENTS.drop,
      (payload) => target.drop({ paths: payload?.paths ?? [], position: toPage(payload?.position) }),
      options,
    ),
    subscribe(DRAG_DROP_EVENTS.leave, () => target.leave(), options),
  ];
  return () => subscriptions.forEach((subscription) => subscription.dispose());
}
