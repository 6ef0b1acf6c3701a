// Run by the native host in its main window for the quit smoke test: a tile locked (a save the board keeps
// waiting for half a second), then the main window closed at once, as its close button does.
(async () => {
  for (let i = 0; i < 100 && !window.__KELO_IPC__; i += 1) await new Promise((r) => setTimeout(r, 50));
  const ipc = window.__KELO_IPC__;
  const report = (line) => ipc.invoke('test_print', { line });
  try {
    let lock = null;
    for (let i = 0; i < 200 && !lock; i += 1) {
      lock = document.querySelector('.float-tile .lock-btn');
      if (!lock) await new Promise((r) => setTimeout(r, 100));
    }
    if (!lock) throw new Error('no tile to lock');
    const tile = lock.closest('.float-tile').dataset.tile;
    const board = await ipc.invoke('board_current');
    lock.click();
    await report(`QUIT closing board=${board} tile=${tile}`);
    await ipc.invokeFramework('window.close');
  } catch (e) {
    await report(`QUIT failed: ${e}`);
  }
})();
