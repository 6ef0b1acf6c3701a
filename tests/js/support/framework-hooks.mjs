// Module resolution hooks: the front end's framework bridge is replaced by
// fakes that the tests drive (see fake-framework.mjs).
const FAKES = {
  'framework/core.js': new URL('./fake-core.mjs', import.meta.url).href,
  'framework/window.js': new URL('./fake-window.mjs', import.meta.url).href,
};

export async function resolve(specifier, context, nextResolve) {
  for (const [suffix, url] of Object.entries(FAKES)) {
    if (specifier.endsWith(suffix)) return { url, shortCircuit: true };
  }
  return nextResolve(specifier, context);
}
