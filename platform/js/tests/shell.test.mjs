// The client against a fake primitive that behaves like the shell's: invoke answers through a
// table of commands, listen keeps handlers and answers with an unlisten function, and the test
// delivers events the way the shell's dispatch does.
import assert from "node:assert/strict";
import { beforeEach, describe, test } from "node:test";

import * as shell from "../shell.js";

class FakePrimitive {
  constructor() {
    this.calls = [];
    this.subscriptions = new Map();  // event id -> {event, handler, target}
    this.nextId = 1;
    this.answers = new Map();
  }

  invoke(cmd, args) {
    // The real primitive sends JSON: what cannot survive it does not reach the shell.
    this.calls.push({ cmd, args: JSON.parse(JSON.stringify(args === undefined ? {} : args)) });
    const answer = this.answers.get(cmd);
    return Promise.resolve(typeof answer === "function" ? answer(args) : answer ?? null);
  }

  listen(event, handler, target) {
    return this.invoke("plugin:event|listen", { event, target, handler: 0 }).then(() => {
      const id = this.nextId++;
      this.subscriptions.set(id, { event, handler, target });
      return () => {
        this.subscriptions.delete(id);
        return this.invoke("plugin:event|unlisten", { event, eventId: id });
      };
    });
  }

  deliver(event, payload) {
    for (const [id, s] of [...this.subscriptions]) {
      if (s.event === event) s.handler({ event, id, payload });
    }
  }
}

let fake;
beforeEach(() => {
  fake = new FakePrimitive();
  globalThis.__shell__ = fake;
});

describe("invoke", () => {
  test("passes the name and arguments and resolves with the answer", async () => {
    fake.answers.set("plugin:app|name", "Example");
    assert.equal(await shell.invoke("plugin:app|name", { a: 1 }), "Example");
    assert.deepEqual(fake.calls, [{ cmd: "plugin:app|name", args: { a: 1 } }]);
  });

  test("sends an empty object when there are no arguments", async () => {
    await shell.invoke("show_main");
    assert.deepEqual(fake.calls[0].args, {});
  });

  test("rejects with the shell's error: its text, its code", async () => {
    const text = "plugin:window|close not allowed on window \"main\"";
    // As the primitive rejects: an Error with a code, possibly of another frame's realm.
    const cases = [
      [Object.assign(new Error(text), { code: "not_allowed" }), "not_allowed"],
      [{ code: "bad_argument", message: text }, "bad_argument"],
      [text, "failed"],  // a shell that sends text only
    ];
    for (const [rejection, code] of cases) {
      fake.answers.set("plugin:window|close", () => Promise.reject(rejection));
      await assert.rejects(shell.invoke("plugin:window|close"), (e) => {
        assert.ok(e instanceof shell.ShellError);
        assert.ok(shell.isShellError(e));
        assert.equal(e.code, code);
        assert.equal(e.message, text);
        assert.equal(String(e), text);
        return true;
      });
    }
    assert.deepEqual(Object.values(shell.ErrorCode).sort(),
                     ["bad_argument", "failed", "not_allowed", "unknown_command"]);
  });

  test("refuses what the shell would refuse anyway before sending it", async () => {
    for (const [cmd, args] of [[5, {}], ["", {}], ["x", 5], ["x", null], ["x", [1]]]) {
      await assert.rejects(shell.invoke(cmd, args), TypeError, `${cmd} ${args}`);
    }
    assert.equal(fake.calls.length, 0);
  });

  test("looks the primitive up at each call and says when it is missing", async () => {
    delete globalThis.__shell__;
    assert.equal(shell.isShell(), false);
    await assert.rejects(shell.invoke("plugin:app|name"), /window\.__shell__ is missing/);
    globalThis.__shell__ = fake;
    assert.equal(shell.isShell(), true);
    await shell.invoke("plugin:app|name");
    assert.equal(fake.calls.length, 1);
  });
});

