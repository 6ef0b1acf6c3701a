// Subscriptions to the host's events. Each one is made in the background while its caller already holds the
// disposable that ends it; ending it before it is in place ends it as soon as it arrives. A failure to
// subscribe reaches nobody: the page simply gets no such events.
import { listen } from '../framework/core.js';

/** Calls handler(payload, event) for every `event`; answers {dispose()} that ends the subscription. */
export function subscribe(event, handler, options) {
  let ended = false;
  let unlisten = null;
  listen(event, (frame) => handler(frame.payload ?? null, frame), options).then(
    (stop) => {
      if (ended) stop();
      else unlisten = stop;
    },
    () => {},
  );
  return {
    dispose() {
      ended = true;
      unlisten?.();
      unlisten = null;
    },
  };
}
