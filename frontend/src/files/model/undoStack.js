// The page's one undo stack, shared by every tile pane and the desktop icon layer.
//
// An entry is {label, undo, redo?, gone?, placed?}: `undo` and `redo` are operations without arguments that
// may be asynchronous and may fail. `placed(direction)` names the items that the operation just run in that
// direction left in place (the file renamed back, the items moved back, the copies made again), so that
// whoever ran it can select them as the action itself did. An entry without `redo` can be undone but not
// repeated, so it leaves the stacks once undone instead of sitting on the redo list as a promise nobody can
// keep.
//
// A failed entry stays where it was, so that a failure that may pass (a file held open, access denied) can be
// tried again. But an entry whose items no longer exist (trashed or renamed by hand meanwhile) would fail for
// ever and block every older entry beneath it: `gone(direction)` ("undo" or "redo") answers whether that is
// so, and such an entry leaves its list, failing with ItemsGoneError.
//
// Calls of undo() and redo() run one after the other: a second call waits until the first has finished and
// then takes whatever entry is newest at that moment. So two quick Ctrl+Z never run the same entry twice, and
// an entry is moved only by the call that ran it. A call that finds nothing to do answers null, not a failure:
// the second of two quick presses on a one-entry stack is a press on an empty stack, which does nothing.
//
// A delete cannot be undone, and an older entry undone right after it reads as though the delete were taken
// back while it changes something else: with "big (1)" just trashed, "已撤销：复制 "big (1)"" trashes the
// copy of that name in another folder. So Ctrl+Z never reaches past a delete that removed anything, nor
// past one still running (the host answers nothing else meanwhile, and an undo asked for then would run
// right after it).

export const MAX_UNDO = 20;
export const ITEMS_GONE_TEXT = '项目已不存在，已从撤销列表中移除';

/** The failure of an entry that left its list because its items are gone; `label` names the entry. */
export class ItemsGoneError extends Error {
  constructor(label, cause) {
    super(`“${label}”的${ITEMS_GONE_TEXT}`, { cause });
    this.name = 'ItemsGoneError';
    this.label = label;
  }
}

export class UndoStack {
  constructor(max = MAX_UNDO) {
    this.max = max;
    this.stack = [];
    this.redoStack = [];
    this.listeners = new Set();
    this.queue = Promise.resolve();
    this.pushes = 0;
    this.barriers = 0;
    this.deletes = 0;
  }

  push(entry) {
    this.pushes += 1;
    this.redoStack = [];
    this.stack.push(entry);
    if (this.stack.length > this.max) this.stack.splice(0, this.stack.length - this.max);
    this.notify();
  }

  /**
   * Marks the start of a delete and answers `end(removedAnything)`, to be called once when it has finished.
   * Until then the stack answers as an empty one. A delete that removed anything takes every entry made
   * before it off both lists, and an undo or redo still running puts its entry on neither; one that removed
   * nothing leaves the lists as they were. Entries pushed while it ran stay.
   */
  beginDelete() {
    const before = new Set([...this.stack, ...this.redoStack]);
    this.deletes += 1;
    this.notify();
    let ended = false;
    return (removedAnything) => {
      if (ended) return;
      ended = true;
      this.deletes -= 1;
      if (removedAnything) {
        this.pushes += 1;
        this.barriers += 1;
        this.stack = this.stack.filter((entry) => !before.has(entry));
        this.redoStack = this.redoStack.filter((entry) => !before.has(entry));
      }
      this.notify();
    };
  }

  canUndo() {
    return this.deletes === 0 && this.stack.length > 0;
  }

  canRedo() {
    return this.deletes === 0 && this.redoStack.length > 0;
  }

  topLabel() {
    return this.canUndo() ? this.stack[this.stack.length - 1].label : null;
  }

  redoLabel() {
    return this.canRedo() ? this.redoStack[this.redoStack.length - 1].label : null;
  }

  /** Undoes the newest entry; resolves with its label (null with none), rejects with the operation's failure. */
  undo() {
    return this.step('undo', (entry) => entry.label);
  }

  /** Repeats the newest undone entry; resolves with its label (null with none), rejects with the operation's failure. */
  redo() {
    return this.step('redo', (entry) => entry.label);
  }

  /**
   * As undo(), but resolves with {label, placed}: the paths the undo left in place (none when the entry names
   * none).
   */
  undoPlacing() {
    return this.step('undo', placedReport);
  }

  /** As redo(), but resolves with {label, placed}. */
  redoPlacing() {
    return this.step('redo', placedReport);
  }

  // Runs the newest entry of the direction's list and answers what `answer` makes of it, read before the next
  // queued call can run another operation of that entry.
  step(direction, answer) {
    // A call made while a delete runs finds nothing; one queued before it still takes its turn.
    if (this.deletes) return Promise.resolve(null);
    const undoing = direction === 'undo';
    return this.serialize(async () => {
      const from = undoing ? this.stack : this.redoStack;
      const entry = from[from.length - 1];
      if (!entry) return null;
      const pushes = this.pushes;
      const barriers = this.barriers;
      await this.attempt(from, entry, direction);
      this.remove(from, entry);
      if (undoing) {
        // A newer action done meanwhile ends the redo list, as every push does.
        if (typeof entry.redo === 'function' && pushes === this.pushes) this.redoStack.push(entry);
      } else {
        if (barriers === this.barriers) this.stack.push(entry);
        if (this.stack.length > this.max) this.stack.splice(0, this.stack.length - this.max);
      }
      this.notify();
      return answer(entry, direction);
    });
  }

  // Runs the entry's operation; when it fails and the entry says its items are gone, the entry leaves `list`.
  async attempt(list, entry, direction) {
    try {
      await entry[direction]();
    } catch (error) {
      if (!(await this.itemsGone(entry, direction))) throw error;
      this.remove(list, entry);
      this.notify();
      throw new ItemsGoneError(entry.label, error);
    }
  }

  async itemsGone(entry, direction) {
    if (typeof entry.gone !== 'function') return false;
    try {
      return (await entry.gone(direction)) === true;
    } catch {
      return false;
    }
  }

  subscribe(listener) {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  serialize(task) {
    const run = this.queue.then(task, task);
    // The chain must go on after a failure; the caller still sees the failure through `run`.
    this.queue = run.catch(() => {});
    return run;
  }

  // A push while the operation ran may have put newer entries above it: take out this entry, no other.
  remove(list, entry) {
    const at = list.lastIndexOf(entry);
    if (at >= 0) list.splice(at, 1);
  }

  notify() {
    for (const listener of [...this.listeners]) {
      try {
        listener();
      } catch (error) {
        console.error('undo listener failed', error);
      }
    }
  }
}

function placedReport(entry, direction) {
  let placed = [];
  try {
    const named = typeof entry.placed === 'function' ? entry.placed(direction) : [];
    placed = Array.isArray(named) ? named.filter((path) => typeof path === 'string' && path !== '') : [];
  } catch {
    // What to select afterwards is a courtesy: the operation itself has succeeded.
  }
  return { label: entry.label, placed };
}

export const undoStack = new UndoStack();
