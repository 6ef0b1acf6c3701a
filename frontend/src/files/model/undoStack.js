// The page's one undo stack, shared by every tile pane and the desktop icon layer.
//
// An entry is {label, undo, redo?}: `undo` and `redo` are operations without arguments that may be
// asynchronous and may fail. An entry without `redo` can be undone but not repeated, so it leaves the stacks
// once undone instead of sitting on the redo list as a promise nobody can keep.
//
// Calls of undo() and redo() run one after the other: a second call waits until the first has finished and
// then takes whatever entry is newest at that moment. So two quick Ctrl+Z never run the same entry twice, and
// an entry is moved only by the call that ran it.

export const MAX_UNDO = 20;

export class UndoStack {
  constructor(max = MAX_UNDO) {
    this.max = max;
    this.stack = [];
    this.redoStack = [];
    this.listeners = new Set();
    this.queue = Promise.resolve();
    this.pushes = 0;
  }

  push(entry) {
    this.pushes += 1;
    this.redoStack = [];
    this.stack.push(entry);
    if (this.stack.length > this.max) this.stack.splice(0, this.stack.length - this.max);
    this.notify();
  }

  canUndo() {
    return this.stack.length > 0;
  }

  canRedo() {
    return this.redoStack.length > 0;
  }

  topLabel() {
    return this.stack.length ? this.stack[this.stack.length - 1].label : null;
  }

  redoLabel() {
    return this.redoStack.length ? this.redoStack[this.redoStack.length - 1].label : null;
  }

  /** Undoes the newest entry; resolves with its label, rejects with the operation's failure. */
  undo() {
    return this.serialize(async () => {
      const entry = this.stack[this.stack.length - 1];
      if (!entry) throw new Error('nothing to undo');
      const pushes = this.pushes;
      await entry.undo();
      this.remove(this.stack, entry);
      // A newer action done meanwhile ends the redo list, as every push does.
      if (typeof entry.redo === 'function' && pushes === this.pushes) this.redoStack.push(entry);
      this.notify();
      return entry.label;
    });
  }

  /** Repeats the newest undone entry; resolves with its label, rejects with the operation's failure. */
  redo() {
    return this.serialize(async () => {
      const entry = this.redoStack[this.redoStack.length - 1];
      if (!entry) throw new Error('nothing to redo');
      await entry.redo();
      this.remove(this.redoStack, entry);
      this.stack.push(entry);
      if (this.stack.length > this.max) this.stack.splice(0, this.stack.length - this.max);
      this.notify();
      return entry.label;
    });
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

export const undoStack = new UndoStack();
