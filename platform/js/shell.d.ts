// Type declarations for shell.js, the client of the desktop shell's command bridge.

/** Any value that survives JSON.stringify / JSON.parse. */
export type JsonValue = null | boolean | number | string | JsonValue[] | { [key: string]: JsonValue };

export interface PhysicalSize {
  width: number;
  height: number;
}

export interface PhysicalPosition {
  x: number;
  y: number;
}

export interface Monitor {
  /** The display's name for the monitor, when it has one. */
  name: string | null;
  size: PhysicalSize;
  position: PhysicalPosition;
  /** The part of the monitor that windows may use (without panels and docks). */
  workArea: { position: PhysicalPosition; size: PhysicalSize };
  scaleFactor: number;
}

export type Theme = "light" | "dark";

export type EventTarget =
  | { kind: "Any" }
  | { kind: "Window" | "Webview" | "WebviewWindow"; label: string };

export interface ShellEvent<T = JsonValue> {
  event: string;
  /** The subscription's id. */
  id: number;
  payload: T;
}

export type EventHandler<T = JsonValue> = (event: ShellEvent<T>) => void;
export type UnlistenFn = () => Promise<void>;

export interface ListenOptions {
  /** A window label, or a target; default: events sent to any target. */
  target?: string | EventTarget;
}

/** The primitive that the shell defines in every frame. */
export interface ShellPrimitive {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: EventHandler<any>, target?: EventTarget): Promise<() => Promise<unknown>>;
  unlisten(event: string, eventId: number): Promise<unknown>;
}

declare global {
  interface Window {
    readonly __shell__?: ShellPrimitive;
  }
}

/** A resource id: an image, menu, menu item or tray icon the shell holds for this web view. */
export type Rid = number;

/** A menu entry as `plugin:menu|new` and the item commands take it. */
export interface MenuItemOptions {
  kind?: "normal" | "check" | "submenu" | "predefined" | "icon";
  /** An existing item, by its resource id, instead of a new one. */
  rid?: Rid;
  id?: string;
  text?: string;
  enabled?: boolean;
  checked?: boolean;
  /** "CmdOrCtrl+S" and the like. */
  accelerator?: string;
  /** An image, by its resource id. */
  icon?: Rid;
  /** The predefined item's name, in lower case ("separator", "copy", "quit", ...). */
  item?: string;
  items?: MenuItemOptions[];
}

/** A menu entry as the shell describes it. */
export interface MenuItemDescription {
  rid: Rid;
  id: string;
  kind: string;
  text?: string;
  enabled?: boolean;
  checked?: boolean;
  accelerator?: string;
  item?: string;
  icon?: PhysicalSize | null;
  items?: MenuItemDescription[];
}

/** Settings of the sign-in listener (`plugin:oauth|start`). */
export interface OAuthConfig {
  /** Loopback ports tried in order; without them the system picks one. */
  ports?: number[];
  /** The page text the browser shows once it was sent back. */
  response?: string;
  /** Where the browser is sent on at once, instead of a page. */
  redirect_uri?: string;
}

type NoArgs = Record<string, never>;
type Labelled = { label?: string };
/** One command: what it takes and what it answers with. */
interface Command<A, R> {
  args: A;
  result: R;
}

/**
 * Every command a page of the site in the main window may invoke, with its arguments and its
 * answer. The shell's build checks this list against its grants: a command granted without an
 * entry here, or typed here without a grant, stops the build. For a command a later shell adds,
 * see `invokeUntyped`.
 */
