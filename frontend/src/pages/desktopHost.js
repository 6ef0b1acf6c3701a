// Placeholder until the desktop host page is built: it says so plainly instead of pretending to be that page.
export async function runDesktopHost() {
  const app = document.getElementById('app');
  if (!app) return;
  const note = document.createElement('p');
  note.className = 'not-built';
  note.textContent = 'Kelo: the desktop host page is not built yet.';
  app.replaceChildren(note);
}
