const fake = () => globalThis.__keloFakeFramework;
export const invoke = (cmd, args) => fake().invoke(cmd, args);
export const listen = (event, handler, options) => fake().listen(event, handler, options);
export const convertFileSrc = (path) => `asset://${path}`;
export const isBrowserMode = () => true;
