// The client of the shell's command bridge for a hosted web application: an ES module without
// dependencies, built only on the primitive `window.__shell__` that the shell defines in every
// frame ({invoke, listen, unlisten}). What a call may do is decided by the shell from what the
// web engine reports about the calling frame; nothing here can change that.

const FAMILY_PREFIX = "plugin:";

/** Why the shell did not do a command: the `code` of every error it rejects with. */
export const ErrorCode = Object.freeze({
  /** Refused: this page may not invoke the command here (its grants, its window, its origin). */
  NotAllowed: "not_allowed",
  /** No family, plug-in or shell command has that name (a later shell may have it). */
  UnknownCommand: "unknown_command",
  /** The arguments are malformed, missing, of the wrong type, or cannot be sent as JSON. */
  BadArgument: "bad_argument",
  /** The command ran and could not do what it was asked. */
  Failed: "failed",
});

/** An error from the shell: its message (and String()) is the shell's text, `code` says why. */
export class ShellError extends Error {
  constructor(code, message) {
    super(message);
    this.name = "ShellError";
    this.code = code;
  }

  toString() {
    return this.message;
  }
}

/** Whether `error` came from the shell (also when another frame's primitive made it). */
export function isShellError(error) {
  return error !== null && typeof error === "object" && typeof error.code === "string" &&
    typeof error.message === "string";
}

// What the primitive rejected with, as a ShellError of this realm: the shell's code and text; a
// bare text (an older shell) is a failure with that text.
function asShellError(error) {
  if (error instanceof ShellError) return error;
  if (isShellError(error)) return new ShellError(error.code, error.message);
  if (error instanceof Error) return new ShellError(ErrorCode.Failed, error.message);
  return new ShellError(ErrorCode.Failed, String(error));
}

function primitive() {
  const shell = globalThis.__shell__;
  if (!shell || typeof shell.invoke !== "function") {
    throw new Error("window.__shell__ is missing: this page does not run inside the desktop shell");
  }
  return shell;
}

/** Whether the page runs inside the desktop shell (the primitive exists in this frame). */
export function isShell() {
  const shell = globalThis.__shell__;
  return Boolean(shell && typeof shell.invoke === "function");
}

/**
 * Invokes a command: "plugin:<family>|<command>" or an application command's bare name.
 * Resolves with the command's JSON answer, rejects with a ShellError: its message is the shell's
 * error text, its `code` one of ErrorCode.
 */
export async function invoke(command, args = {}) {
  if (typeof command !== "string" || command === "") {
    throw new TypeError("invoke needs a command name");
  }
  if (args === null || typeof args !== "object" || Array.isArray(args)) {
    throw new TypeError(`invoke(${JSON.stringify(command)}): arguments must be an object`);
  }
  try {
    return await primitive().invoke(command, args);
  } catch (error) {
    throw asShellError(error);
  }
}

/**
 * For a command this client does not know (one a later shell adds): the same call as invoke,
 * without the types' checks of its name, arguments and answer.
 */
export function invokeUntyped(command, args = {}) {
  return invoke(command, args);
}

function family(name) {
  return (command, args) => invoke(`${FAMILY_PREFIX}${name}|${command}`, args);
}

// An event target as the shell reads it: any target, or a window or web view by label.
function eventTarget(target) {
  if (target === undefined || target === null) return { kind: "Any" };
  if (typeof target === "string") return { kind: "Window", label: target };
  if (typeof target === "object" && typeof target.kind === "string") {
    if (target.kind === "Any") return { kind: "Any" };
    if (typeof target.label !== "string") {
      throw new TypeError(`event target of kind ${target.kind} needs a label`);
    }
    return { kind: target.kind, label: target.label };
  }
  throw new TypeError("an event target is a label, {kind: \"Any\"} or {kind, label}");
}

function checkEventName(event) {
  if (typeof event !== "string" || event === "") throw new TypeError("an event needs a name");
}

/**
 * Subscribes `handler` to `event`; it receives {event, id, payload}. `options.target` limits the
 * subscription to events sent to one window or web view label (default: any target).
 * Resolves with a function that ends the subscription.
 */
export async function listen(event, handler, options = {}) {
  checkEventName(event);
  if (typeof handler !== "function") throw new TypeError("listen needs a handler function");
  const target = eventTarget(options.target);
  try {
    const unlisten = await primitive().listen(event, handler, target);
    let done = false;
    return async () => {
      if (done) return;
      done = true;
      try {
        await unlisten();
      } catch (error) {
        throw asShellError(error);
      }
    };
  } catch (error) {
    throw asShellError(error);
  }
}

/** Like listen, but the handler runs for the first event only; the subscription then ends. */
export async function once(event, handler, options = {}) {
  if (typeof handler !== "function") throw new TypeError("once needs a handler function");
  let fired = false;
  let unlisten = null;
  let endEarly = false;
  const wrapped = (message) => {
    if (fired) return;
    fired = true;
    if (unlisten) unlisten().catch(() => {});
    else endEarly = true;
    handler(message);
  };
  unlisten = await listen(event, wrapped, options);
  // The event came before the subscription's answer did.
  if (endEarly) await unlisten().catch(() => {});
  return unlisten;
}

/** Sends an event to every subscription of its name, in every web view. */
export async function emit(event, payload = null) {
  checkEventName(event);
  await invoke("plugin:event|emit", { event, payload });
}

/** Sends an event to the subscriptions for `target` (a label or {kind, label}) or any target. */
export async function emitTo(target, event, payload = null) {
  checkEventName(event);
  await invoke("plugin:event|emit_to", { target: eventTarget(target), event, payload });
}

const windowCall = family("window");
const webviewCall = family("webview");
const appCall = family("app");
const pathCall = family("path");

