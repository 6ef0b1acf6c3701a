// A folder's listing asked for before the pane that shows it exists: while a page builds its board, the host
// already lists the folder its first pane will show, and that pane's load takes the answer on its way
// instead of asking again. One listing is held, for one load; the parts that arrived before the pane took it
// are handed to the pane first, in order.

/** @type {{api: object, path: string, showHidden: boolean, answer: Promise, parts: object[][], onPart: Function|null}|null} */
let held = null;

/** Asks `api` for the listing of `path` now; the next load of that folder through `api` takes it. */
export function listEarly(api, path, showHidden) {
  held = null;
  if (!path || typeof api?.listDir !== 'function') return;
  const early = { api, path, showHidden: Boolean(showHidden), answer: null, parts: [], onPart: null };
  const onPart = (part) => {
    if (early.onPart) early.onPart(part);
    else early.parts.push(part);
  };
  early.answer = Promise.resolve(api.listDir(path, early.showHidden, { onPart }));
  // A listing nobody takes fails unseen.
  early.answer.catch(() => {});
  held = early;
}

/**
 * The answer of the listing asked for early when it is the listing of `path` through `api`, else null.
 * Taken once: `onPart` gets the parts that arrived so far at once, and the others as they arrive.
 */
export function takeEarlyListing(api, path, showHidden, onPart) {
  const early = held;
  if (!early || early.api !== api || early.path !== path || early.showHidden !== Boolean(showHidden)) return null;
  held = null;
  const arrived = early.parts;
  early.parts = [];
  early.onPart = onPart ?? (() => {});
  for (const part of arrived) early.onPart(part);
  return early.answer;
}

/** Forgets the listing asked for early, taken or not: a later load asks the host afresh. */
export function dropEarlyListing() {
  held = null;
}
