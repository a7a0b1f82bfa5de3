// A stand-in for the shell's primitive, so that an application can unit-test its shell calls
// outside the shell (under node's test runner, or a DOM emulation): commands are answered by the
// handlers a test gives, every call is recorded, events reach the page's listeners, and refusals
// carry the codes and texts the shell uses.

import { ErrorCode, ShellError } from "./shell.js";

const COMPONENT_PREFIX = "plugin:";

// What the shell accepts as an event name.
const EVENT_NAME = /^[A-Za-z0-9\-/:_]+$/;
const TARGET_KINDS = ["Any", "Window", "Webview", "WebviewWindow"];

// Whatever the page sends or receives crosses the bridge as JSON.
function throughJson(value) {
  return JSON.parse(JSON.stringify(value === undefined ? null : value));
}

function checkEventName(name) {
  if (typeof name !== "string" || name === "") {
    throw new ShellError(ErrorCode.BadArgument, "event name is empty");
  }
  if (!EVENT_NAME.test(name)) {
    throw new ShellError(ErrorCode.BadArgument,
      `event name "${name}" may hold only letters, digits and "-", "/", ":", "_"`);
  }
}

// An event target as the shell reads it from a message: a label, or {kind, label}.
function readTarget(json) {
  if (json === undefined || json === null) return { kind: "Any" };
  if (typeof json === "string") return { kind: "Window", label: json };
  if (typeof json !== "object" || Array.isArray(json)) {
    throw new ShellError(ErrorCode.BadArgument, "event target is not an object or a label");
  }
  if (typeof json.kind !== "string") {
    throw new ShellError(ErrorCode.BadArgument, "event target has no \"kind\"");
  }
  if (!TARGET_KINDS.includes(json.kind)) {
    throw new ShellError(ErrorCode.BadArgument, `event target kind "${json.kind}" is unknown`);
  }
  if (json.kind === "Any") return { kind: "Any" };
  if (typeof json.label !== "string") {
    throw new ShellError(ErrorCode.BadArgument, `event target of kind "${json.kind}" has no label`);
  }
  return { kind: json.kind, label: json.label };
}

function asShellError(error) {
  if (error instanceof ShellError) return error;
  return new ShellError(ErrorCode.Failed, error instanceof Error ? error.message : String(error));
}

/** A fake `window.__shell__`: answers from handlers, records calls, delivers events. */
export class FakeShell {
  #handlers = new Map();
  #subscriptions = new Map();  // event id -> {event, target, handler}
  #nextEventId = 1;
  #window;
  #remote;
  #previous = undefined;
  #installed = false;

  constructor(options = {}) {
    const { handlers = {}, window = "main", remote = null } = options;
    if (typeof window !== "string" || window === "") {
      throw new TypeError("the fake shell's window needs a label");
    }
    this.#window = window;
    this.#remote = remote;
    /** Every call that reached the shell, in order: {command, args} (args as JSON). */
    this.calls = [];
    for (const [command, handler] of Object.entries(handlers)) this.handle(command, handler);
    this.invoke = this.invoke.bind(this);
    this.listen = this.listen.bind(this);
    this.unlisten = this.unlisten.bind(this);
  }

  /** Answers `command` with `handler(args, {command, window})`; replaces an earlier handler. */
  handle(command, handler) {
    if (typeof command !== "string" || command === "") {
      throw new TypeError("handle needs a command name");
    }
    if (typeof handler !== "function") throw new TypeError(`handler of ${command} is no function`);
    if (this.#eventCommand(command)) {
      throw new TypeError(`${command} is the fake shell's own: use listen and emit`);
    }
    this.#handlers.set(command, handler);
    return this;
  }

  /** The same as handle, for a command the client's types do not know. */
  handleUntyped(command, handler) {
    return this.handle(command, handler);
  }

  /** The arguments of every call of `command`, in order. */
  callsOf(command) {
    return this.calls.filter((call) => call.command === command).map((call) => call.args);
  }

  /**
   * Sends an event as the shell does: without a target to every subscription of the name, with a
   * label (or {kind, label}) to the subscriptions for that label and those for any target.
   * Handlers run at once; the number that ran is returned. If one throws, the others still run
   * and the first error is thrown afterwards.
   */
  emit(event, payload = null, target = undefined) {
    checkEventName(event);
    const errors = this.#deliver(event, payload, readTarget(target));
    if (errors.length > 0) throw errors[0];
    return this.#matching(event, readTarget(target)).length;
  }