/** A window of the application. Without a label it is the window the page runs in. */
export class ShellWindow {
  constructor(label = null) {
    this.label = label;
  }

  #call(command, args = {}) {
    return windowCall(command, this.label === null ? args : { ...args, label: this.label });
  }

  title() { return this.#call("title"); }
  innerSize() { return this.#call("inner_size"); }
  outerSize() { return this.#call("outer_size"); }
  innerPosition() { return this.#call("inner_position"); }
  outerPosition() { return this.#call("outer_position"); }
  scaleFactor() { return this.#call("scale_factor"); }
  theme() { return this.#call("theme"); }
  isFocused() { return this.#call("is_focused"); }
  isVisible() { return this.#call("is_visible"); }
  isMaximized() { return this.#call("is_maximized"); }
  isMinimized() { return this.#call("is_minimized"); }
  isFullscreen() { return this.#call("is_fullscreen"); }
  isResizable() { return this.#call("is_resizable"); }
  isDecorated() { return this.#call("is_decorated"); }
  isAlwaysOnTop() { return this.#call("is_always_on_top"); }
  isClosable() { return this.#call("is_closable"); }
  isEnabled() { return this.#call("is_enabled"); }
  isMaximizable() { return this.#call("is_maximizable"); }
  isMinimizable() { return this.#call("is_minimizable"); }
  currentMonitor() { return this.#call("current_monitor"); }
  primaryMonitor() { return this.#call("primary_monitor"); }
  availableMonitors() { return this.#call("available_monitors"); }
  monitorFromPoint(x, y) { return this.#call("monitor_from_point", { x, y }); }
  cursorPosition() { return this.#call("cursor_position"); }
  /** Maximizes a maximizable window, or restores a maximized one. */
  toggleMaximize() { return this.#call("internal_toggle_maximize"); }

  /** Subscribes to events sent to this window (needs a label). */
  listen(event, handler) {
    if (this.label === null) {
      return Promise.reject(new TypeError("listen on a window needs its label"));
    }
    return listen(event, handler, { target: { kind: "Window", label: this.label } });
  }

  emitTo(event, payload = null) {
    if (this.label === null) {
      return Promise.reject(new TypeError("emitTo on a window needs its label"));
    }
    return emitTo({ kind: "Window", label: this.label }, event, payload);
  }
}

/** The window the page runs in. */
export function getCurrentWindow() {
  return new ShellWindow();
}

/** Every window of the application. */
export async function getAllWindows() {
  const labels = await windowCall("get_all_windows");
  return labels.map((label) => new ShellWindow(label));
}

/** The window with that label, or null. */
export async function getWindow(label) {
  const labels = await windowCall("get_all_windows");
  return labels.includes(label) ? new ShellWindow(label) : null;
}

/** A web view. Without a label it is the one the page runs in. */
export class ShellWebview {
  constructor(label = null, windowLabel = null) {
    this.label = label;
    this.windowLabel = windowLabel;
  }

  #call(command) {
    return webviewCall(command, this.label === null ? {} : { label: this.label });
  }

  position() { return this.#call("webview_position"); }
  size() { return this.#call("webview_size"); }
  /** Opens or closes the developer tools, where the shell has them turned on. */
  toggleDevtools() { return this.#call("internal_toggle_devtools"); }
}

export function getCurrentWebview() {
  return new ShellWebview();
}

export async function getAllWebviews() {
  const webviews = await webviewCall("get_all_webviews");
  return webviews.map((w) => new ShellWebview(w.label, w.windowLabel));
}

/** The application's identity as the shell was built with it. */
export const app = Object.freeze({
  getName: () => appCall("name"),
  getVersion: () => appCall("version"),
  getIdentifier: () => appCall("identifier"),
  /** How the application was installed: "deb", or null when it runs unpackaged. */
  getBundleType: () => appCall("bundle_type"),
  /** The version of the shell's platform layer. */
  getPlatformVersion: () => appCall("platform_version"),
  supportsMultipleWindows: () => appCall("supports_multiple_windows"),
});

/** Folder names for path.resolveDirectory. */
export const BaseDirectory = Object.freeze({
  Audio: "Audio",
  Cache: "Cache",
  Config: "Config",
  Data: "Data",
  LocalData: "LocalData",
  Desktop: "Desktop",
  Document: "Document",
  Download: "Download",
  Executable: "Executable",
  Font: "Font",
  Home: "Home",
  Picture: "Picture",
  Public: "Public",
  Runtime: "Runtime",
  Temp: "Temp",
  Template: "Template",
  Video: "Video",
  Resource: "Resource",
  AppConfig: "AppConfig",
  AppData: "AppData",
  AppLocalData: "AppLocalData",
  AppCache: "AppCache",
  AppLog: "AppLog",
});

/** Path rules of the platform the shell runs on, computed by the shell. */
export const path = Object.freeze({
  basename: (p, ext) => pathCall("basename", ext === undefined ? { path: p } : { path: p, ext }),
  dirname: (p) => pathCall("dirname", { path: p }),
  extname: (p) => pathCall("extname", { path: p }),
  isAbsolute: (p) => pathCall("is_absolute", { path: p }),
  join: (...paths) => pathCall("join", { paths }),
  normalize: (p) => pathCall("normalize", { path: p }),
  resolve: (...paths) => pathCall("resolve", { paths }),
  /** A user or application folder (a BaseDirectory name), with `sub` joined onto it. */
  resolveDirectory: (directory, sub) =>
    pathCall("resolve_directory", sub === undefined ? { directory } : { directory, path: sub }),
  downloadDir: () => pathCall("resolve_directory", { directory: "Download" }),
  homeDir: () => pathCall("resolve_directory", { directory: "Home" }),
});
