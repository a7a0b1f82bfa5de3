"use strict";
// The quick dictation bar. Its window holds no grant to subscribe to events, so it only calls
// the shell's own two commands.

const NOT_IN_SHELL = "not running in the shell";
const status = document.getElementById("status");

function shell() {
  const s = window.__shell__;
  return s && typeof s.invoke === "function" ? s : null;
}

async function call(command) {
  const s = shell();
  if (!s) {
    status.textContent = NOT_IN_SHELL;
    return;
  }
  try {
    await s.invoke(command, {});
  } catch (error) {
    status.textContent = `${command}: ${error instanceof Error ? error.message : String(error)}`;
  }
}

document.getElementById("done").addEventListener("click", () => call("hide_quick"));
document.getElementById("open").addEventListener("click", () => call("show_main"));
if (!shell()) status.textContent = NOT_IN_SHELL;
