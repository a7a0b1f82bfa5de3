// A hosted application's code against the packed client, as its developers would write it.
import { app, getCurrentWindow, invoke, isShell, listen, path, type ShellEvent } from "@larkspindale/shell";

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
