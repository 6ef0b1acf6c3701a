// Stands in for the page bridge inside the test bundle. The page already runs the real bridge, which holds the
// window's one connection to the host (a second connection under the same label would take the window over);
// this forwards to the global object that bridge publishes.
const bridge = () => globalThis.__KELO_IPC__;

export const invoke = (cmd, args = {}) => bridge().invoke(cmd, args);
export const invokeFramework = (op, args = {}) => bridge().invokeFramework(op, args);
export const listen = (event, handler, options) => bridge().listen(event, handler, options);
export const currentLabel = () => bridge()?.label ?? null;
export const isBrowserMode = () => true;
export const convertFileSrc = (path, protocol = 'asset') =>
  `${globalThis.location.origin}/${protocol}/${encodeURIComponent(path)}`;
