// Run in Kelo's main window by bench/native/run.sh (test hooks on): the bridge alone, without the pane. The
// median round trip of list_dir on the folder of 100,000 files (the host's listing, the frame's way into the
// page and its parse), and of a command with a tiny answer. Prints one line on the host's standard output.
(async () => {
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  for (let i = 0; i < 100 && !window.__KELO_IPC__; i += 1) await sleep(50);
  const ipc = window.__KELO_IPC__;
  const median = (xs) => xs.slice().sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  const board = await ipc.invoke('board_load', { id: 'bench' });
  const folder = board.tiles[0].data.tabs.paths[0];
  await sleep(3000);
  const large = [];
  for (let i = 0; i < 5; i += 1) {
    const t0 = performance.now();
    const entries = await ipc.invoke('list_dir', { path: folder, showHidden: false });
    large.push(performance.now() - t0);
    if (entries.length < 1) throw new Error('empty listing');
    await sleep(200);
  }
  const small = [];
  for (let i = 0; i < 500; i += 1) {
    const t0 = performance.now();
    await ipc.invoke('double_click_time');
    small.push(performance.now() - t0);
  }
  await ipc.invoke('test_print', {
    line: `ROUNDTRIP list_dir_ms=${median(large).toFixed(0)} small_ms=${median(small).toFixed(2)}`,
  });
})();
