// The fake shell, used as an application's tests use it: through the client, installed as
// window.__shell__, with handlers for the commands under test.
import assert from "node:assert/strict";
import { afterEach, describe, test } from "node:test";

import * as shell from "../shell.js";
import { FakeShell, installFakeShell } from "../testing.js";

let fake = null;
afterEach(() => {
  fake?.uninstall();
  fake = null;
});

async function rejection(promise) {
  try {
    await promise;
  } catch (error) {
    return error;
  }
  assert.fail("the call resolved");
}

describe("commands", () => {
  test("answers from handlers and records each call as JSON", async () => {
    fake = installFakeShell({
      handlers: {
        "plugin:app|version": () => "1.2.3",
        "plugin:path|join": ({ paths }) => paths.join("/"),
      },
    });
    fake.handle("plugin:window|inner_size", async () => ({ width: 800, height: 600 }));
    assert.equal(await shell.app.getVersion(), "1.2.3");
    assert.equal(await shell.path.join("a", "b"), "a/b");
    assert.deepEqual(await shell.getCurrentWindow().innerSize(), { width: 800, height: 600 });
    await shell.invoke("plugin:event|emit", { event: "x", payload: { at: new Date(0) } });
    assert.deepEqual(fake.calls, [
      { command: "plugin:app|version", args: {} },
      { command: "plugin:path|join", args: { paths: ["a", "b"] } },
      { command: "plugin:window|inner_size", args: {} },
      { command: "plugin:event|emit", args: { event: "x", payload: { at: "1970-01-01T00:00:00.000Z" } } },
    ]);
    assert.deepEqual(fake.callsOf("plugin:path|join"), [{ paths: ["a", "b"] }]);
  });

  test("a handler sees its arguments after JSON and the window; its answer goes through JSON", async () => {
    const seen = [];
    fake = installFakeShell({ window: "quick" });
    fake.handle("show_main", (args, call) => {
      seen.push([args, call]);
      return { when: new Date(0), gone: undefined };
    });
    assert.deepEqual(await shell.invoke("show_main"), { when: "1970-01-01T00:00:00.000Z" });
    assert.deepEqual(seen, [[{}, { command: "show_main", window: "quick" }]]);
  });

  test("rejects as the shell does: its codes and texts", async () => {
    const cases = [
      // [options, command, args, code, message]
      [{}, "show_main", {}, "unknown_command", "Command show_main not found"],
      [{}, "plugin:window|title", {}, "unknown_command", "plugin:window|title is not a known command"],
      [{}, "plugin:event|emit", { n: 1n }, "bad_argument", "invalid arguments: TypeError: Do not know how to serialize a BigInt"],
      [{}, "plugin:event|emit", { event: "" }, "bad_argument", "event name is empty"],
      [{}, "plugin:event|emit", { event: "a b" }, "bad_argument", "event name \"a b\" may hold only letters, digits and \"-\", \"/\", \":\", \"_\""],
      [{}, "plugin:event|emit_to", { event: "e", target: { kind: "Frame" } }, "bad_argument", "event target kind \"Frame\" is unknown"],
      [{ window: "quick" }, "plugin:window|title", {}, "not_allowed", "plugin:window|title not allowed on window \"quick\""],
      [{ window: "quick" }, "plugin:event|listen", { event: "quick:toggle", handler: 1 }, "not_allowed", "plugin:event|listen not allowed on window \"quick\""],
      [{ remote: "https://evil.example/" }, "show_main", {}, "not_allowed", "show_main not allowed for remote content (\"https://evil.example/\")"],
      [{ remote: "" }, "plugin:app|name", {}, "not_allowed", "plugin:app|name not allowed for remote content (no address)"],
    ];
    for (const [options, command, args, code, message] of cases) {
      fake = installFakeShell(options);
      // Refusals come before handlers, as the grants come before the command.
      if (code !== "unknown_command" && !command.startsWith("plugin:event|")) {
        fake.handleUntyped(command, () => "answered");
      }
      const error = await rejection(shell.invokeUntyped(command, args));
      assert.ok(error instanceof shell.ShellError, `${command}: ${error}`);
      assert.deepEqual([error.code, error.message, String(error)], [code, message, message],
                       `${JSON.stringify(options)} ${command}`);
      fake.uninstall();
    }
  });

  test("a handler's throw is the call's rejection", async () => {
    fake = installFakeShell();
    fake.handle("plugin:oauth|cancel", () => {
      throw new shell.ShellError(shell.ErrorCode.Failed, "Connection refused (os error 111)");
    });
    fake.handle("plugin:opener|open_url", async () => { throw new Error("boom"); });
    fake.handle("plugin:app|name", () => { throw "bare text"; });
    const cases = [
      ["plugin:oauth|cancel", { port: 1 }, "failed", "Connection refused (os error 111)"],
      ["plugin:opener|open_url", { url: "x" }, "failed", "boom"],
      ["plugin:app|name", {}, "failed", "bare text"],
    ];
    for (const [command, args, code, message] of cases) {
      const error = await rejection(shell.invoke(command, args));
      assert.ok(shell.isShellError(error));
      assert.deepEqual([error.code, error.message], [code, message]);
    }
  });

  test("the event family is the fake's own", () => {
    fake = new FakeShell();
    assert.throws(() => fake.handle("plugin:event|listen", () => 1), TypeError);
    assert.throws(() => new FakeShell({ window: "" }), TypeError);
  });
});

