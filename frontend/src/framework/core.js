// The page's bridge to the host: command calls, event subscriptions and local-file URLs. The transport is
// chosen once, when this module loads: inside the native host a bridge object is injected before any script
// runs; anywhere else (browser mode) a WebSocket to the loopback server carries the same frames.
//
// Frames, page -> host: {"id": N, "cmd": NAME, "args": {...}} for the program's commands,
// {"id": N, "fw": OPERATION, "args": {...}} for the framework's own operations.
// Host -> page: {"id": N, "ok": VALUE} | {"id": N, "err": TEXT} | {"event": NAME, "target"?: LABEL, "payload": VALUE},
// or over the WebSocket an array of such frames that left the host together.
// Over the WebSocket a large answer whose value is an array (a listing of 100,000 entries) comes in parts, each
// a message of its own so that the browser takes it in and parses it in several tasks: {"id": N, "part": [...]}
// for every slice but the last, then {"id": N, "ok": [...]} with the last; the value is the slices joined in
// order. Parts of one answer are consecutive, and an event sent before the answer arrives before its first part.
// A caller that can use the front of such an answer early passes onPart, which is handed each part's slice as
// it arrives; the answer still resolves with the whole value.

const CLOSED_TEXT = 'IPC connection closed';
const WINDOW_CLOSED_REASON = 'window closed';
// A newer page took this page's window over (a second tab on the same window, or this page reloaded elsewhere).
const REPLACED_REASON = 'replaced by a newer page';

// How a page's connection to the host ended for good, other than by the host closing its window: a newer page
// took the window over, or the host went away (it quit, was ended, or restarted under a new token) or let this
// page go.
export const CONNECTION_REPLACED = 'replaced';
export const CONNECTION_LOST = 'lost';

/** The label of the window a page in browser mode speaks for, the way the native host names its windows. */
export function labelFromQuery(search) {
  const query = new URLSearchParams(search);
  const host = query.get('host');
  if (host === 'board') return `board-${query.get('id') ?? ''}`;
  if (host === 'desktop') return 'desktop';
  return 'main';
}

// The native host injects window.__KELO_NATIVE__ = { label, post(text) } at document start and delivers
// each frame's JSON text by calling its receive(text), which this module installs; texts that arrive before
// that wait in its optional pending array. Parsing the text here, rather than having the host hand over a
// script, keeps a large listing from being compiled as a program; nothing holds the text once it is parsed.
function nativeTransport(native) {
  const transport = {
    label: native.label,
    send: (text) => native.post(text),
    onFrame: null,
    onClose: null,
  };
  native.receive = (frame) => transport.onFrame?.(typeof frame === 'string' ? JSON.parse(frame) : frame);
  if (Array.isArray(native.pending)) {
    const early = native.pending.splice(0);
    queueMicrotask(() => early.forEach((frame) => native.receive(frame)));
  }
  return transport;
}

function socketTransport(location) {
  const label = labelFromQuery(location.search);
  const scheme = location.protocol === 'https:' ? 'wss:' : 'ws:';
  const socket = new WebSocket(`${scheme}//${location.host}/ipc?label=${encodeURIComponent(label)}`);
  const queued = [];
  let closed = false;
  const transport = {
    label,
    send(text) {
      if (closed) throw new Error(CLOSED_TEXT);
      if (socket.readyState === WebSocket.OPEN) socket.send(text);
      else queued.push(text);
    },
    onFrame: null,
    onClose: null,
  };
  socket.addEventListener('open', () => {
    for (const text of queued.splice(0)) socket.send(text);
  });
  socket.addEventListener('message', (message) => {
    if (typeof message.data !== 'string') return;
    let frame;
    try {
      frame = JSON.parse(message.data);
    } catch {
      return;
    }
    // Frames that left the host together arrive as one array.
    if (Array.isArray(frame)) frame.forEach((f) => transport.onFrame?.(f));
    else transport.onFrame?.(frame);
  });
  // A page that is being left (reloaded, navigated away, its tab closed) loses its socket as it goes: that
  // end is its own, not the host's, and nobody is to be told. A page the browser keeps and shows again is told
  // then.
  let leaving = false;
  let untoldEnd = null; // the reason of an end while the page was being left
  globalThis.addEventListener?.('pagehide', () => {
    leaving = true;
  });
  globalThis.addEventListener?.('pageshow', (event) => {
    if (!event.persisted) return;
    leaving = false;
    if (untoldEnd === null) return;
    const reason = untoldEnd;
    untoldEnd = null;
    transport.onClose?.(reason);
  });
  socket.addEventListener('close', (event) => {
    closed = true;
    queued.length = 0;
    if (leaving) untoldEnd = event.reason;
    transport.onClose?.(event.reason, { leaving });
  });
  return transport;
}

