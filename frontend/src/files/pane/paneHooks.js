// What the owner of a tile pane gives it: the host callbacks, and the two hooks that make the pane's file
// actions and its drops. Types only; the pane calls each member that is there.

/**
 * What the owner of a pane (the board surface) gives it. Every member but `setActive` and `watch` may be
 * missing; the pane then skips the call.
 *
 * @typedef {object} PaneHost
 * @property {(tileId: string) => void} setActive  the user acted in the pane; make its tile the active one
 * @property {(path: string) => void} watch  watch this folder ("" stops watching)
 * @property {('details'|'large'|'small'|'list')} [fixedViewMode]  a view forced by the tile, read once
 * @property {(mode: string) => void} [onFixedViewModeChange]  the user chose another view while it is forced
 * @property {() => void} [onSelectionChange]  a click changed the selection; read `selectedEntries`
 * @property {() => void} [onTabsChange]  the tabs or the current tab's path changed; read `tabsState`
 * @property {() => void} [onTitleChange]  the chrome was redrawn; read `displayTitle`
 * @property {(paths: string[]) => void} [onFenceMissing]  fence items that no longer exist
 * @property {(tileId: string, kind: 'folder'|'fence') => void} [onBlankConfigure]  a blank tile's buttons
 * @property {(paths: string[]) => void} [onFenceAdd]
 * @property {(paths: string[]) => void} [onFenceRemove]
 * @property {(fenceId: string, paths: string[], index: number) => void} [onFenceReorder]
 * @property {(fenceId: string, paths: string[], copy: boolean, payload: object) => void} [onFenceDrop]
 * @property {(payload: object, dest: string, op: string, results: object[]) => void} [onTransferDone]
 * @property {(paths: string[]) => boolean} [shouldMoveExternal]
 * @property {(tabIndex: number) => object|undefined} [provideCrossTile]
 */

/**
 * The file actions of a pane, made by the owner's `createActions(pane)`; any member may be missing.
 *
 * @typedef {object} PaneActions
 * @property {(cut: boolean) => void} [copySelection]
 * @property {() => void} [paste]
 * @property {() => void} [undo]
 * @property {() => void} [redo]
 * @property {(folder: boolean) => void} [createNew]
 * @property {(permanent: boolean) => void} [deleteSelection]
 * @property {() => void} [showPropertiesForSelection]
 * @property {(path: string, newName: string) => void} [commitRename]  the field ended with another name
 * @property {(event: MouseEvent, entry: object) => void} [onRowContext]  after the entry was selected
 * @property {(event: MouseEvent) => void} [onListBackgroundContext]
 * @property {(event: MouseEvent) => void} [showNewMenu]
 * @property {() => void} [dispose]
 */

/**
 * Drops and drags of a pane, made by the owner's `createDrops(pane)`, which registers the pane's drop zones
 * on the pane's elements; disposing it removes them.
 *
 * @typedef {object} PaneDrops
 * @property {(event: MouseEvent, entry: object) => void} [onEntryPointerDown]  after the selection step
 * @property {(event: MouseEvent, tabIndex: number) => void} [onTabPointerDown]  left button on a tab chip
 * @property {() => void} [dispose]
 */

export {};
