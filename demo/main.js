"use strict";
// The demo's main page: shows what the desktop shell offers through window.__shell__, and
// stays usable in a plain browser, where that primitive does not exist.

const EVENTS = ["quick:toggle", "oauth://url", "oauth://invalid-url"];

const COMMANDS = [
  ["show_main", {}],
  ["hide_quick", {}],
  ["plugin:app|version", {}],
  ["plugin:app|name", {}],
  ["plugin:window|title", { label: "main" }],
  ["plugin:window|inner_size", { label: "main" }],
  ["plugin:window|primary_monitor", { label: "main" }],
  ["plugin:path|resolve_directory", { directory: "Download" }],
];

const NOT_IN_SHELL = "not running in the shell";
const AUTHORIZE = "https://auth.tessamo.ai/authorize";
const DOI = "https://doi.org/10.1000/182";

function shell() {
  const s = window.__shell__;
  return s && typeof s.invoke === "function" ? s : null;
}

function text(value) {
  if (value === undefined) return "undefined";
  if (typeof value === "string") return JSON.stringify(value);
  try {
    return JSON.stringify(value);
  } catch {
    return String(value);
  }
}

function errorText(error) {
  if (error instanceof Error) return error.message;
  return typeof error === "string" ? error : text(error);
}

const logList = document.getElementById("log");

function log(kind, title, detail) {
  const item = document.createElement("li");
  item.className = `entry entry-${kind}`;
  const time = document.createElement("time");
  time.textContent = new Date().toLocaleTimeString([], { hour12: false });
  const tag = document.createElement("span");
  tag.className = "tag";
  tag.textContent = kind;
  const what = document.createElement("span");
  what.className = "what";
  what.textContent = title;
  item.append(time, tag, what);
  if (detail !== undefined) {
    const body = document.createElement("code");
    body.className = "detail";
    body.textContent = detail;
    item.append(body);
  }
  const atEnd = logList.scrollTop + logList.clientHeight >= logList.scrollHeight - 4;
  logList.append(item);
  if (atEnd) logList.scrollTop = logList.scrollHeight;
}

// invoke that never throws synchronously and fails plainly outside the shell.
function invoke(command, args) {
  const s = shell();
  if (!s) return Promise.reject(new Error(NOT_IN_SHELL));
  return Promise.resolve().then(() => s.invoke(command, args));
}

async function run(command, args) {
  try {
    const answer = await invoke(command, args);
    log("answer", command, text(answer));
    return { ok: true, answer };
  } catch (error) {
    log("error", command, errorText(error));
    return { ok: false };
  }
}

function buildCommands() {
  const box = document.getElementById("commands");
  for (const [command, args] of COMMANDS) {
    const button = document.createElement("button");
    button.type = "button";
    button.className = "command";
    button.textContent = command;
    const input = document.createElement("input");
    input.type = "text";
    input.spellcheck = false;
    input.value = JSON.stringify(args);
    input.setAttribute("aria-label", `arguments for ${command}`);
    button.addEventListener("click", () => {
      let parsed;
      try {
        parsed = JSON.parse(input.value || "{}");
      } catch (error) {
        log("error", command, `arguments are not JSON: ${errorText(error)}`);
        return;
      }
      run(command, parsed);
    });
    box.append(button, input);
  }
}

function downloadReport() {
  const name = "Tessamo report.pdf";
  const lines = [
    "%PDF-1.4",
    "% Tessamo demo report",
    `% created ${new Date().toISOString()}`,
    "Specimen: right upper lobe, wedge resection",
    "Diagnosis: demo text only, not a clinical report",
    "%%EOF",
    "",
  ];
  const blob = new Blob([lines.join("\n")], { type: "application/pdf" });
  const url = URL.createObjectURL(blob);
  const a = document.createElement("a");
  a.href = url;
  a.download = name;
  document.body.append(a);
  a.click();
  a.remove();
  // The engine reads the blob after the click returns; keep it alive for a while.
  setTimeout(() => URL.revokeObjectURL(url), 60000);
  log("info", "download", `${name} (${blob.size} bytes) from ${url}`);
}

async function signIn() {
  const portLabel = document.getElementById("oauth-port");
  let port;
  try {
    port = await invoke("plugin:oauth|start", {});
  } catch (error) {
    portLabel.textContent = errorText(error);
    log("error", "plugin:oauth|start", errorText(error));
    return;
  }
  portLabel.textContent = `listening on port ${port}`;
  log("answer", "plugin:oauth|start", text(port));
  const url = `${AUTHORIZE}?redirect_uri=http://127.0.0.1:${port}/`;
  await run("plugin:opener|open_url", { url });
}

function subscribe(s) {
  for (const event of EVENTS) {
    const onEvent = (message) => log("event", event, text(message));
    Promise.resolve()
      .then(() => s.listen(event, onEvent))
      .then(
        () => log("info", `listening for ${event}`),
        (error) => log("error", `listen ${event}`, errorText(error)),
      );
  }
}

function start() {
  buildCommands();
  document.getElementById("download").addEventListener("click", downloadReport);
  document.getElementById("sign-in").addEventListener("click", signIn);
  document.getElementById("clear-log").addEventListener("click", () => logList.replaceChildren());
  document.getElementById("doi-link").addEventListener("click", () => log("info", "link", DOI));

  const status = document.getElementById("shell-status");
  const s = shell();
  if (s) {
    status.textContent = "running in the shell";
    status.className = "pill pill-ok";
    subscribe(s);
  } else {
    status.textContent = NOT_IN_SHELL;
    status.className = "pill pill-off";
    log("info", NOT_IN_SHELL, "commands and events need the Tessamo desktop shell");
  }
}

start();
