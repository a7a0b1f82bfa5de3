// Type declarations for testing.js, a fake of the shell's primitive for an application's tests.

import type {
  CommandArgs, CommandName, CommandResultOf, EventHandler, EventTarget, JsonValue, ShellPrimitive,
} from "./shell.js";

/** Where a call came from, as a handler sees it. */
export interface CallContext {
  command: string;
  /** The label of the window the page runs in (the fake's `window` option). */
  window: string;
}

/** Answers one command of the map: its arguments in, its answer (or a promise of it) out. */
export type CommandHandler<C extends CommandName> = (
  args: CommandArgs<C>,
  call: CallContext,
) => CommandResultOf<C> | Promise<CommandResultOf<C>>;

/** Handlers by command name; a name that is not in the map is a type error. */
export type CommandHandlers = { [C in CommandName]?: CommandHandler<C> };

export type UntypedHandler = (
  args: { [key: string]: JsonValue },
  call: CallContext,
) => JsonValue | Promise<JsonValue>;

export interface FakeShellOptions {
  handlers?: CommandHandlers;
  /** The label of the window the page runs in; default "main". Elsewhere ("quick") every
   *  component command is refused with "not_allowed", as the shell's grants do. */
  window?: string;
  /** Makes the page remote content at this address: every command is refused. */
  remote?: string | null;
}

/** A call as it reached the shell: its arguments after the trip through JSON. */
export interface RecordedCall {
  command: string;
  args: { [key: string]: JsonValue };
}

/**
 * A fake `window.__shell__`. A command without a handler is unknown to it ("unknown_command");
 * a handler that throws a ShellError rejects the call with that code and text, any other throw
 * is "failed". The event family is its own: the page's listen, unlisten, emit and emitTo work
 * as in the shell.
 */
export class FakeShell implements ShellPrimitive {
  constructor(options?: FakeShellOptions);
  /** Every call that reached the shell, event subscriptions included, in order. */
  readonly calls: RecordedCall[];
  /** The arguments of every call of one command, in order. */
  callsOf<C extends CommandName>(command: C): CommandArgs<C>[];
  handle<C extends CommandName>(command: C, handler: CommandHandler<C>): this;
  /** For a command the map does not have (one a later shell adds). */
  handleUntyped(command: string, handler: UntypedHandler): this;
  /**
   * Sends an event as the shell does, to every subscription of the name or, with a target, to
   * those for its label and for any target. Returns how many handlers ran; throws the first
   * error a handler threw, after running the others.
   */
  emit(event: string, payload?: JsonValue, target?: string | EventTarget): number;
  /** How many subscriptions the page holds for the event. */
  listenerCount(event: string): number;
  /** Makes this `window.__shell__` (on globalThis). */
  install(): this;
  /** Puts back what was there before install. */
  uninstall(): void;

  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: EventHandler<any>, target?: EventTarget): Promise<() => Promise<unknown>>;
  unlisten(event: string, eventId: number): Promise<unknown>;
}

/** A new FakeShell, installed as `window.__shell__`. */
export function installFakeShell(options?: FakeShellOptions): FakeShell;
