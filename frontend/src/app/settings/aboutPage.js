// The About section: the running version, the manual update check, what the program is, and the components
// it is built from.

import { el } from '../../kit/domKit.js';
import { checkForUpdateNow, getAppVersion } from '../updater/updaterUi.js';

export const ABOUT_TEXTS = Object.freeze({
  name: 'Kelo',
  versionLine: '当前版本 ',
  versionPending: '…',
  versionUnknown: '未知',
  description: '本地优先的文件管理器：多标签窗格、可自由摆放的画板、智能聚合格，以及桌面格子与图标接管。',
  checkUpdate: '检查更新',
  componentsTitle: '第三方组件',
  componentsIntro: 'Kelo 站在这些开源项目之上，感谢它们的作者与维护者：',
  components: [
    '窗口、网页视图与更新：GTK 3、WebKitGTK、libsoup、Ayatana AppIndicator、libcurl、libsodium（minisign 签名校验）',
    '主程序（C++23）：GLib / GIO（文件、回收站、标准用户文件夹、程序启动）、nlohmann/json、ICU、libvips、stb_image、Brotli、Xlib / XRandR / XShape',
    '界面（JavaScript）：esbuild、Node.js 测试运行器、jsdom、Playwright、Chromium',
  ],
  licenceNote:
    '完整的版本号见仓库中的 package-lock.json 与 scripts/deps；各组件的许可证全文见其自带的许可证文件。',
});

function versionSpan() {
  const span = el('span.settings-about-version', {}, ABOUT_TEXTS.versionPending);
  Promise.resolve()
    .then(() => getAppVersion())
    .catch(() => null)
    .then((version) => {
      span.textContent = version ? `v${version}` : ABOUT_TEXTS.versionUnknown;
    });
  return span;
}

/** The About content, in order, for the settings dialog to append. */
export function buildAboutSection() {
  const update = el(
    'button.btn.settings-about-update',
    { type: 'button', onclick: () => checkForUpdateNow(update) },
    ABOUT_TEXTS.checkUpdate,
  );
  return [
    el('div.settings-about-hero', {}, [
      el('div.settings-about-name', {}, ABOUT_TEXTS.name),
      el('div.settings-about-version-line', {}, [ABOUT_TEXTS.versionLine, versionSpan()]),
    ]),
    el('p.settings-about-desc', {}, ABOUT_TEXTS.description),
    el('div.settings-about-actions', {}, update),
    el('div.settings-about-section-title', {}, ABOUT_TEXTS.componentsTitle),
    el('p.settings-about-note', {}, ABOUT_TEXTS.componentsIntro),
    el(
      'ul.settings-about-list',
      {},
      ABOUT_TEXTS.components.map((item) => el('li', {}, item)),
    ),
    el('p.settings-about-note', {}, ABOUT_TEXTS.licenceNote),
  ];
}
