// Run by the native host in its main window when the desktop smoke test asks for it: a desktop board with one
// folder tile; then, as a user does it on the main page, a "最近文件" smart tile added by 新格子 and moved to
// the desktop through its ⋯ menu; the desktop layer opened, the main window hidden so that the layer is what
// the screen shows. The report names the rule the desktop board holds for the moved tile.
(async () => {
  for (let i = 0; i < 100 && !window.__KELO_IPC__; i += 1) await new Promise((r) => setTimeout(r, 50));
  const ipc = window.__KELO_IPC__;
  const report = (line) => ipc.invoke('test_print', { line });
  const pause = (ms) => new Promise((r) => setTimeout(r, ms));
  const waitFor = async (what, find) => {
    for (let i = 0; i < 200; i += 1) {
      const found = await find();
      if (found) return found;
      await pause(50);
    }
    throw new Error(`never came: ${what}`);
  };
  const byText = (selector, text) => [...document.querySelectorAll(selector)].find((node) => node.textContent.trim() === text);
  const smartFrame = () =>
    [...document.querySelectorAll('.float-tile')].find((frame) => frame.querySelector('.float-bar-title')?.textContent === '最近文件');
  try {
    const board = await ipc.invoke('board_desktop');
    const home = (await ipc.invoke('known_dirs')).home;
    const tile = { id: 'smoke-tile', data: { kind: 'folder', tabs: { paths: [home], active: 0 } }, title: '桌面格子' };
    await ipc.invoke('board_patch', { id: board.id, patch: { rev: Date.now(), tiles: [tile] } });

    await waitFor('the main board', () => document.querySelector('.board-surface .pane'));
    (await waitFor('the new-tile button', () => byText('.top-btn', '新格子'))).click();
    (await waitFor('the 最近文件 preset', () => byText('.ctx-menu .ctx-item', '最近文件'))).click();
    const frame = await waitFor('the smart tile', smartFrame);
    const smartId = frame.dataset.tile;
    frame.querySelector('.more-btn').click();
    (await waitFor('移动到桌面', () => byText('.ctx-menu .ctx-item', '移动到桌面'))).click();
    const moved = await waitFor('the tile on the desktop board', async () => {
      const desktop = await ipc.invoke('board_desktop');
      return !smartFrame() && desktop.tiles.find((t) => t.id === smartId);
    });

    const opened = await ipc.invoke('open_desktop_window');
    await ipc.invokeFramework('window.hide');
    await report(`SMOKE desktop=${opened} moved=${moved.data.kind}:${JSON.stringify(moved.data.rule)}`);
  } catch (e) {
    await report(`SMOKE failed: ${e}`);
  }
})();
