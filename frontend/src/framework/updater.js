// The framework's updater: ask whether a newer version is published, then download and install it. Loaded on
// demand; it talks to the host through the global bridge, so that it shares no code with the main script.
function bridge() {
  const found = globalThis.__KELO_IPC__;
  if (!found) throw new Error('not running inside Kelo');
  return found;
}

class Update {
  constructor(record) {
    this.version = record.version;
    this.currentVersion = record.currentVersion;
    this.date = record.date ?? null;
    this.body = record.body ?? null;
    this.rawJson = record;
  }

  // onEvent gets {event: "Started", data: {contentLength}}, {event: "Progress", data: {chunkLength}} and
  // {event: "Finished"}, which the host sends as "updater://download" events to this window.
  async downloadAndInstall(onEvent) {
    const ipc = bridge();
    let stop = null;
    if (typeof onEvent === 'function') {
      stop = await ipc.listen('updater://download', (event) => onEvent(event.payload), { target: ipc.label });
    }
    try {
      await ipc.invokeFramework('updater.download_and_install', { version: this.version });
    } finally {
      stop?.();
    }
  }
}

/** Resolves with null when no newer version is published, else with the update. */
export async function check() {
  const record = await bridge().invokeFramework('updater.check');
  return record ? new Update(record) : null;
}
