// The page entry: every window loads the same page, and its query decides what it becomes.
import { onPageReplaced, startBridge } from './framework/core.js';
import { blockingNotice } from './kit/dialogs.js';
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

const REPLACED_TITLE = '此页面已被取代';
const REPLACED_MESSAGE = '这个窗口已在另一个页面中打开，此页面不再与 Kelo 相连，显示的内容也不会再更新。';
const REPLACED_ACTION = '在此页面继续';

// Reloading takes the window back; the other page is then the one told.
function showReplaced() {
  blockingNotice({
    title: REPLACED_TITLE,
    message: REPLACED_MESSAGE,
    actionText: REPLACED_ACTION,
    onAction: () => window.location.reload(),
  });
}

async function pageEntry() {
  try {
    startBridge();
    guardTooltips();
    onPageReplaced(showReplaced);
    // The script's evaluation is a long task of its own already: the page is built in the next one.
    await new Promise((resolve) => setTimeout(resolve, 0));
    await buildPage(hostParam());
  } catch (error) {
    console.error('Kelo startup failed', error);
    showStartupFailure(error);
  }
}

pageEntry();
