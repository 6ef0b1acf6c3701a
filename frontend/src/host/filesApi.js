// The file system's commands: listing, file operations, transfers, sizes, search, watching, launching.
// Wrappers pass the framework's promise through untouched; what to do with a failure is the caller's choice.
import { convertFileSrc, invoke } from '../framework/core.js';

export function fileSrc(path) {
  return convertFileSrc(path, 'asset');
}

export const filesApi = {
  // onPart(slice): the slices of a large listing as they arrive, in order, before it resolves whole.
  listDir: (path, showHidden, { onPart } = {}) =>
    path ? invoke('list_dir', { path, showHidden }, { onPart }) : Promise.resolve([]),
  entriesForPaths: (paths) => invoke('entries_for_paths', { paths }),
  pickFolder: (title = '选择文件夹') => invoke('pick_folder', { title }),
  roots: () => invoke('roots', {}),
  knownDirs: () => invoke('known_dirs', {}),
  canonicalize: (path) => invoke('canonicalize', { path }),
  submitAddress: (input, currentDir) => invoke('submit_address', { input, currentDir }),
  openPath: (path) => invoke('open_path', { path }),
  trashPaths: (paths) => invoke('trash_paths', { paths }),
  deletePaths: (paths) => invoke('delete_paths', { paths }),
  newFolder: (path) => invoke('new_folder', { path }),
  newFile: (path) => invoke('new_file', { path }),
  renamePath: (oldPath, newPath) => invoke('rename_path', { oldPath, newPath }),
  copyPaths: (sources, destDir) => invoke('copy_paths', { sources, destDir }),
  movePaths: (sources, destDir) => invoke('move_paths', { sources, destDir }),
  openTerminal: (path) => invoke('open_terminal', { path }),
  watchDir: (path, paths) => invoke('watch_dir', paths?.length ? { path, paths } : { path }),
  unwatchDir: () => invoke('unwatch_dir', {}),
  transferEnqueue: (sources, destDir, op, conflict = 'rename') =>
    invoke('transfer_enqueue', { sources, destDir, op, conflict }),
  // With a job id that job alone; without, every running job.
  transferCancel: (id) => invoke('transfer_cancel', id == null ? {} : { id }),
  transferList: () => invoke('transfer_list', {}),
  transferDismiss: (id) => invoke('transfer_dismiss', { id }),
  readFileMeta: (path) => invoke('read_file_meta', { path }),
  fileSrc,
  // `fresh`: every folder walked anew, whatever the host keeps (the user's refresh).
  calcDirSizes: (paths, { fresh = false } = {}) => invoke('calc_dir_sizes', fresh ? { paths, fresh } : { paths }),
  cancelDirSizes: () => invoke('cancel_dir_sizes', {}),
  searchFiles: (root, query, limit = 300, skipHidden = true) =>
    invoke('search_files', { root, query, limit, skipHidden }),
  smartQuery: (rule) => invoke('smart_query', { rule }),
  openShellItem: (key) => invoke('open_shell_item', { key }),
};