// Opened by startBridge(), when a page starts: importing this module opens nothing, so that views can be
// built with a fake host in a node test or on a test page.
let native = null;
let transport = null;

let nextId = 1;
const pending = new Map(); // id -> {resolve, reject}
const partsHeld = new Map(); // id -> the slices of its answer taken in so far
const listeners = new Map(); // listener id -> {event, target, handler}
const endHandlers = new Set();

function errorText(error) {
  if (typeof error === 'string') return error;
  return error && error.message ? error.message : String(error);
}

function call(kind, name, args, onPart = null) {
  return new Promise((resolve, reject) => {
    if (!transport) {
      reject('no host to talk to');
      return;
    }
    const id = nextId++;
    pending.set(id, { resolve, reject, onPart });
    try {
      transport.send(JSON.stringify({ id, [kind]: name, args: args ?? {} }));
    } catch (error) {
      pending.delete(id);
      reject(errorText(error));
    }
  });
}

function dispatchEvent(frame) {
  for (const [id, listener] of listeners) {
    if (listener.event !== frame.event) continue;
    // An event sent to every window is aimed at every target too.
    if (listener.target != null && frame.target != null && listener.target !== frame.target) continue;
    try {
      listener.handler({ event: frame.event, id, payload: frame.payload ?? null });
    } catch (error) {
      console.error(`listener of ${frame.event} failed`, error);
    }
  }
}

function onFrame(frame) {
  if (!frame || typeof frame !== 'object') return;
  if (typeof frame.event === 'string') {
    dispatchEvent(frame);
    return;
  }
  const waiting = pending.get(frame.id);
  if (!waiting) return;
  if ('part' in frame) {
    if (!Array.isArray(frame.part)) return;
    const held = partsHeld.get(frame.id);
    if (held) held.push(frame.part);
    else partsHeld.set(frame.id, [frame.part]);
    try {
      waiting.onPart?.(frame.part);
    } catch (error) {
      console.error('a handler of an answer in parts failed', error);
    }
    return;
  }
  pending.delete(frame.id);
  const held = partsHeld.get(frame.id);
  partsHeld.delete(frame.id);
  if ('err' in frame) waiting.reject(frame.err);
  else if (held && Array.isArray(frame.ok)) waiting.resolve(held.concat([frame.ok]).flat());
  else waiting.resolve(frame.ok ?? null);
}

function onClose(reason, { leaving = false } = {}) {
  for (const waiting of pending.values()) waiting.reject(CLOSED_TEXT);
  pending.clear();
  partsHeld.clear();
  if (leaving) return;
  // The host closed this page's window (a board window of a deleted board, the desktop layer): in browser
  // mode the window is this tab, which goes with it.
  if (reason === WINDOW_CLOSED_REASON) {
    if (transport?.label !== 'main') globalThis.close?.();
    return;
  }
  // Nothing this page shows will be kept up to date again: it has to say so.
  const how = reason === REPLACED_REASON ? CONNECTION_REPLACED : CONNECTION_LOST;
  for (const handler of endHandlers) {
    try {
      handler(how);
    } catch (error) {
      console.error('connection end handler failed', error);
    }
  }
}

