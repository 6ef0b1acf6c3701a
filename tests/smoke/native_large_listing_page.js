// Run by the native host in its main window for tests/smoke/native_large_listing.sh: the folder of the board's
// one tile is listed through the bridge, and the tile's pane is watched until it has drawn its rows and counted
// the entries. Reports one line on the host's standard output.
(async () => {
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  for (let i = 0; i < 100 && !window.__KELO_IPC__; i += 1) await sleep(50);
  const ipc = window.__KELO_IPC__;
  const report = (line) => ipc.invoke('test_print', { line });
  try {
    const board = await ipc.invoke('board_load', { id: 'large' });
    const folder = board.tiles[0].data.tabs.paths[0];
    const listed = await ipc.invoke('list_dir', { path: folder, showHidden: false });
    const last = listed.map((entry) => entry.name).sort().at(-1);
    let drawn = 'no';
    let status = '';
    for (let i = 0; i < 600; i += 1) {
      const rows = document.querySelectorAll('.board-surface .pane .vrow');
      status = document.querySelector('.board-surface .pane .pane-status')?.textContent ?? '';
      const painted = [...rows].some((row) => row.getBoundingClientRect().height > 0 && row.textContent.includes('file-'));
      if (painted && status.startsWith('100000 ')) {
        drawn = 'yes';
        break;
      }
      await sleep(100);
    }
    await report(`LARGE listed=${listed.length} last=${last} drawn=${drawn} status=${status}`);
  } catch (e) {
    await report(`LARGE failed: ${e}`);
  }
})();
