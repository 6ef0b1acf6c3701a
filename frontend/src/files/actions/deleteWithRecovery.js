// Deleting with a way out for what could not be deleted: the failure dialog, closing the programs that hold
// the files (asking before they are killed), and deleting again, until nothing fails or the user gives up.
import { confirmDialog, showToast } from '../../kit/dialogs.js';
import {
  closableLockerNames,
  closeFailureText,
  closeTargets,
  forceConfirmMessage,
} from '../model/fileActionRules.js';
import { showDeleteFailureDialog } from './deleteFailureDialog.js';

const errorText = (error) => (typeof error === 'string' ? error : String(error?.message ?? error));

const asResult = (answer) => ({
  succeeded: Array.isArray(answer?.succeeded) ? answer.succeeded : [],
  failed: Array.isArray(answer?.failed) ? answer.failed : [],
});

/**
 * Moves `paths` to the trash (or deletes them for good) and runs the recovery loop over the failures.
 * Resolves with {succeeded, failed}: every path that is gone, and what was still failing when the user
 * closed the dialog or a retry failed. A rejected first command rejects.
 *
 * @param {{trashPaths: Function, deletePaths: Function, closePathLockers: Function}} api
 * @param {{dialog?: Function, confirm?: Function, toast?: Function}} [ui]  stand-ins for the page's widgets
 */
export async function deleteWithRecovery(api, paths, permanent, ui = {}) {
  const dialog = ui.dialog ?? showDeleteFailureDialog;
  const confirm = ui.confirm ?? confirmDialog;
  const toast = ui.toast ?? showToast;
  const run = (list) => (permanent ? api.deletePaths(list) : api.trashPaths(list));

  const first = asResult(await run(paths));
  const succeeded = [...first.succeeded];
  let failed = first.failed;
  let offerForce = false;
  while (failed.length) {
    const choice = await dialog({ succeeded: [...succeeded], failed }, offerForce);
    if (!choice || choice.action === 'cancel') break;
    if (choice.action === 'close') {
      const force = Boolean(choice.force);
      const targets = closeTargets(failed);
      if (!targets.length) {
        toast('这些程序无法自动关闭，请手动退出后重试', 'error');
        continue;
      }
      if (force) {
        const sure = await confirm({
          title: '强制结束占用程序？',
          message: forceConfirmMessage(closableLockerNames(failed, targets)),
          confirmText: '强制结束并重试',
          cancelText: '取消',
          danger: true,
        });
        if (!sure) continue;
      } else {
        offerForce = true;
      }
      try {
        const closed = await api.closePathLockers(targets, force);
        if (!closed?.released) {
          toast(force ? '仍有程序占用该文件，请手动退出后重试' : '程序未能及时关闭，可选择强制结束', 'error');
        }
      } catch (error) {
        toast(closeFailureText(errorText(error)), 'error');
        continue;
      }
    }
    // What the first round removed is gone whatever a later round answers: a retry that fails ends the
    // loop with it, so that the caller still knows something was deleted.
    let again;
    try {
      again = asResult(await run([...new Set(failed.map((f) => f.path))]));
    } catch (error) {
      toast(errorText(error), 'error');
      break;
    }
    succeeded.push(...again.succeeded);
    failed = again.failed;
  }
  return { succeeded, failed };
}
