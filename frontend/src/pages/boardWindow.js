// Placeholder until the board window page is built: it says so plainly instead of pretending to be that page.
export async function runBoardWindow() {
  const app = document.getElementById('app');
  if (!app) return;
  const note = document.createElement('p');
  note.className = 'not-built';
  note.textContent = 'Kelo: the board window page is not built yet.';
  app.replaceChildren(note);
}
