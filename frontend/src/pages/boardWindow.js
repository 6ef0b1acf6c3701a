// A board window. Until its page is built it says so plainly instead of pretending to be that page; it
// already tells the host that it loaded, so that the window is not taken for a failed one.
import { notifyBoardWindowReady } from '../host/boardsApi.js';

export async function runBoardWindow() {
  const app = document.getElementById('app');
  if (!app) return;
  const note = document.createElement('p');
  note.className = 'not-built';
  note.textContent = 'Kelo: the board window page is not built yet.';
  app.replaceChildren(note);
  notifyBoardWindowReady();
}
