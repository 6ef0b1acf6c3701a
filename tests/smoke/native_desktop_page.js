// Run by the native host in its main window when the desktop smoke test asks for it: a desktop board with one
// folder tile, the desktop layer opened, the main window hidden so that the layer is what the screen shows.
(async () => {
  for (let i = 0; i < 100 && !window.__KELO_IPC__; i += 1) await new Promise((r) => setTimeout(r, 50));
  const ipc = window.__KELO_IPC__;
  const report = (line) => ipc.invoke('test_print', { line });
  try {
    const board = await ipc.invoke('board_desktop');
    const home = (await ipc.invoke('known_dirs')).home;
    const tile = { id: 'smoke-tile', data: { kind: 'folder', tabs: { paths: [home], active: 0 } }, title: '桌面格子' };
    await ipc.invoke('board_patch', { id: board.id, patch: { rev: Date.now(), tiles: [tile] } });
    const opened = await ipc.invoke('open_desktop_window');
    await ipc.invokeFramework('window.hide');
    await report(`SMOKE desktop=${opened}`);
  } catch (e) {
    await report(`SMOKE failed: ${e}`);
  }
})();
