// The page side of the command bridge: window.__shell__ in every frame. It only carries
// messages; what a call may do is decided by the application from what the engine reports about
// the calling frame, never from anything in the message.
//
// `refused`: this document's calls are all refused (the web process knows it from the
// document's origin), so none is turned into text; `maxBytes`: the largest message there is.
// Neither decides anything: the web process refuses such calls whatever this script passes.
(function (post, refused, maxBytes) {
  "use strict";
  // Taken before any page script runs, so that a page's replacements cannot shape the message
  // (the built-in stringify escapes lone surrogates, so the text is always well-formed).
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const PromiseCtor = Promise;
  const ErrorCtor = Error;
  const defineProperty = Object.defineProperty;
  // Whether this document is still in a frame: a removed frame's document loses its window at
  // once, while the engine's frame lets go of it a little later.
  const apply = Reflect.apply;
  const ownDocument = document;
  const viewGetter = (Object.getOwnPropertyDescriptor(Document.prototype, "defaultView") || {}).get;
  function inFrame() {
    return typeof viewGetter !== "function" || apply(viewGetter, ownDocument, []) !== null;
  }
  // The size in bytes of a message too long to send, for its answer.
  const encoder = new TextEncoder();
  const encode = TextEncoder.prototype.encode;
  const byteLength = Object.getOwnPropertyDescriptor(
      Object.getPrototypeOf(Uint8Array.prototype), "byteLength").get;
  function utf8Bytes(text) {
    return apply(byteLength, apply(encode, encoder, [text]), []);
  }
  const handlers = new Map();
  let nextHandler = 1;

  // What a call rejects with: an Error whose message (and String()) is the shell's text, and
  // whose code says why ("not_allowed", "unknown_command", "bad_argument" or "failed").
  function shellError(code, text) {
    const error = new ErrorCtor(text);
    defineProperty(error, "name", { value: "ShellError" });
    defineProperty(error, "code", { value: code, enumerable: true });
    defineProperty(error, "toString", { value: function () { return text; } });
    return error;
  }

  function invoke(command, args) {
    return new PromiseCtor(function (resolve, reject) {
      function fail(code, text) {
        reject(shellError(code, text));
      }
      if (refused) {
        // Only the command's name is passed, as the message would carry it: stringify leaves
        // functions and symbols out.
        const named = typeof command === "function" || typeof command === "symbol"
            ? undefined : command;
        post(undefined, resolve, fail, inFrame(), named);
        return;
      }
      let message;
      try {
        message = stringify({ cmd: command, args: args === undefined ? {} : args });
      } catch (e) {
        fail("bad_argument", "invalid arguments: " + e);
        return;
      }
      if (typeof message !== "string") {
        fail("bad_argument", "invalid arguments: not serialisable");
        return;
      }
      // Every UTF-16 unit is at least one byte of UTF-8: longer than the bound is too large,
      // and is neither copied nor sent. Its exact size goes to the answer.
      if (message.length > maxBytes) {
        post(undefined, resolve, fail, inFrame(), command, utf8Bytes(message));
        return;
      }
      post(message, resolve, fail, inFrame(), command);
    });
  }

  function unlisten(event, eventId) {
    return invoke("plugin:event|unlisten", { event: event, eventId: eventId });
  }

  function listen(event, handler, target) {
    if (typeof handler !== "function") {
      return PromiseCtor.reject(shellError("bad_argument", "listen needs a handler function"));
    }
    const id = nextHandler++;
    handlers.set(id, handler);
    const wanted = target === undefined || target === null ? { kind: "Any" } : target;
    return invoke("plugin:event|listen", { event: event, target: wanted, handler: id }).then(
        function (eventId) {
          return function () {
            handlers.delete(id);
            return unlisten(event, eventId);
          };
        },
        function (error) {
          handlers.delete(id);
          throw error;
        });
  }

  const shell = Object.freeze({ invoke: invoke, listen: listen, unlisten: unlisten });
  Object.defineProperty(window, "__shell__", { value: shell, writable: true, configurable: true });

  return function dispatch(handlerId, event, eventId, payload) {
    const handler = handlers.get(handlerId);
    if (!handler) return;
    try {
      handler({ event: event, id: eventId, payload: parse(payload) });
    } catch (e) {
      console.error(e);
    }
  };
})
