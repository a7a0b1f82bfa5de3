// Mistakes a hosted application's developer makes, one a statement: each line after a
// "// mistake:" comment must get an error from tsc --strict, and no other line may.
import {
  emit, getCurrentWindow, invoke, invokeUntyped, listen, ShellError,
} from "@larkspindale/shell";
import { FakeShell } from "@larkspindale/shell/testing";

export async function mistakes(): Promise<void> {
  // mistake: an unknown command name
  await invoke("show_mian");
  // mistake: a misspelled argument
  await invoke("plugin:window|title", { lable: "main" });
  // mistake: a wrong result type
  const n: number = await invoke("plugin:app|version");
  // mistake: a required argument left out
  await invoke("plugin:path|join");
  // mistake: an argument of the wrong type
  await invoke("plugin:window|monitor_from_point", { x: "1", y: 2 });
  // mistake: arguments to a command that takes none
  await invoke("show_main", { now: true });
  // mistake: non-JSON arguments (a function)
  await invoke("plugin:event|emit", { event: "saved", payload: () => 1 });
  // mistake: non-JSON arguments (a BigInt, through the escape hatch)
  await invokeUntyped("plugin:app|later", { n: 1n });
  // mistake: a non-JSON event payload (a Date)
  await emit("saved", new Date());
  // mistake: an empty event name
  await listen("", () => {});
  // mistake: listening on the current window, which has no label (rejects at run time)
  await getCurrentWindow().listen("saved", () => {});
  // mistake: a window size taken for a text
  const size: string = await getCurrentWindow().innerSize();
  // mistake: an error code that does not exist
  const refused = (e: ShellError) => e.code === "forbidden";
  void n, size, refused;
}

// Mistakes in an application's tests against the fake shell.

export function fakeMistakes(fake: FakeShell): void {
  new FakeShell({
    handlers: {
      // mistake: a handler for an unknown command
      "show_mian": () => null,
    },
  });
  // mistake: a handler answering with the wrong type
  fake.handle("plugin:app|version", () => 3);
  // mistake: a handler reading an argument the command does not have
  fake.handle("plugin:window|title", (args) => args.lable ?? "");
  // mistake: a non-JSON event payload from a test
  fake.emit("quick:toggle", () => 1);
}