describe("events", () => {
  test("delivers to the page's listeners by name and target, as JSON", async () => {
    fake = installFakeShell();
    const got = [];
    const unAny = await shell.listen("quick:toggle", (e) => got.push(["any", e.payload]));
    await shell.listen("quick:toggle", (e) => got.push(["quick", e.payload]), { target: "quick" });
    await shell.listen("quick:toggle", (e) => got.push(["main", e.payload]), { target: "main" });
    assert.equal(fake.listenerCount("quick:toggle"), 3);
    const cases = [
      // [target, payload, who hears it]
      [undefined, 1, ["any", "quick", "main"]],
      ["quick", null, ["any", "quick"]],
      [{ kind: "Webview", label: "main" }, { d: new Date(0) }, ["any", "main"]],
      [{ kind: "Any" }, [2], ["any", "quick", "main"]],
    ];
    for (const [target, payload, who] of cases) {
      got.length = 0;
      assert.equal(fake.emit("quick:toggle", payload, target), who.length);
      assert.deepEqual(got, who.map((w) => [w, JSON.parse(JSON.stringify(payload))]));
    }
    await unAny();
    assert.equal(fake.listenerCount("quick:toggle"), 2);
    assert.equal(fake.emit("other"), 0);
    assert.deepEqual(fake.callsOf("plugin:event|unlisten").length, 1);
  });

  test("once, and the page's own emit and emitTo reach its listeners", async () => {
    fake = installFakeShell();
    const got = [];
    await shell.once("oauth://url", (e) => got.push(e.payload));
    await shell.listen("report:saved", (e) => got.push(e.payload), { target: "main" });
    fake.emit("oauth://url", "http://127.0.0.1:4000/cb?code=1");
    fake.emit("oauth://url", "http://127.0.0.1:4000/cb?code=2");
    await shell.emit("report:saved", 1);
    await shell.emitTo("quick", "report:saved", 2);
    await shell.emitTo("main", "report:saved", 3);
    assert.deepEqual(got, ["http://127.0.0.1:4000/cb?code=1", 1, 3]);
    await new Promise((resolve) => setImmediate(resolve));
    assert.equal(fake.listenerCount("oauth://url"), 0);
  });

  test("a listener that throws does not stop the others", async () => {
    fake = installFakeShell();
    const got = [];
    await shell.listen("e", () => { throw new Error("listener fault"); });
    await shell.listen("e", (e) => got.push(e.payload));
    assert.throws(() => fake.emit("e", 1), /listener fault/);
    assert.deepEqual(got, [1]);
    assert.throws(() => fake.emit(""), (e) => e.code === "bad_argument");
  });

  test("the quick window cannot subscribe, as in the shell", async () => {
    fake = installFakeShell({ window: "quick" });
    fake.handle("hide_quick", () => null);
    const error = await rejection(shell.listen("quick:toggle", () => {}));
    assert.equal(error.code, shell.ErrorCode.NotAllowed);
    assert.equal(fake.emit("quick:toggle", null, "quick"), 0);
    assert.equal(await shell.invoke("hide_quick"), null);
  });
});

describe("install", () => {
  test("puts back what was there before", async () => {
    const before = { invoke: async () => "before" };
    globalThis.__shell__ = before;
    try {
      const f = installFakeShell({ handlers: { "plugin:app|name": () => "fake" } });
      f.install();  // twice: still one earlier value to put back
      assert.equal(await shell.app.getName(), "fake");
      f.uninstall();
      assert.equal(globalThis.__shell__, before);
    } finally {
      delete globalThis.__shell__;
    }
    const f = installFakeShell();
    assert.equal(shell.isShell(), true);
    f.uninstall();
    assert.equal(shell.isShell(), false);
    assert.equal("__shell__" in globalThis, false);
  });
});