describe("events", () => {
  test("listen subscribes for any target by default and unlistens once", async () => {
    const got = [];
    const unlisten = await shell.listen("quick:toggle", (e) => got.push(e.payload));
    assert.deepEqual(fake.calls[0].args.target, { kind: "Any" });
    fake.deliver("quick:toggle", 1);
    fake.deliver("other", 2);
    fake.deliver("quick:toggle", 3);
    assert.deepEqual(got, [1, 3]);
    await unlisten();
    await unlisten();
    assert.equal(fake.calls.filter((c) => c.cmd === "plugin:event|unlisten").length, 1);
    fake.deliver("quick:toggle", 4);
    assert.deepEqual(got, [1, 3]);
  });

  test("targets: a label is a window, objects pass as they are", async () => {
    const cases = [
      ["quick", { kind: "Window", label: "quick" }],
      [{ kind: "Webview", label: "main" }, { kind: "Webview", label: "main" }],
      [{ kind: "Any", label: "ignored" }, { kind: "Any" }],
    ];
    for (const [target, sent] of cases) {
      await shell.listen("e", () => {}, { target });
      assert.deepEqual(fake.calls.at(-1).args.target, sent);
    }
    for (const bad of [5, { kind: "Window" }, { label: "x" }]) {
      await assert.rejects(shell.listen("e", () => {}, { target: bad }), TypeError);
    }
    await assert.rejects(shell.listen("", () => {}), TypeError);
    await assert.rejects(shell.listen("e", "not a function"), TypeError);
  });

  test("once runs the handler for the first event only and ends the subscription", async () => {
    const got = [];
    await shell.once("oauth://url", (e) => got.push(e.payload));
    fake.deliver("oauth://url", "first");
    fake.deliver("oauth://url", "second");
    assert.deepEqual(got, ["first"]);
    await new Promise((r) => setImmediate(r));
    assert.equal(fake.subscriptions.size, 0);
  });

  test("once holds when the event arrives before the subscription's answer", async () => {
    const original = fake.listen.bind(fake);
    fake.listen = (event, handler, target) =>
      original(event, handler, target).then((unlisten) => {
        handler({ event, id: 99, payload: "early" });
        handler({ event, id: 99, payload: "late" });
        return unlisten;
      });
    const got = [];
    await shell.once("e", (e) => got.push(e.payload));
    assert.deepEqual(got, ["early"]);
    assert.equal(fake.subscriptions.size, 0);
  });

  test("emit and emitTo send the event, its payload and the target", async () => {
    await shell.emit("ping", { n: 1 });
    await shell.emit("bare");
    await shell.emitTo("quick", "quick:toggle");
    await shell.emitTo({ kind: "Webview", label: "main" }, "x", [1]);
    assert.deepEqual(fake.calls.map((c) => [c.cmd, c.args]), [
      ["plugin:event|emit", { event: "ping", payload: { n: 1 } }],
      ["plugin:event|emit", { event: "bare", payload: null }],
      ["plugin:event|emit_to", { target: { kind: "Window", label: "quick" }, event: "quick:toggle", payload: null }],
      ["plugin:event|emit_to", { target: { kind: "Webview", label: "main" }, event: "x", payload: [1] }],
    ]);
  });
});

describe("helpers", () => {
  test("the current window sends no label, a named one sends its label", async () => {
    fake.answers.set("plugin:window|inner_size", { width: 10, height: 20 });
    assert.deepEqual(await shell.getCurrentWindow().innerSize(), { width: 10, height: 20 });
    await new shell.ShellWindow("quick").isVisible();
    await new shell.ShellWindow("quick").monitorFromPoint(5, 6);
    await shell.getCurrentWindow().toggleMaximize();
    assert.deepEqual(fake.calls.map((c) => [c.cmd, c.args]), [
      ["plugin:window|inner_size", {}],
      ["plugin:window|is_visible", { label: "quick" }],
      ["plugin:window|monitor_from_point", { x: 5, y: 6, label: "quick" }],
      ["plugin:window|internal_toggle_maximize", {}],
    ]);
  });

  test("window lists become window objects", async () => {
    fake.answers.set("plugin:window|get_all_windows", ["main", "quick"]);
    fake.answers.set("plugin:webview|get_all_webviews", [{ label: "main", windowLabel: "main" }]);
    assert.deepEqual((await shell.getAllWindows()).map((w) => w.label), ["main", "quick"]);
    assert.equal((await shell.getWindow("quick")).label, "quick");
    assert.equal(await shell.getWindow("nope"), null);
    const [webview] = await shell.getAllWebviews();
    assert.equal(webview.windowLabel, "main");
    await webview.size();
    assert.deepEqual(fake.calls.at(-1), { cmd: "plugin:webview|webview_size", args: { label: "main" } });
  });

  test("a window listens to events sent to its own label", async () => {
    await new shell.ShellWindow("quick").listen("quick:toggle", () => {});
    assert.deepEqual(fake.calls[0].args.target, { kind: "Window", label: "quick" });
    await assert.rejects(shell.getCurrentWindow().listen("x", () => {}), TypeError);
  });

  test("app and path helpers name the family commands", async () => {
    await shell.app.getName();
    await shell.app.getPlatformVersion();
    await shell.path.join("a", "b");
    await shell.path.basename("/a/b.txt", ".txt");
    await shell.path.basename("/a/b.txt");
    await shell.path.resolveDirectory(shell.BaseDirectory.Download, "r.pdf");
    assert.deepEqual(fake.calls.map((c) => [c.cmd, c.args]), [
      ["plugin:app|name", {}],
      ["plugin:app|platform_version", {}],
      ["plugin:path|join", { paths: ["a", "b"] }],
      ["plugin:path|basename", { path: "/a/b.txt", ext: ".txt" }],
      ["plugin:path|basename", { path: "/a/b.txt" }],
      ["plugin:path|resolve_directory", { directory: "Download", path: "r.pdf" }],
    ]);
  });
});