  /** How many subscriptions the page holds for `event`. */
  listenerCount(event) {
    return [...this.#subscriptions.values()].filter((s) => s.event === event).length;
  }

  /** Makes this the page's `window.__shell__` (on globalThis) until uninstall. */
  install() {
    if (!this.#installed) {
      this.#previous = Object.getOwnPropertyDescriptor(globalThis, "__shell__");
      this.#installed = true;
    }
    Object.defineProperty(globalThis, "__shell__", { value: this, writable: true,
                                                     configurable: true });
    return this;
  }

  /** Puts back what `window.__shell__` was before install (nothing, outside the shell). */
  uninstall() {
    if (!this.#installed) return;
    if (this.#previous) Object.defineProperty(globalThis, "__shell__", this.#previous);
    else delete globalThis.__shell__;
    this.#installed = false;
    this.#previous = undefined;
  }

  // The primitive's three functions, as the shell's page script has them.

  invoke(command, args) {
    return new Promise((resolve, reject) => {
      let sent;
      try {
        sent = throughJson({ cmd: command, args: args === undefined ? {} : args });
      } catch (error) {
        reject(new ShellError(ErrorCode.BadArgument, `invalid arguments: ${error}`));
        return;
      }
      if (typeof sent.cmd !== "string" || sent.args === null || typeof sent.args !== "object" ||
          Array.isArray(sent.args)) {
        reject(new ShellError(ErrorCode.BadArgument, "invalid message: no command or arguments"));
        return;
      }
      this.calls.push({ command: sent.cmd, args: sent.args });
      Promise.resolve()
        .then(() => this.#run(sent.cmd, sent.args))
        .then((answer) => resolve(throughJson(answer)), (error) => reject(asShellError(error)));
    });
  }

  listen(event, handler, target) {
    if (typeof handler !== "function") {
      return Promise.reject(new ShellError(ErrorCode.BadArgument, "listen needs a handler function"));
    }
    const wanted = target === undefined || target === null ? { kind: "Any" } : target;
    return this.invoke("plugin:event|listen", { event, target: wanted, handler: 0 }).then((id) => {
      this.#subscriptions.get(id).handler = handler;
      return () => this.unlisten(event, id);
    });
  }

  unlisten(event, eventId) {
    return this.invoke("plugin:event|unlisten", { event, eventId });
  }

  #refusal(command) {
    if (this.#remote !== null) {
      const where = this.#remote === "" ? "no address" : JSON.stringify(this.#remote);
      return new ShellError(ErrorCode.NotAllowed,
        `${command} not allowed for remote content (${where})`);
    }
    // The shell grants component commands to the main window's pages only.
    if (command.startsWith(COMPONENT_PREFIX) && this.#window !== "main") {
      return new ShellError(ErrorCode.NotAllowed,
        `${command} not allowed on window ${JSON.stringify(this.#window)}`);
    }
    return null;
  }

  #run(command, args) {
    const refused = this.#refusal(command);
    if (refused) throw refused;
    const events = this.#eventCommand(command);
    if (events) return events(args);
    const handler = this.#handlers.get(command);
    if (handler) return handler(args, { command, window: this.#window });
    // A command the test gave no handler for is one this shell does not have.
    throw command.startsWith(COMPONENT_PREFIX)
      ? new ShellError(ErrorCode.UnknownCommand, `${command} is not a known command`)
      : new ShellError(ErrorCode.UnknownCommand, `Command ${command} not found`);
  }

  // The event family, which the fake runs itself.
  #eventCommand(command) {
    switch (command) {
      case "plugin:event|listen":
        return (args) => {
          checkEventName(args.event);
          const target = readTarget(args.target);
          const id = this.#nextEventId++;
          this.#subscriptions.set(id, { event: args.event, target, handler: null });
          return id;
        };
      case "plugin:event|unlisten":
        return (args) => {
          if (!Number.isInteger(args.eventId)) {
            throw new ShellError(ErrorCode.BadArgument, "argument \"eventId\" is not an id");
          }
          this.#subscriptions.delete(args.eventId);
          return null;
        };
      case "plugin:event|emit":
        return (args) => this.#fromPage(args.event, args.payload, { kind: "Any" });
      case "plugin:event|emit_to":
        return (args) => this.#fromPage(args.event, args.payload, readTarget(args.target));
      default:
        return null;
    }
  }

  #fromPage(event, payload, target) {
    checkEventName(event);
    // As in the shell, a listener's failure is the page's own and does not fail the emit.
    for (const error of this.#deliver(event, payload, target)) console.error(error);
    return null;
  }

  #matching(event, target) {
    return [...this.#subscriptions].filter(([, s]) => s.event === event && s.handler &&
      (target.kind === "Any" || s.target.kind === "Any" || s.target.label === target.label));
  }

  #deliver(event, payload, target) {
    const json = JSON.stringify(payload === undefined ? null : payload);
    const errors = [];
    for (const [id, s] of this.#matching(event, target)) {
      try {
        s.handler({ event, id, payload: JSON.parse(json) });
      } catch (error) {
        errors.push(error);
      }
    }
    return errors;
  }
}

/** A FakeShell made the page's `window.__shell__`; call its uninstall() when the test is done. */
export function installFakeShell(options = {}) {
  return new FakeShell(options).install();
}
