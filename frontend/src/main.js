// The page entry: every window loads the same page, and its query decides what it becomes.
import { startBridge } from './framework/core.js';
import { guardTooltips } from './kit/tooltipGuard.js';
import { runBoardWindow } from './pages/boardWindow.js';
import { runDesktopHost } from './pages/desktopHost.js';
import { MainWindow } from './pages/mainWindow.js';

function hostParam() {
  return new URLSearchParams(window.location.search).get('host');
}

function buildPage(host) {
  if (host === 'board') return runBoardWindow();
  if (host === 'desktop') return runDesktopHost();
  return new MainWindow().start();
}

function showStartupFailure(error) {
  const app = document.getElementById('app');
  if (!app) return;
  const page = document.createElement('div');
  page.className = 'startup-status';
  page.setAttribute('role', 'alert');
  const message = document.createElement('p');
  message.textContent = `启动失败：${String(error)}`;
  const reload = document.createElement('button');
  reload.type = 'button';
  reload.textContent = '重新加载';
  reload.addEventListener('click', () => window.location.reload());
  page.append(message, reload);
  app.replaceChildren(page);
}

async function pageEntry() {
  try {
    startBridge();
    guardTooltips();
    await buildPage(hostParam());
  } catch (error) {
    console.error('Kelo startup failed', error);
    showStartupFailure(error);
  }
}

pageEntry();
