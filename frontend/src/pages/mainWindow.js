// Placeholder until the main window page is built: it says so plainly instead of pretending to be that page.
export class MainWindow {
  async start() {
    const app = document.getElementById('app');
    if (!app) return;
    const note = document.createElement('p');
    note.className = 'not-built';
    note.textContent = 'Kelo: the main window page is not built yet.';
    app.replaceChildren(note);
  }
}
