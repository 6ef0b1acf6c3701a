// What the icon layer reads from the host on a refresh: the desktop folders (the user's and the public one),
// their listings, the shell's own items and its view state. A part that cannot be had is left out with a
// warning; without the known folders there is nothing to list at all.

/** {desktopRoot: the user's desktop folder or null, folders: the folders to list}; null when unknown. */
export async function desktopFolders(api) {
  let dirs;
  try {
    dirs = await api.knownDirs();
  } catch (error) {
    console.warn('loose desktop: known dirs unavailable', error);
    return null;
  }
  const desktopRoot = typeof dirs?.desktop === 'string' && dirs.desktop ? dirs.desktop : null;
  const folders = [dirs?.desktop, dirs?.publicDesktop].filter((folder) => typeof folder === 'string' && folder);
  return { desktopRoot, folders };
}

/** {listings: one per folder that could be listed, shellItems: array or null, state: the view state or null}. */
export async function readDesktop(api, folders) {
  const listings = [];
  for (const folder of folders) {
    try {
      listings.push(await api.listDir(folder, false));
    } catch (error) {
      console.warn('loose desktop: listDir failed', error);
    }
  }
  const shellItems = await api.desktopShellItems().catch((error) => {
    console.warn('loose desktop: shell items unavailable', error);
    return null;
  });
  const state = await api.desktopViewState().catch((error) => {
    console.warn('loose desktop: native view state unavailable', error);
    return null;
  });
  return { listings, shellItems, state };
}