/**
 * Calls handler once, with CONNECTION_REPLACED or CONNECTION_LOST, when this page's connection to the host
 * has ended for good: the host handed its window to a newer page, or the host is gone. The native host's
 * bridge never ends. Answers the function that ends the subscription.
 */
export function onConnectionEnd(handler) {
  endHandlers.add(handler);
  return () => endHandlers.delete(handler);
}

/**
 * Opens the page's connection to the host, once: the native host's injected bridge where there is one, else the
 * WebSocket of browser mode, under the label the page's query names. Answers the page's label, or null where
 * there is no host to talk to.
 */
export function startBridge() {
  if (transport) return transport.label;
  native = globalThis.__KELO_NATIVE__ ?? null;
  transport = native
    ? nativeTransport(native)
    : globalThis.WebSocket && globalThis.location
      ? socketTransport(globalThis.location)
      : null;
  if (!transport) return null;
  transport.onFrame = onFrame;
  transport.onClose = onClose;
  // The page's boot script polls for this object, and the two modules loaded on demand reach the host through
  // it instead of sharing this module with the main script.
  globalThis.__KELO_IPC__ = Object.freeze({ invoke, invokeFramework, listen, label: transport.label });
  return transport.label;
}

/**
 * Invokes a program command; resolves with its answer, rejects with its error text. With `onPart`, an answer
 * that comes in parts hands it each part's slice of the array, in order, before it resolves with the whole.
 */
export function invoke(cmd, args = {}, { onPart = null } = {}) {
  return call('cmd', cmd, args, onPart);
}

/** Runs one of the framework's own operations ("window.minimize", "app.version", ...). */
export function invokeFramework(op, args = {}) {
  return call('fw', op, args);
}

/** The label of this page's window, or null outside the application. */
export function currentLabel() {
  return transport ? transport.label : null;
}

/**
 * Subscribes handler to event; with a target label only events aimed at that window (or at every window)
 * arrive. Resolves with the function that ends the subscription.
 */
export async function listen(event, handler, { target } = {}) {
  const label = target == null ? null : typeof target === 'string' ? target : target.label ?? null;
  const id = await invokeFramework('event.listen', label == null ? { event } : { event, target: label });
  listeners.set(id, { event, target: label, handler });
  return () => {
    if (!listeners.delete(id)) return;
    invokeFramework('event.unlisten', { id }).catch(() => {});
  };
}

// A name's bytes that are not UTF-8 reach the page as lone surrogates, U+DC80..U+DCFF (0xDC00 plus the byte),
// which encodeURIComponent refuses: in a URL each is its byte again, so the URL reaches that very file. Any other
// lone surrogate names no file the host listed and goes as U+FFFD, which finds nothing.
const LONE_SURROGATE = /([\uD800-\uDFFF])/u;

/** A path as one percent-encoded URL component, byte for byte the file's name. */
export function encodePathComponent(path) {
  return String(path)
    .split(LONE_SURROGATE)
    .map((part, i) => {
      if (i % 2 === 0) return encodeURIComponent(part);
      const code = part.charCodeAt(0);
      return code >= 0xdc80 && code <= 0xdcff ? `%${(code - 0xdc00).toString(16).toUpperCase()}` : '%EF%BF%BD';
    })
    .join('');
}

/** The URL under which the page may load a local file. */
export function convertFileSrc(path, protocol = 'asset') {
  const encoded = encodePathComponent(path);
  if (native) {
    return typeof native.convertFileSrc === 'function'
      ? native.convertFileSrc(path, protocol)
      : `${protocol}://localhost/${encoded}`;
  }
  return `${globalThis.location?.origin ?? ''}/${protocol}/${encoded}`;
}

export function isBrowserMode() {
  return !(native ?? globalThis.__KELO_NATIVE__);
}
