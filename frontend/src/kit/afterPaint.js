// Work that should follow the next frame the browser draws rather than share a task with what was just
// built: the frame's style, layout and paint run in a task of their own in between.

// A page the browser does not draw (a window still hidden) gets no frames: past this it goes on anyway.
export const AFTER_PAINT_LIMIT_MS = 100;

/** Resolves in a task after the next frame is drawn, or after AFTER_PAINT_LIMIT_MS without one. */
export function afterNextPaint() {
  return new Promise((resolve) => {
    let done = false;
    const finish = () => {
      if (done) return;
      done = true;
      clearTimeout(limit);
      resolve();
    };
    const limit = setTimeout(finish, AFTER_PAINT_LIMIT_MS);
    if (typeof requestAnimationFrame !== 'function') {
      setTimeout(finish, 0);
      return;
    }
    // The callback runs before the frame's layout and paint; the timeout set from it runs after them.
    requestAnimationFrame(() => setTimeout(finish, 0));
  });
}
