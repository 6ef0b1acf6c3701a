// The page entry: every window loads the same page, and its query decides what it becomes.
import { CONNECTION_REPLACED, onConnectionEnd, startBridge } from './framework/core.js';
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

const REPLACED_NOTICE = {
  title: '此页面已被取代',
  message: '这个窗口已在另一个页面中打开，此页面不再与 Kelo 相连，显示的内容也不会再更新。',
  actionText: '在此页面继续',
};
const LOST_NOTICE = {
  title: '与 Kelo 的连接已断开',
  message:
    'Kelo 已退出或已重新启动，此页面不再与它相连，显示的内容也不会再更新。再次运行 kelo 会打印正在运行的 Kelo 的地址。',
  actionText: '重新加载',
  // Reloading reaches only the run that served this page: a new run serves under a new address.
  actionHint: 'Kelo 重新启动后会打印新的地址，请打开新地址',
};

// Reloading a replaced page takes the window back, and the other page is then the one told. A page whose
// host is gone is told the same way; reloaded, it reaches the host again only if that host still runs.
function showConnectionEnd(how) {
  blockingNotice({
    ...(how === CONNECTION_REPLACED ? REPLACED_NOTICE : LOST_NOTICE),
    onAction: () => window.location.reload(),
  });
}

async function pageEntry() {
  try {
    startBridge();
    guardTooltips();
    onConnectionEnd(showConnectionEnd);
    // The script's evaluation is a long task of its own already: the page is built in the next one.
    await new Promise((resolve) => setTimeout(resolve, 0));
    await buildPage(hostParam());
  } catch (error) {
    console.error('Kelo startup failed', error);
    showStartupFailure(error);
  }
}

pageEntry();
