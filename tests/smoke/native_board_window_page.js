// Run by the native host in its main window when the board window smoke test asks for it: a board of its own,
// opened in a window of its own.
(async () => {
  for (let i = 0; i < 100 && !window.__KELO_IPC__; i += 1) await new Promise((r) => setTimeout(r, 50));
  const ipc = window.__KELO_IPC__;
  const report = (line) => ipc.invoke('test_print', { line });
  try {
    await ipc.invoke('board_save', { id: 'placed', board: { id: 'placed', name: '放置', tiles: [] } });
    await ipc.invoke('open_board_window', { id: 'placed' });
    await report('SMOKE opened');
  } catch (e) {
    await report(`SMOKE failed: ${e}`);
  }
})();