export interface Commands {
  "show_main": Command<NoArgs, null>;
  "hide_quick": Command<NoArgs, null>;
  "plugin:app|bundle_type": Command<NoArgs, string | null>;
  "plugin:app|identifier": Command<NoArgs, string>;
  "plugin:app|name": Command<NoArgs, string>;
  "plugin:app|platform_version": Command<NoArgs, string>;
  "plugin:app|register_listener": Command<{ event: string; handler: number }, number>;
  "plugin:app|remove_listener": Command<{ event: string; id: number }, null>;
  "plugin:app|supports_multiple_windows": Command<NoArgs, boolean>;
  "plugin:app|version": Command<NoArgs, string>;
  "plugin:event|emit": Command<{ event: string; payload?: JsonValue }, null>;
  "plugin:event|emit_to": Command<{ target: string | EventTarget; event: string; payload?: JsonValue }, null>;
  "plugin:event|listen": Command<{ event: string; handler: number; target?: EventTarget }, number>;
  "plugin:event|unlisten": Command<{ event?: string; eventId: number }, null>;
  "plugin:image|from_bytes": Command<{ bytes: number[] | string }, { rid: Rid; width: number; height: number }>;
  "plugin:image|from_path": Command<{ path: string }, { rid: Rid; width: number; height: number }>;
  "plugin:image|new": Command<{ rgba: number[] | string; width: number; height: number }, { rid: Rid; width: number; height: number }>;
  "plugin:image|rgba": Command<{ rid: Rid; encoding?: "base64" }, number[] | string>;
  "plugin:image|size": Command<{ rid: Rid }, PhysicalSize>;
  "plugin:menu|append": Command<{ rid: Rid; items?: MenuItemOptions[]; item?: MenuItemOptions }, Rid[]>;
  "plugin:menu|create_default": Command<NoArgs, { rid: Rid; id: string }>;
  "plugin:menu|get": Command<{ rid: Rid; id: string }, MenuItemDescription | null>;
  "plugin:menu|insert": Command<{ rid: Rid; position: number; items?: MenuItemOptions[]; item?: MenuItemOptions }, Rid[]>;
  "plugin:menu|is_checked": Command<{ rid: Rid }, boolean>;
  "plugin:menu|is_enabled": Command<{ rid: Rid }, boolean>;
  "plugin:menu|items": Command<{ rid: Rid }, MenuItemDescription[]>;
  "plugin:menu|new": Command<{ id?: string; items?: MenuItemOptions[] }, { rid: Rid; id: string }>;
  "plugin:menu|popup": Command<{ rid: Rid; label?: string; at?: PhysicalPosition }, null>;
  "plugin:menu|prepend": Command<{ rid: Rid; items?: MenuItemOptions[]; item?: MenuItemOptions }, Rid[]>;
  "plugin:menu|remove": Command<{ rid: Rid; item: Rid }, null>;
  "plugin:menu|remove_at": Command<{ rid: Rid; position: number }, MenuItemDescription | null>;
  "plugin:menu|set_accelerator": Command<{ rid: Rid; accelerator: string | null }, null>;
  "plugin:menu|set_as_app_menu": Command<{ rid: Rid }, null>;
  "plugin:menu|set_as_help_menu_for_nsapp": Command<{ rid: Rid }, null>;
  "plugin:menu|set_as_window_menu": Command<{ rid: Rid; label?: string }, null>;
  "plugin:menu|set_as_windows_menu_for_nsapp": Command<{ rid: Rid }, null>;
  "plugin:menu|set_checked": Command<{ rid: Rid; checked: boolean }, null>;
  "plugin:menu|set_enabled": Command<{ rid: Rid; enabled: boolean }, null>;
  "plugin:menu|set_icon": Command<{ rid: Rid; icon?: Rid | null }, null>;
  "plugin:menu|set_text": Command<{ rid: Rid; text: string }, null>;
  "plugin:menu|text": Command<{ rid: Rid }, string>;
  "plugin:oauth|cancel": Command<{ port: number }, null>;
  "plugin:oauth|start": Command<{ config?: OAuthConfig }, number>;
  "plugin:opener|open_url": Command<{ url: string }, null>;
  "plugin:path|basename": Command<{ path: string; ext?: string }, string>;
  "plugin:path|dirname": Command<{ path: string }, string>;
  "plugin:path|extname": Command<{ path: string }, string>;
  "plugin:path|is_absolute": Command<{ path: string }, boolean>;
  "plugin:path|join": Command<{ paths: string[] }, string>;
  "plugin:path|normalize": Command<{ path: string }, string>;
  "plugin:path|resolve": Command<{ paths: string[] }, string>;
  "plugin:path|resolve_directory": Command<{ directory: BaseDirectoryName; path?: string }, string>;
  "plugin:resources|close": Command<{ rid: Rid }, null>;
  "plugin:tray|get_by_id": Command<{ id: string }, Rid | null>;
  "plugin:tray|new": Command<{ id?: string; title?: string; tooltip?: string; temp_dir_path?: string; visible?: boolean; show_menu_on_left_click?: boolean; icon_as_template?: boolean; icon?: Rid; menu?: Rid }, { rid: Rid; id: string }>;
  "plugin:tray|remove_by_id": Command<{ id: string }, null>;
  "plugin:tray|set_icon": Command<{ rid: Rid; icon?: Rid | null }, null>;
  "plugin:tray|set_icon_as_template": Command<{ rid: Rid; as_template: boolean }, null>;
  "plugin:tray|set_icon_with_as_template": Command<{ rid: Rid; icon?: Rid | null; as_template: boolean }, null>;
  "plugin:tray|set_menu": Command<{ rid: Rid; menu?: Rid | null }, null>;
  "plugin:tray|set_show_menu_on_left_click": Command<{ rid: Rid; enabled: boolean }, null>;
  "plugin:tray|set_temp_dir_path": Command<{ rid: Rid; path: string }, null>;
  "plugin:tray|set_title": Command<{ rid: Rid; title: string }, null>;
  "plugin:tray|set_tooltip": Command<{ rid: Rid; tooltip: string }, null>;
  "plugin:tray|set_visible": Command<{ rid: Rid; visible: boolean }, null>;
  "plugin:webview|get_all_webviews": Command<NoArgs, { label: string; windowLabel: string }[]>;
  "plugin:webview|internal_toggle_devtools": Command<Labelled, null>;
  "plugin:webview|webview_position": Command<Labelled, PhysicalPosition>;
  "plugin:webview|webview_size": Command<Labelled, PhysicalSize>;
  "plugin:window|activity_name": Command<Labelled, null>;
  "plugin:window|available_monitors": Command<Labelled, Monitor[]>;
  "plugin:window|current_monitor": Command<Labelled, Monitor | null>;
  "plugin:window|cursor_position": Command<Labelled, PhysicalPosition>;
  "plugin:window|get_all_windows": Command<NoArgs, string[]>;
  "plugin:window|inner_position": Command<Labelled, PhysicalPosition>;
  "plugin:window|inner_size": Command<Labelled, PhysicalSize>;
  "plugin:window|internal_toggle_maximize": Command<Labelled, null>;
  "plugin:window|is_always_on_top": Command<Labelled, boolean>;
  "plugin:window|is_closable": Command<Labelled, boolean>;
  "plugin:window|is_decorated": Command<Labelled, boolean>;
  "plugin:window|is_enabled": Command<Labelled, boolean>;
  "plugin:window|is_focused": Command<Labelled, boolean>;
  "plugin:window|is_fullscreen": Command<Labelled, boolean>;
  "plugin:window|is_maximizable": Command<Labelled, boolean>;
  "plugin:window|is_maximized": Command<Labelled, boolean>;
  "plugin:window|is_minimizable": Command<Labelled, boolean>;
  "plugin:window|is_minimized": Command<Labelled, boolean>;
  "plugin:window|is_resizable": Command<Labelled, boolean>;
  "plugin:window|is_visible": Command<Labelled, boolean>;
  "plugin:window|monitor_from_point": Command<Labelled & { x: number; y: number }, Monitor | null>;
  "plugin:window|outer_position": Command<Labelled, PhysicalPosition>;
  "plugin:window|outer_size": Command<Labelled, PhysicalSize>;
  "plugin:window|primary_monitor": Command<Labelled, Monitor | null>;
  "plugin:window|scale_factor": Command<Labelled, number>;
  "plugin:window|scene_identifier": Command<Labelled, null>;
  "plugin:window|theme": Command<Labelled, Theme>;
  "plugin:window|title": Command<Labelled, string>;
}

