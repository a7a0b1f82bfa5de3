// A hosted application's code against the packed client, as its developers would write it.
import {
  app, emit, ErrorCode, getCurrentWindow, getWindow, invoke, invokeUntyped, isShell, isShellError,
  listen, path, ShellError, type ShellEvent,
} from "@larkspindale/shell";

export async function start(): Promise<string | null> {
  if (!isShell()) return null;
  const unlisten = await listen<null>("quick:toggle", (event: ShellEvent<null>) => {
    const payload: null = event.payload;
    void payload;
  });
  const { width, height } = await getCurrentWindow().innerSize();
  const downloads: string = await path.downloadDir();
  await invoke("show_main");
  await unlisten();
  return `${await app.getName()} ${width}x${height} ${downloads}`;
}

// The command map: arguments and answers as the shell has them; an error's code to branch on;
// the escape hatch for a command a later shell adds.
export async function signIn(): Promise<number | null> {
  const version: string = await invoke("plugin:app|version");
  const title: string = await invoke("plugin:window|title", { label: "main" });
  await invoke("plugin:opener|open_url", { url: "https://doi.org/10.1000/1" });
  await getCurrentWindow().toggleMaximize();
  const main = await getWindow("main");
  if (main) await main.listen("report:saved", () => {});
  await emit("report:opened", { id: 7, tags: ["lung"] });
  try {
    const port = await invoke("plugin:oauth|start", { config: { response: "Done" } });
    await invoke("plugin:oauth|cancel", { port });
    return port + version.length + title.length;
  } catch (error) {
    if (isShellError(error) && error.code === ErrorCode.NotAllowed) return null;
    if (error instanceof ShellError && error.code === "unknown_command") return null;
    throw error;
  }
}

export async function later(): Promise<string> {
  return invokeUntyped<string>("plugin:app|a_later_command", { verbose: true });
}
