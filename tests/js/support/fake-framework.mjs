// Installs the fake framework bridge; import this before the module under test
// (through a dynamic import, so that the hooks are in place first).
import { register } from 'node:module';

register(new URL('./framework-hooks.mjs', import.meta.url));

/** The fake bridge's state: tests set `invoke`, `listen` and `window` as they need. */
export const fakeFramework = (globalThis.__keloFakeFramework ??= {
  invoke: async () => null,
  listen: async () => () => {},
  window: null,
});
