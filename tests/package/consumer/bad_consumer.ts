// Must not type-check: a window size is not a string.
import { getCurrentWindow } from "@larkspindale/shell";

export async function wrong(): Promise<string> {
  const size = await getCurrentWindow().innerSize();
  return size;
}
