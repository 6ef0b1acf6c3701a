// The application's version. Loaded on demand; it talks to the host through the global bridge, so that it
// shares no code with the main script.
export async function getVersion() {
  const bridge = globalThis.__KELO_IPC__;
  if (!bridge) throw new Error('not running inside Kelo');
  return bridge.invokeFramework('app.version');
}
