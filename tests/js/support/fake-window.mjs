export const getCurrentWindow = () => globalThis.__keloFakeFramework.window;
export const DRAG_DROP_EVENTS = Object.freeze({
  enter: 'window://drag-enter',
  over: 'window://drag-over',
  drop: 'window://drag-drop',
  leave: 'window://drag-leave',
});
