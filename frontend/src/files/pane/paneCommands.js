// What each of the pane's key commands (files/model/paneKeys.js names them) does with the pane: the file
// actions go to the owner's PaneActions, the rest are the pane's own operations.

/** @param {import('./TilePane.js').TilePane} pane */
export function runPaneCommand(pane, command, event) {
  switch (command) {
    case 'copy':
      return pane.callAction('copySelection', false);
    case 'cut':
      return pane.callAction('copySelection', true);
    case 'paste':
      return pane.callAction('paste');
    case 'undo':
      return pane.callAction('undo');
    case 'redo':
      return pane.callAction('redo');
    case 'newFolder':
      return pane.callAction('createNew', true);
    case 'delete':
      return pane.callAction('deleteSelection', Boolean(event.shiftKey));
    case 'properties':
      return pane.callAction('showPropertiesForSelection');
    case 'selectAll':
      return pane.selectAll();
    case 'focusFilter':
      return pane.focusFilter();
    case 'editAddress':
      return pane.beginPathEdit();
    case 'newTab':
      return pane.newTab(pane.path);
    case 'closeTab':
      return pane.closeTab(pane.tabIndex);
    case 'previousTab':
      return pane.switchTab((pane.tabIndex + pane.tabs.length - 1) % pane.tabs.length);
    case 'nextTab':
      return pane.switchTab((pane.tabIndex + 1) % pane.tabs.length);
    case 'back':
      return pane.back();
    case 'forward':
      return pane.forward();
    case 'up':
      return pane.up();
    case 'reload':
      return pane.reloadAnew();
    case 'rename':
      return pane.startRename();
    case 'activate': {
      const selected = pane.selectedEntries;
      if (selected.length === 1) pane.activateEntry(selected[0]);
      return undefined;
    }
    case 'selectPrevious':
      return pane.moveSelection(-1);
    case 'selectNext':
      return pane.moveSelection(1);
    default:
      return undefined;
  }
}
