// The frame kit as the tests reach it: injected into a page that the host served, never part of the product.
import * as appSettings from '../../../../frontend/src/app/appSettings.js';
import * as contextMenu from '../../../../frontend/src/app/contextMenu.js';
import * as dialogs from '../../../../frontend/src/app/dialogs.js';
import * as domKit from '../../../../frontend/src/app/domKit.js';
import * as keyGuards from '../../../../frontend/src/app/keyGuards.js';
import * as placement from '../../../../frontend/src/app/placement.js';
import * as selectKit from '../../../../frontend/src/app/selectKit.js';
import * as windowChrome from '../../../../frontend/src/app/windowChrome.js';

globalThis.__KELO_TEST__ = Object.freeze({
  appSettings,
  contextMenu,
  dialogs,
  domKit,
  keyGuards,
  placement,
  selectKit,
  windowChrome,
});
