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

/** Rejects with a ShellError: the shell's error text and its code. */
export function invoke<T = JsonValue>(command: string, args?: Record<string, unknown>): Promise<T>;

export function listen<T = JsonValue>(
  event: string,
  handler: EventHandler<T>,
  options?: ListenOptions,
): Promise<UnlistenFn>;

export function once<T = JsonValue>(
  event: string,
  handler: EventHandler<T>,
  options?: ListenOptions,
): Promise<UnlistenFn>;

export function emit(event: string, payload?: unknown): Promise<void>;
export function emitTo(target: string | EventTarget, event: string, payload?: unknown): Promise<void>;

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
  listen<T = JsonValue>(event: string, handler: EventHandler<T>): Promise<UnlistenFn>;
  emitTo(event: string, payload?: unknown): Promise<void>;
}

export function getCurrentWindow(): ShellWindow;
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
