// A hosted application's unit test of its shell calls, against the packed client's fake shell:
// type-checked with the consumer, then run under node's test runner.
import assert from "node:assert/strict";
import { test } from "node:test";

import { ErrorCode, getCurrentWindow, invoke, isShellError, listen } from "@larkspindale/shell";
import { installFakeShell } from "@larkspindale/shell/testing";

// The application code under test: sign in through the system browser.
async function signIn(openUrl: (port: number) => string): Promise<string> {
  const port = await invoke("plugin:oauth|start", { config: { response: "Done" } });
  return new Promise<string>((resolve, reject) => {
    listen<string>("oauth://url", ({ payload }) => resolve(payload)).then(
      () => invoke("plugin:opener|open_url", { url: openUrl(port) }), reject).catch(reject);
  });
}

test("sign-in opens the provider and resolves with the address it sends back", async () => {
  const fake = installFakeShell({
    handlers: {
      "plugin:oauth|start": ({ config }) => (config?.response === "Done" ? 4711 : 0),
      "plugin:opener|open_url": () => null,
    },
  });
  try {
    const done = signIn((port) => `https://auth.tessamo.ai/login?port=${port}`);
    while (fake.listenerCount("oauth://url") === 0) await new Promise((r) => setImmediate(r));
    fake.emit("oauth://url", "http://127.0.0.1:4711/cb?code=x");
    assert.equal(await done, "http://127.0.0.1:4711/cb?code=x");
    assert.deepEqual(fake.callsOf("plugin:opener|open_url"),
                     [{ url: "https://auth.tessamo.ai/login?port=4711" }]);
  } finally {
    fake.uninstall();
  }
});

test("the quick window is refused the window family", async () => {
  const fake = installFakeShell({ window: "quick" });
  fake.handle("plugin:window|title", () => "never");
  try {
    await getCurrentWindow().title();
    assert.fail("resolved");
  } catch (error) {
    assert.ok(isShellError(error));
    assert.equal(error.code, ErrorCode.NotAllowed);
  } finally {
    fake.uninstall();
  }
});