export type CommandName = keyof Commands;
export type CommandArgs<C extends CommandName> = Commands[C]["args"];
export type CommandResultOf<C extends CommandName> = Commands[C]["result"];

/** Any JSON object: the arguments an untyped command may take. */
export type JsonObject = { [key: string]: JsonValue | undefined };

export function isShell(): boolean;

/** Why the shell did not do a command. */
export type ErrorCodeName = "not_allowed" | "unknown_command" | "bad_argument" | "failed";

export const ErrorCode: {
  /** Refused: this page may not invoke the command here (its grants, its window, its origin). */
  readonly NotAllowed: "not_allowed";
  /** No family, plug-in or shell command has that name (a later shell may have it). */
  readonly UnknownCommand: "unknown_command";
  /** The arguments are malformed, missing, of the wrong type, or cannot be sent as JSON. */
  readonly BadArgument: "bad_argument";
  /** The command ran and could not do what it was asked. */
  readonly Failed: "failed";
};

/** What every call rejects with: `message` (and String()) is the shell's text, `code` says why. */
export class ShellError extends Error {
  constructor(code: ErrorCodeName, message: string);
  readonly code: ErrorCodeName;
}

/** Whether `error` came from the shell, also when another frame's primitive made it. */
export function isShellError(error: unknown): error is { code: ErrorCodeName; message: string };

/**
 * Invokes a command of the map, with its arguments; resolves with its answer. Rejects with a
 * ShellError: the shell's error text and its code.
 */
export function invoke<C extends CommandName>(
  command: C,
  ...args: {} extends CommandArgs<C> ? [args?: CommandArgs<C>] : [args: CommandArgs<C>]
): Promise<CommandResultOf<C>>;

/**
 * The escape hatch: invokes a command this client does not know (one a later shell adds) by
 * its name. Nothing is checked but that the arguments are JSON; say what the answer is.
 * A shell without the command rejects with code "unknown_command".
 */
