// The frame kit as the tests reach it, on a test page of its own; never part of the product.
import * as appSettings from '../../../../frontend/src/app/settings/appSettings.js';
import * as contextMenu from '../../../../frontend/src/kit/contextMenu.js';
import * as dialogs from '../../../../frontend/src/kit/dialogs.js';
import * as domKit from '../../../../frontend/src/kit/domKit.js';
import * as icons from '../../../../frontend/src/kit/icons.js';
import * as keyGuards from '../../../../frontend/src/kit/keyGuards.js';
import * as placement from '../../../../frontend/src/kit/placement.js';
import * as selectKit from '../../../../frontend/src/kit/selectKit.js';
import * as windowChrome from '../../../../frontend/src/kit/windowChrome.js';
import { getCurrentWindow } from '../../../../frontend/src/framework/window.js';

globalThis.__KELO_TEST__ = Object.freeze({
  appSettings,
  contextMenu,
  dialogs,
  domKit,
  icons,
  keyGuards,
  placement,
  selectKit,
  windowChrome,
  pageWindow: getCurrentWindow,
});
