export const getCurrentWindow = () => globalThis.__keloFakeFramework.window;
