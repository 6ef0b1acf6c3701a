// The shown board's surface and its store, joined the one way every page joins them: the surface's
// debounced saves go out through the store (the one writer of the board's patches), and the store's
// adoptions of newer saves elsewhere come back into the surface, whole or only the parts that changed.
import { toDisposable } from '../../kit/lifecycle.js';

const SAVE_FAILURE_TEXT = 'failed to save board';

/**
 * The surface host's onBoardChange for this store: sends the snapshot's pending changes and, when the
 * snapshot is still of the shown board, takes the revision the store now holds. Resolves once the save
 * landed (or failed: background saves go to the console, never to the user).
 */
export function saveThroughStore(store, surfaceOf) {
  return async (snapshot, pending) => {
    try {
      const answered = await store.save(snapshot, pending);
      const surface = surfaceOf();
      if (answered !== null && surface && surface.id === snapshot.id && store.id === snapshot.id) {
        surface.markSaved(store.revision);
      }
      return answered;
    } catch (error) {
      console.error(SAVE_FAILURE_TEXT, error);
      return null;
    }
  };
}

/**
 * Feeds the store's adoptions into the surface; onDeleted(change) when the shown board was deleted.
 * Answers the disposable that ends it.
 */
export function adoptIntoSurface(store, surfaceOf, { onDeleted } = {}) {
  const subscription = store.onDidChange((event) => {
    const surface = surfaceOf();
    if (!surface) return undefined;
    if (event.kind === 'deleted') return onDeleted?.(event.change);
    if (event.kind !== 'adopted' || event.board?.id !== surface.id) return undefined;
    if (event.whole) {
      surface.adoptBoard(event.board);
      return undefined;
    }
    if (event.name) surface.setName(event.board.name, false);
    if (event.layouts) surface.adoptLayouts(event.board);
    else surface.adoptRevision(event.board);
    return undefined;
  });
  return toDisposable(() => subscription.dispose());
}
