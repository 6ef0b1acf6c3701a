// Long work on the page's one thread, done a few milliseconds at a time: a step generator (see
// sortEntriesSteps) is driven until its time slice is used up, and goes on in a new task, so that input,
// scrolling and painting get their turn in between and the page never holds a long task.

export const SLICE_MS = 8;

const now = () => globalThis.performance?.now?.() ?? Date.now();

// A message posted to oneself runs as the next task without the 4 ms clamp of nested timeouts.
function nextTaskScheduler() {
  if (typeof MessageChannel !== 'function') return (fn) => setTimeout(fn, 0);
  const channel = new MessageChannel();
  const queue = [];
  const port = channel.port1;
  // Where ports hold their process open (Node, which runs the unit tests), the port holds it only while work waits.
  port.onmessage = () => {
    queue.shift()?.();
    if (!queue.length) port.unref?.();
  };
  port.unref?.();
  return (fn) => {
    queue.push(fn);
    port.ref?.();
    channel.port2.postMessage(null);
  };
}

let schedule = null;

/** Runs fn in a task of its own, after the current one. */
export function inNextTask(fn) {
  schedule ??= nextTaskScheduler();
  schedule(fn);
}

export function nextTask() {
  return new Promise((resolve) => inNextTask(resolve));
}

/**
 * Drives `steps` to its end in slices of `budgetMs` and calls onDone(result). The first slice runs at once,
 * so short work is done before this returns. Answers a function that stops the work; onDone is then never
 * called.
 */
export function runInSlices(steps, onDone, budgetMs = SLICE_MS) {
  let stopped = false;
  const slice = () => {
    if (stopped) return;
    const end = now() + budgetMs;
    for (;;) {
      const { done, value } = steps.next();
      if (done) {
        stopped = true;
        onDone(value);
        return;
      }
      if (now() >= end) break;
    }
    inNextTask(slice);
  };
  slice();
  return () => {
    stopped = true;
  };
}
