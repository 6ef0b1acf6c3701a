// Run in Kelo's main window by bench/native/run.sh (test hooks on) for End in a view of pictures: the first
// time, it stores the view of the board's folder as large icons in the page's local storage, where the pane
// reads it, and loads the page again; then it gives the pane the keyboard, as a click in it would.
(async () => {
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  for (let i = 0; i < 100 && !window.__KELO_IPC__; i += 1) await sleep(50);
  const board = await window.__KELO_IPC__.invoke('board_load', { id: 'bench' });
  const folder = board.tiles[0].data.tabs.paths[0];
  const settings = JSON.parse(localStorage.getItem('kelo.settings') ?? '{}');
  if (settings.folderViews?.[folder]?.viewMode !== 'large') {
    settings.folderViews = { ...settings.folderViews, [folder]: { viewMode: 'large' } };
    localStorage.setItem('kelo.settings', JSON.stringify(settings));
    location.reload();
    return;
  }
  for (let i = 0; i < 200 && !document.querySelector('.pane.view-large .pane-list'); i += 1) await sleep(25);
  document.querySelector('.pane .pane-list')?.focus();
})();