export function invokeUntyped<T extends JsonValue = JsonValue>(
  command: string,
  args?: JsonObject,
): Promise<T>;

/** An event name: any non-empty string ("" is a type error; the shell refuses it). */
export type EventName<E extends string> = E extends "" ? never : E;

export function listen<T = JsonValue, E extends string = string>(
  event: EventName<E>,
  handler: EventHandler<T>,
  options?: ListenOptions,
): Promise<UnlistenFn>;

export function once<T = JsonValue, E extends string = string>(
  event: EventName<E>,
  handler: EventHandler<T>,
  options?: ListenOptions,
): Promise<UnlistenFn>;

export function emit<E extends string>(event: EventName<E>, payload?: JsonValue): Promise<void>;
export function emitTo<E extends string>(
  target: string | EventTarget,
  event: EventName<E>,
  payload?: JsonValue,
): Promise<void>;

export class ShellWindow {
  /** null: the window the page runs in. */
  constructor(label?: string | null);
  readonly label: string | null;
  title(): Promise<string>;
  innerSize(): Promise<PhysicalSize>;
  outerSize(): Promise<PhysicalSize>;
  innerPosition(): Promise<PhysicalPosition>;
  outerPosition(): Promise<PhysicalPosition>;
  scaleFactor(): Promise<number>;
  theme(): Promise<Theme>;
  isFocused(): Promise<boolean>;
  isVisible(): Promise<boolean>;
  isMaximized(): Promise<boolean>;
  isMinimized(): Promise<boolean>;
  isFullscreen(): Promise<boolean>;
  isResizable(): Promise<boolean>;
  isDecorated(): Promise<boolean>;
  isAlwaysOnTop(): Promise<boolean>;
  isClosable(): Promise<boolean>;
  isEnabled(): Promise<boolean>;
  isMaximizable(): Promise<boolean>;
  isMinimizable(): Promise<boolean>;
  currentMonitor(): Promise<Monitor | null>;
  primaryMonitor(): Promise<Monitor | null>;
  availableMonitors(): Promise<Monitor[]>;
  /** The monitor holding a point in physical pixels, or null. */
  monitorFromPoint(x: number, y: number): Promise<Monitor | null>;
  cursorPosition(): Promise<PhysicalPosition>;
  toggleMaximize(): Promise<null>;
  listen<T = JsonValue, E extends string = string>(
    event: EventName<E>,
    handler: EventHandler<T>,
  ): Promise<UnlistenFn>;
  emitTo<E extends string>(event: EventName<E>, payload?: JsonValue): Promise<void>;
}

/**
 * The window the page runs in. It has no label here, so it cannot listen or emit to itself
 * (both reject at run time): use `getWindow("main")` or `listen(event, handler, {target})`.
 */
export type CurrentWindow = Omit<ShellWindow, "listen" | "emitTo"> & {
  readonly label: null;
  listen: never;
  emitTo: never;
};

export function getCurrentWindow(): CurrentWindow;
export function getAllWindows(): Promise<ShellWindow[]>;
export function getWindow(label: string): Promise<ShellWindow | null>;

export class ShellWebview {
  constructor(label?: string | null, windowLabel?: string | null);
  readonly label: string | null;
  readonly windowLabel: string | null;
  position(): Promise<PhysicalPosition>;
  size(): Promise<PhysicalSize>;
  toggleDevtools(): Promise<null>;
}

export function getCurrentWebview(): ShellWebview;
export function getAllWebviews(): Promise<ShellWebview[]>;

export const app: {
  getName(): Promise<string>;
  getVersion(): Promise<string>;
  getIdentifier(): Promise<string>;
  getBundleType(): Promise<string | null>;
  getPlatformVersion(): Promise<string>;
  supportsMultipleWindows(): Promise<boolean>;
};

export type BaseDirectoryName =
  | "Audio" | "Cache" | "Config" | "Data" | "LocalData" | "Desktop" | "Document" | "Download"
  | "Executable" | "Font" | "Home" | "Picture" | "Public" | "Runtime" | "Temp" | "Template"
  | "Video" | "Resource" | "AppConfig" | "AppData" | "AppLocalData" | "AppCache" | "AppLog";

export const BaseDirectory: { readonly [K in BaseDirectoryName]: K };

export const path: {
  basename(path: string, ext?: string): Promise<string>;
  dirname(path: string): Promise<string>;
  extname(path: string): Promise<string>;
  isAbsolute(path: string): Promise<boolean>;
  join(...paths: string[]): Promise<string>;
  normalize(path: string): Promise<string>;
  resolve(...paths: string[]): Promise<string>;
  resolveDirectory(directory: BaseDirectoryName, path?: string): Promise<string>;
  downloadDir(): Promise<string>;
  homeDir(): Promise<string>;
};
