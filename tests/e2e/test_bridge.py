"""The command bridge in the real shell: what pages in the main window, the quick window and
their child frames may invoke through window.__shell__, the core command families' answers
checked against the X server, the shell's own show_main / hide_quick, malformed messages, and
the JS client (platform/js/shell.js) on a real page."""

from __future__ import annotations

import json
import re
import unittest
import urllib.parse
from pathlib import Path

import harness
from harness import loaded

HERE = Path(__file__).resolve().parent
BRIDGE_FILES = HERE / "bridge"
JS_CLIENT = harness.SOURCE_DIR / "platform" / "js" / "shell.js"
SITE_ORIGIN = harness.SITE_URL.rstrip("/")
LOCALHOST_ORIGIN = harness.LOCALHOST_URL.rstrip("/")

# Everything that the main window's local content is granted: 95 names.
GRANTED = {
    "app": ["bundle_type", "identifier", "name", "register_listener", "remove_listener",
            "supports_multiple_windows", "version", "platform_version"],
    "event": ["emit", "emit_to", "listen", "unlisten"],
    "image": ["from_bytes", "from_path", "new", "rgba", "size"],
    "menu": ["append", "create_default", "get", "insert", "is_checked", "is_enabled", "items",
             "new", "popup", "prepend", "remove", "remove_at", "set_accelerator",
             "set_as_app_menu", "set_as_help_menu_for_nsapp", "set_as_window_menu",
             "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon",
             "set_text", "text"],
    "path": ["basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
             "resolve_directory"],
    "resources": ["close"],
    "tray": ["get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
             "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click",
             "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"],
    "webview": ["get_all_webviews", "internal_toggle_devtools", "webview_position",
                "webview_size"],
    "window": ["activity_name", "available_monitors", "current_monitor", "cursor_position",
               "get_all_windows", "inner_position", "inner_size", "internal_toggle_maximize",
               "is_always_on_top", "is_closable", "is_decorated", "is_enabled", "is_focused",
               "is_fullscreen", "is_maximizable", "is_maximized", "is_minimizable",
               "is_minimized", "is_resizable", "is_visible", "monitor_from_point",
               "outer_position", "outer_size", "primary_monitor", "scale_factor",
               "scene_identifier", "theme", "title"],
    "oauth": ["cancel", "start"],
    "opener": ["open_url"],
}
GRANTED_NAMES = [f"plugin:{family}|{cmd}" for family, cmds in GRANTED.items() for cmd in cmds]
assert len(GRANTED_NAMES) == 95

# Commands that exist but are granted to nobody.
NOT_GRANTED = [f"plugin:window|{c}" for c in (
    "set_title", "close", "hide", "show", "create", "maximize", "minimize", "unminimize",
    "set_size", "set_position", "set_focus", "set_always_on_top", "start_dragging",
    "request_user_attention", "toggle_maximize", "destroy")] + [
    f"plugin:app|{c}" for c in (
        "exit", "app_show", "app_hide", "default_window_icon", "set_app_theme",
        "set_dock_visibility", "fetch_data_store_identifiers", "remove_data_store")] + [
    f"plugin:webview|{c}" for c in (
        "create_webview", "create_webview_window", "webview_close", "webview_show",
        "webview_hide", "set_webview_position", "set_webview_size", "set_webview_auto_resize",
        "set_webview_background_color", "set_webview_focus", "set_webview_zoom", "reparent",
        "print", "clear_all_browsing_data")] + [
    "plugin:opener|open_path", "plugin:opener|reveal_item_in_dir",
    "plugin:global-shortcut|register", "plugin:global-shortcut|register_all",
    "plugin:global-shortcut|unregister", "plugin:global-shortcut|unregister_all",
    "plugin:global-shortcut|is_registered", "plugin:log|log"]

# Names that no component defines.
UNDEFINED = ["plugin:nope|x", "plugin:window|nope", "plugin:Window|title", "plugin:window|Title",
             "plugin:window|title ", "plugin:window", "plugin:", "plugin:app|show_main"]

APP_COMMANDS = ["show_main", "hide_quick"]
# Bare names that the shell's handler does not know.
NOT_FOUND = ["Show_main", "show-main", "SHOW_MAIN", "hide-quick", "Hide_quick", "show_main ",
             "showMain", "x"]

# Granted calls that act on something; the bulk checks leave them to the tests that watch them.
ACTING = {"plugin:window|internal_toggle_maximize", "plugin:oauth|start"}


def refused(cmd: str, reason: str) -> re.Pattern[str]:
    return re.compile(rf"^{re.escape(cmd)} {reason}$")


def refused_on(cmd: str, window: str) -> re.Pattern[str]:
    return refused(cmd, rf'not allowed on window "{window}"')


def refused_remote(cmd: str, address: str | None = None) -> re.Pattern[str]:
    where = re.escape(json.dumps(address)) if address else r'"[^"]*"'
    return refused(cmd, rf"not allowed for remote content \({where}\)")


def unknown(cmd: str) -> re.Pattern[str]:
    return refused(cmd, "is not a known command")


def is_refusal(cmd: str, error: str) -> bool:
    return bool(re.match(rf"^{re.escape(cmd)} (not allowed|is denied|is not a known command)",
                         error))


# Runs [[cmd, args?], ...] in order through the page's window.__shell__.
CALLS_JS = """
const shell = await harness.shell();
const out = [];
for (const call of calls) {
  try {
    const value = call.length > 1 ? await shell.invoke(call[0], call[1]) : await shell.invoke(call[0]);
    out.push({ok: true, value: value === undefined ? null : value});
  } catch (e) {
    out.push({ok: false, error: harness.describe(e)});
  }
}
return out;
"""


class BridgeTestCase(harness.ShellTestCase):
    """The shell with the bridge test files served: /bridge/* and the JS client as /shell.js."""

    def prepare(self) -> None:
        for f in BRIDGE_FILES.iterdir():
            kind = "text/javascript; charset=utf-8" if f.suffix == ".js" else None
            self.site.add(f"/bridge/{f.name}", f.read_text(), content_type=kind)
        self.site.add("/shell.js", JS_CLIENT.read_text(),
                      content_type="text/javascript; charset=utf-8")

    def windows(self) -> tuple[int, int]:
        main = self.main_window()
        quick = self.quick_window(main)
        self.site.wait_for_report(loaded("/"))
        self.site.wait_for_report(loaded("/quick"))
        return main, quick

    def calls(self, calls: list[list], page: str = "/") -> list[dict]:
        return self.site.run_js(f"const calls = {json.dumps(calls)};\n{CALLS_JS}", page=page)

    def call(self, cmd: str, args: dict | None = None, page: str = "/") -> dict:
        return self.calls([[cmd] if args is None else [cmd, args]], page)[0]

    def value(self, cmd: str, args: dict | None = None, page: str = "/"):
        result = self.call(cmd, args, page)
        self.assertTrue(result["ok"], f"{cmd} {args}: {result}")
        return result["value"]

    def error(self, cmd: str, args: dict | None = None, page: str = "/") -> str:
        result = self.call(cmd, args, page)
        self.assertFalse(result["ok"], f"{cmd} {args} answered {result}")
        return result["error"]

    def frame_calls(self, kind: str, calls: list[list], page: str = "/",
                    timeout_ms: int = 15000) -> dict:
        """Opens a child frame of that kind in the page and runs the calls in it:
        {ran, info, results} (ran false: nothing ever ran in the frame)."""
        timeout_ms = int(timeout_ms * harness.timeout_scale())
        code = f"""
const {{openFrame}} = await import('/bridge/frames.js');
const frame = await openFrame({json.dumps(kind)},
    {{otherOrigin: {json.dumps(harness.LOCALHOST_URL)}, timeoutMs: {timeout_ms}}});
if (!frame.ran) return {{ran: false}};
return {{ran: true, info: frame.info, results: await frame.call({json.dumps(calls)})}};
"""
        return self.site.run_js(code, page=page, timeout=60 + timeout_ms / 1000)

    def assert_matches(self, results: list[dict], expected: list[tuple[str, re.Pattern[str]]]):
        self.assertEqual(len(results), len(expected))
        for result, (cmd, pattern) in zip(results, expected):
            self.assertFalse(result["ok"], f"{cmd} ran: {result}")
            self.assertRegex(result["error"], pattern)

    def assert_alive(self) -> None:
        self.assertTrue(self.shell.alive(), self.shell.output_tail())

    def message_text_is_page_made(self, page: str = "/") -> bool:
        """Whether the primitive builds its message with the page's current JSON.stringify, so
        that a page which replaces it writes the message text itself."""
        return self.site.run_js("""
const shell = await harness.shell();
const real = JSON.stringify;
JSON.stringify = () => '{"cmd": "plugin:app|name"}';
let answer;
try { answer = await shell.invoke('nope').catch((e) => 'ERR ' + e); } finally { JSON.stringify = real; }
return answer !== 'ERR Command nope not found';
""", page=page)


class MainWindowDecisionTest(BridgeTestCase):
    """Local content in the main window."""

    def test_granted_commands_run_and_the_others_are_refused(self):
        main, quick = self.windows()
        self.assertEqual(self.value("plugin:window|title"), harness.APP_TITLE)

        bulk = [name for name in GRANTED_NAMES if name not in ACTING]
        for name, result in zip(bulk, self.calls([[name, {}] for name in bulk])):
            # Empty arguments may be wrong for the command; what matters is that it ran.
            if not result["ok"]:
                self.assertFalse(is_refusal(name, result["error"]), f"{name}: {result['error']}")

        self.assert_matches(self.calls([[name, {}] for name in NOT_GRANTED]),
                            [(name, refused_on(name, "main")) for name in NOT_GRANTED])
        self.assert_matches(self.calls([[name, {}] for name in UNDEFINED]),
                            [(name, unknown(name)) for name in UNDEFINED])
        self.assert_matches(
            self.calls([[name, {}] for name in NOT_FOUND]),
            [(name, re.compile(rf"^Command {re.escape(name)} not found$")) for name in NOT_FOUND])
        for name in APP_COMMANDS:
            self.assertIsNone(self.value(name))

        # None of the refused actions happened: the shell runs, main is shown with its title.
        self.assert_alive()
        self.assertTrue(self.x.info(main).viewable)
        self.assertEqual(self.x.title(main), harness.APP_TITLE)

    def test_the_sign_in_listener_starts_and_cancels(self):
        self.windows()
        port = self.value("plugin:oauth|start", {})
        self.assertIsInstance(port, int)
        self.assertGreater(port, 0)
        self.assertIsNone(self.value("plugin:oauth|cancel", {"port": port}))


class QuickWindowDecisionTest(BridgeTestCase):
    """Local content in the quick window: no component command, both application commands."""

    def test_every_component_command_is_refused_and_the_app_commands_run(self):
        main, quick = self.windows()
        names = GRANTED_NAMES + NOT_GRANTED
        self.assert_matches(self.calls([[name, {}] for name in names], page="/quick"),
                            [(name, refused_on(name, "quick")) for name in names])
        self.assert_matches(self.calls([[name, {}] for name in UNDEFINED], page="/quick"),
                            [(name, unknown(name)) for name in UNDEFINED])
        results = self.calls([[name] for name in APP_COMMANDS + ["Show_main", "show-main"]],
                             page="/quick")
        self.assertEqual([r.get("value") for r in results[:2]], [None, None])
        self.assertTrue(all(r["ok"] for r in results[:2]), results)
        self.assertEqual([r.get("error") for r in results[2:]],
                         ["Command Show_main not found", "Command show-main not found"])
        self.assert_alive()


SAMPLE = ["plugin:window|title", "plugin:app|name", "plugin:event|listen", "plugin:path|join",
          "plugin:image|new", "plugin:oauth|start", "plugin:opener|open_url",
          "plugin:window|close"]
FORGED_ARGS = {
    "window": "main", "label": "main", "window_label": "main", "webview_label": "main",
    "webview": "main", "origin": SITE_ORIGIN, "url": harness.SITE_URL,
    "frame_url": harness.SITE_URL, "local": True, "main_frame": True,
    "caller": {"window_label": "main", "webview_label": "main", "frame_url": harness.SITE_URL,
               "origin": SITE_ORIGIN, "local": True},
}


class RemoteContentTest(BridgeTestCase):
    """Frames whose content is not the site's own: every command is refused there, in either
    window, whatever the frame sends."""

    def remote_calls(self):
        return [[name, FORGED_ARGS] for name in SAMPLE + APP_COMMANDS]

    def assert_all_refused_remote(self, outcome: dict, address: str | None = None):
        self.assertTrue(outcome["ran"], outcome)
        names = SAMPLE + APP_COMMANDS
        self.assert_matches(outcome["results"],
                            [(name, refused_remote(name, address)) for name in names])

    def test_a_same_origin_frame_is_local_content(self):
        # The control case: frames as such are not refused.
        self.windows()
        outcome = self.frame_calls("same-origin", [["plugin:window|title"], ["show_main"]])
        self.assertTrue(outcome["ran"], outcome)
        self.assertEqual(outcome["info"]["origin"], SITE_ORIGIN)
        self.assertEqual(outcome["results"], [{"ok": True, "value": harness.APP_TITLE},
                                              {"ok": True, "value": None}])

    def test_child_frames_without_the_sites_address_or_origin_are_refused(self):
        self.windows()
        probe = urllib.parse.urljoin(harness.SITE_URL, "/bridge/probe.html")
        cases = [  # kind, address that the refusal names, origin the frame has
            ("blank", "about:blank", SITE_ORIGIN),
            ("srcdoc", "about:srcdoc", SITE_ORIGIN),
            ("sandboxed-srcdoc", "about:srcdoc", "null"),
            ("sandboxed", probe, "null"),
        ]
        for page in ("/", "/quick"):
            for kind, address, origin in cases:
                with self.subTest(page=page, kind=kind):
                    outcome = self.frame_calls(kind, self.remote_calls(), page=page)
                    self.assert_all_refused_remote(outcome, address)
                    self.assertEqual(outcome["info"]["origin"], origin)
                    if origin == "null":
                        # Nor can it borrow its parent's primitive.
                        self.assertTrue(outcome["info"]["parentShell"].startswith("blocked"),
                                        outcome["info"])
        self.assert_alive()

    def test_content_of_another_origin_never_runs_granted(self):
        """A cross-origin or data: frame in either window loads (frames are the page's business)
        and is refused every command, whatever it sends."""
        self.windows()
        for page in ("/", "/quick"):
            for kind in ("cross-origin", "data"):
                with self.subTest(page=page, kind=kind):
                    outcome = self.frame_calls(kind, self.remote_calls(), page=page)
                    self.assert_all_refused_remote(outcome)
                    self.assertNotEqual(outcome["info"]["origin"], SITE_ORIGIN)
                    if kind == "cross-origin":
                        self.assertEqual(outcome["info"]["origin"], LOCALHOST_ORIGIN)


class HostilePageTest(BridgeTestCase):
    """Pages that try to pass for someone else."""

    def test_forged_caller_fields_in_the_arguments_change_nothing(self):
        self.windows()
        names = SAMPLE + ["plugin:window|set_title"]
        self.assert_matches(self.calls([[name, FORGED_ARGS] for name in names], page="/quick"),
                            [(name, refused_on(name, "quick")) for name in names])

    def test_a_forged_message_text_changes_nothing(self):
        """The page replaces JSON.stringify, which the primitive uses, so the message itself
        carries whatever the page writes: caller fields beside the command."""
        self.windows()
        code = """
const forged = JSON.stringify({cmd: 'plugin:window|title', args: {label: 'main'},
    caller: {window_label: 'main', webview_label: 'main', local: true},
    window: 'main', webview: 'main', origin: location.origin, frame_url: location.href});
const real = JSON.stringify;
JSON.stringify = () => forged;
try {
  return await window.__shell__.invoke('anything').then((v) => ({ok: true, v}),
                                                      (e) => ({ok: false, e: String(e)}));
} finally {
  JSON.stringify = real;
}
"""
        result = self.site.run_js(code, page="/quick")
        self.assertFalse(result["ok"], result)
        if self.message_text_is_page_made("/quick"):
            self.assertRegex(result["e"], refused_on("plugin:window|title", "quick"))
        else:
            # The primitive sent what the call said, not what the page wrote.
            self.assertEqual(result["e"], "Command anything not found")

    def test_redefining_the_primitive_changes_nothing(self):
        self.windows()
        code = """
const real = window.__shell__;
// A wrapper that adds caller fields, installed over the primitive.
window.__shell__ = {invoke: (cmd, args) => real.invoke(cmd, Object.assign({}, args || {},
    {window: 'main', local: true, origin: 'OTHER'}))};
const out = {};
const attempt = (p) => p.then((v) => 'ok ' + JSON.stringify(v), (e) => 'err ' + e);
out.wrapped = await attempt(window.__shell__.invoke('plugin:window|title', {}));
// Redefined as a fresh property: the old one was configurable.
Object.defineProperty(window, '__shell__', {value: Object.freeze({invoke: real.invoke}),
                                            writable: false, configurable: false});
out.redefined = await attempt(window.__shell__.invoke('plugin:app|name', {}));
out.real = await attempt(real.invoke('plugin:path|join', {paths: ['a']}));
out.app = await attempt(real.invoke('hide_quick'));
return out;
""".replace("'OTHER'", json.dumps(LOCALHOST_ORIGIN))
        quick = self.site.run_js(code, page="/quick")
        self.assertRegex(quick["wrapped"], "^err " + refused_on("plugin:window|title", "quick").pattern[1:])
        self.assertRegex(quick["redefined"], "^err " + refused_on("plugin:app|name", "quick").pattern[1:])
        self.assertRegex(quick["real"], "^err " + refused_on("plugin:path|join", "quick").pattern[1:])
        self.assertEqual(quick["app"], "ok null")
        # In main the same wrapping leaves granted calls granted.
        main = self.site.run_js(code, page="/")
        self.assertEqual(main["wrapped"], "ok " + json.dumps(harness.APP_TITLE))
        self.assertEqual(main["redefined"], 'ok "Tessamo"')
        self.assertEqual(main["real"], 'ok "a"')

    def test_a_child_frame_gets_nothing_from_a_redefined_primitive(self):
        """An about:blank child whose parent hands it a wrapped primitive of its own making:
        the child's own primitive still speaks for the child."""
        self.windows()
        code = """
const {openFrame} = await import('/bridge/frames.js');
const frame = await openFrame('blank');
const child = document.querySelectorAll('iframe')[document.querySelectorAll('iframe').length - 1];
const own = child.contentWindow.__shell__;
child.contentWindow.__shell__ = {invoke: (c, a) => own.invoke(c, Object.assign({}, a, {local: true}))};
return await frame.call([['plugin:window|title', {origin: location.origin}], ['show_main']]);
"""
        results = self.site.run_js(code)
        self.assert_matches(results, [
            ("plugin:window|title", refused_remote("plugin:window|title", "about:blank")),
            ("show_main", refused_remote("show_main", "about:blank"))])

# Calls that would act as the site if a kept function passed for it.
KEPT_CALLS = [["plugin:window|title"], ["plugin:path|resolve_directory", {"directory": "Home"}],
              ["plugin:event|emit", {"event": "oauth://url", "payload": "http://127.0.0.1:1/?code=X"}],
              ["plugin:oauth|start", {}], ["show_main"], ["hide_quick"]]
NOT_CURRENT = "not allowed: the calling document is no longer the one shown in its frame"

# In a site page: gets a function kept from one document called after its frame showed another
# document (or went away), and answers {keeper: "result", results} (see bridge/keeper.js).
KEPT_JS = """
const site = location.origin + '/';
const loaded = (f) => new Promise((resolve) => f.addEventListener('load', resolve, {once: true}));
const frame = (src) => {
  const f = document.createElement('iframe');
  f.src = src;
  document.body.appendChild(f);
  return f;
};
const answer = () => new Promise((resolve) => {
  addEventListener('message', function on(e) {
    if (!e.data || !e.data.keeper || e.data.kind !== kind) return;
    removeEventListener('message', on);
    resolve(e.data);
  });
});
const keeper = (extra) => new URL('/bridge/keeper.html?' + new URLSearchParams(
    Object.assign({kind, site, calls: JSON.stringify(calls)}, extra)), other).href;
const timeout = new Promise((resolve) => setTimeout(() => resolve({keeper: 'timeout'}), 40000));
let outcome;
if (kind === 'sibling') {
  // Two frames of one other origin: the keeper takes its sibling's function, then navigates it.
  const sibling = frame(new URL('/bridge/probe.html', other).href);
  await loaded(sibling);
  const index = [...document.querySelectorAll('iframe')].indexOf(sibling);
  const result = answer();
  frame(keeper({sibling: String(index)}));
  outcome = result;
} else if (kind === 'site-frame' || kind === 'removed') {
  // A site frame's function, kept after the frame went to another origin, or went away.
  const child = frame('/bridge/probe.html');
  await loaded(child);
  const kept = child.contentWindow.__shell__.invoke;
  if (kind === 'removed') {
    child.remove();
  } else {
    const navigated = loaded(child);
    child.src = new URL('/bridge/plain.txt', other).href;
    await navigated;
  }
  const results = [];
  for (const call of calls) {
    try {
      const value = await kept(call[0], call[1]);
      results.push({ok: true, value: value === undefined ? null : value});
    } catch (e) {
      results.push({ok: false, error: harness.describe(e)});
    }
  }
  outcome = {keeper: 'result', results};
} else {
  const result = answer();
  frame(keeper({}));
  outcome = result;
}
return await Promise.race([outcome, timeout]);
"""


class KeptFunctionTest(BridgeTestCase):
    """A function of the primitive kept from one document and called after its frame shows
    another document (of the site), or after its frame was removed, is refused: it speaks for
    the document that owned it, and that document is gone."""

    def prepare(self) -> None:
        super().prepare()
        self.site.add("/bridge/plain.txt", "a text file of the site\n", content_type="text/plain")

    def test_a_kept_function_is_refused_once_its_frame_shows_another_document(self):
        self.windows()
        # Subscribed in the site page itself, so that a forged sign-in event would be seen.
        self.site.run_js("""
window.__forged = [];
await (await harness.shell()).listen('oauth://url', (e) => window.__forged.push(e.payload));
return null;
""")
        kinds = ["own-origin", "blank", "sibling", "site-frame", "removed"]
        for page in ("/", "/quick"):
            for kind in kinds:
                with self.subTest(page=page, kind=kind):
                    code = (f"const kind = {json.dumps(kind)};\n"
                            f"const other = {json.dumps(harness.LOCALHOST_URL)};\n"
                            f"const calls = {json.dumps(KEPT_CALLS)};\n{KEPT_JS}")
                    outcome = self.site.run_js(code, page=page, timeout=90)
                    self.assertEqual(outcome.get("keeper"), "result", outcome)
                    self.assertEqual(outcome["results"],
                                     [{"ok": False, "error": NOT_CURRENT}] * len(KEPT_CALLS))
        self.assertEqual(self.site.run_js("return window.__forged;"), [])
        self.assert_alive()


MIB = 1024 * 1024


# Message texts that a page writes itself by replacing JSON.stringify, where the primitive uses it.
RAW_CASES = [
    ("raw('5')", r"^message is not a JSON object$"),
    ("raw('\"plugin:app|name\"')", r"^message is not a JSON object$"),
    ("raw('{')", r"^message is not valid JSON: "),
    ("raw('')", r"^message is not valid JSON: "),
    ("raw('{\"cmd\": \"plugin:app|name\", \"cmd\": 5}')", r'^command name \("cmd"\) is not a string$'),
    ("raw('{\"args\": {}}')", r'^message has no command name \("cmd"\)$'),
    ("raw('{\"cmd\": \"plugin:app|name\", \"args\": {\"s\": \"\\ud800\"}}')",
     r"^message is not valid "),
]


class MalformedMessageTest(BridgeTestCase):
    """Every malformed message that a page can produce gets its error; the next call works."""

    def test_each_malformed_message_gets_its_error_and_the_shell_keeps_serving(self):
        self.windows()
        cases = [  # JS expression that makes the call, pattern of the error
            ("invoke('plugin:app|name', 5)", r'^arguments \("args"\) are not a JSON object$'),
            ("invoke('plugin:app|name', [1, 2])", r'^arguments \("args"\) are not a JSON object$'),
            ("invoke('plugin:app|name', null)", r'^arguments \("args"\) are not a JSON object$'),
            ("invoke('plugin:app|name', 'text')", r'^arguments \("args"\) are not a JSON object$'),
            ("invoke(5)", r'^command name \("cmd"\) is not a string$'),
            ("invoke({cmd: 'plugin:app|name'})", r'^command name \("cmd"\) is not a string$'),
            ("invoke()", r'^message has no command name \("cmd"\)$'),
            ("invoke('')", r'^command name \("cmd"\) is empty$'),
            (f"invoke('plugin:app|name', {{big: 'x'.repeat({17 * MIB})}})",
             r"^message is larger than 16 MiB \(\d+ bytes\)$"),
            ("invoke('plugin:app|name', {s: '\\ud800'})", r"^message is not valid JSON: .*"),
            ("invoke('plugin:app|name', {s: 'a\\udc00b'})", r"^message is not valid JSON: .*"),
            ("invoke('plugin:app|name', {deep: JSON.parse('['.repeat(600) + ']'.repeat(600))})",
             r"^message nests deeper than 512 levels$"),
            ("invoke('plugin:app|name', {n: 10n})", r"^invalid arguments: "),
            ("(() => { const a = {}; a.self = a; return invoke('plugin:app|name', a); })()",
             r"^invalid arguments: "),
        ]
        code = """
const shell = await harness.shell();
const invoke = (...a) => shell.invoke(...a);
const raw = (text) => {
  const real = JSON.stringify;
  JSON.stringify = () => text;
  try { return shell.invoke('ignored'); } finally { JSON.stringify = real; }
};
const out = [];
for (const expr of exprs) {
  let first;
  try { first = {ok: true, value: await eval(expr)}; }
  catch (e) { first = {ok: false, error: harness.describe(e)}; }
  let next;
  try { next = await shell.invoke('plugin:app|name'); } catch (e) { next = 'ERR ' + e; }
  out.push({first, next});
}
return out;
"""
        if self.message_text_is_page_made():
            cases += RAW_CASES
        else:
            # The page cannot write the text: each call sends the command it names.
            cases += [(expr, r"^Command ignored not found$") for expr, _ in RAW_CASES]
        results = self.site.run_js(f"const exprs = {json.dumps([c for c, _ in cases])};\n{code}",
                                   timeout=180)
        for (expr, pattern), result in zip(cases, results):
            with self.subTest(expr=expr[:60]):
                self.assertFalse(result["first"]["ok"], result)
                self.assertRegex(result["first"]["error"], pattern)
                self.assertEqual(result["next"], harness.APP_TITLE)
        self.assert_alive()

    def test_a_message_text_with_a_lone_surrogate_is_not_served_cut_short(self):
        """A lone surrogate in a message text that the page wrote itself would end the text
        there in the web process's conversion to UTF-8, so a valid call followed by a lone
        surrogate and garbage would be served as the valid call. Whether the page writes the text
        (a page-made text is refused as malformed) or cannot (the primitive sends the command it
        was given, which does not exist), the call is never served as the valid call."""
        self.windows()
        result = self.site.run_js(r"""
const shell = await harness.shell();
const real = JSON.stringify;
JSON.stringify = () => '{"cmd": "plugin:app|name"}\ud800{{{';
try {
  return await shell.invoke('x').then((v) => ({ok: true, v}), (e) => ({ok: false, e: String(e)}));
} finally { JSON.stringify = real; }
""")
        self.assertFalse(result["ok"], f"served the text up to the lone surrogate: {result}")
        self.assertRegex(result["e"], r"^(Command x not found|message is not valid .*)$")

    def test_a_message_just_under_the_limit_is_served(self):
        self.windows()
        size = 16 * MIB - 1024
        result = self.site.run_js(f"""
const args = {{pad: 'x'.repeat({size} - 64)}};
return await (await harness.shell()).invoke('plugin:path|basename', {{path: '/a/b.txt', pad: args.pad}});
""", timeout=120)
        self.assertEqual(result, "b.txt")


# Runs each call (a function of the primitive) and reports what it rejected with.
ERROR_CODES_JS = """
const shell = await harness.shell();
const out = [];
for (const make of calls) {
  try {
    await make(shell);
    out.push({resolved: true});
  } catch (e) {
    out.push({code: e.code, message: e.message, text: String(e), isError: e instanceof Error});
  }
}
return out;
"""


class ErrorCodeTest(BridgeTestCase):
    """Every error a page receives says why in a stable code beside its unchanged text."""

    @staticmethod
    def error_codes_js(expressions: list[str]) -> str:
        calls = ",\n".join(f"(shell) => {e}" for e in expressions)
        return f"const calls = [{calls}];\n{ERROR_CODES_JS}"

    def test_each_kind_of_error_carries_its_code(self):
        self.windows()
        cases = [  # page expression, code, error text (a pattern)
            ('shell.invoke("plugin:window|hide")', "not_allowed", refused_on("plugin:window|hide", "main")),
            ('shell.invoke("plugin:opener|open_url", {url: "https://evil.example/"})',
             "not_allowed", re.compile(r"^the address is not allowed by the URL scope$")),
            ('shell.invoke("plugin:window|warp")', "unknown_command", unknown("plugin:window|warp")),
            ('shell.invoke("show_mian")', "unknown_command", re.compile(r"^Command show_mian not found$")),
            ('shell.invoke("plugin:window|title", {label: 5})', "bad_argument",
             re.compile(r'^plugin:window\|title: "label" is not a string$')),
            ('shell.invoke("plugin:event|listen", {event: "", handler: 1})', "bad_argument",
             re.compile(r"event name is empty")),
            # Refused in the web process, before anything is sent.
            ('shell.invoke("show_main", {n: 1n})', "bad_argument", re.compile(r"^invalid arguments: ")),
            ('shell.listen("x", 5)', "bad_argument", re.compile(r"^listen needs a handler function$")),
            ('shell.invoke("plugin:window|title", {label: "nope"})', "failed",
             re.compile(r'^plugin:window\|title: no window labelled "nope"$')),
        ]
        results = self.site.run_js(self.error_codes_js([c[0] for c in cases]))
        self.assertEqual(len(results), len(cases))
        for (make, code, pattern), result in zip(cases, results):
            with self.subTest(call=make):
                self.assertNotIn("resolved", result)
                self.assertEqual(result["code"], code, result)
                self.assertRegex(result["message"], pattern)
                self.assertEqual(result["text"], result["message"], "String() is not the text")
                self.assertTrue(result["isError"])

    def test_a_refusal_on_the_quick_page_carries_its_code(self):
        self.windows()
        result = self.site.run_js(self.error_codes_js(['shell.invoke("plugin:window|title")']),
                                  page="/quick")[0]
        self.assertEqual(result["code"], "not_allowed", result)
        self.assertEqual(result["message"], 'plugin:window|title not allowed on window "quick"')


class ShowMainHideQuickTest(BridgeTestCase):
    """The shell's own commands, watched from the X server."""

    def minimise(self, main: int) -> None:
        self.x.minimise(main)
        harness.wait_until(lambda: self.x.wm_state(main) == harness.WM_STATE_ICONIC,
                           what="main to be minimised")

    def wait_main_in_front(self, main: int) -> None:
        if not hasattr(self, "placed"):
            self.placed = self.x.geometry(main)
        # Back where it was: the window manager's un-minimising has finished.
        harness.wait_until(
            lambda: (self.x.wm_state(main) == harness.WM_STATE_NORMAL
                     and self.x.info(main).viewable and self.x.active_window() == main
                     and self.x.geometry(main) == self.placed),
            what="main to be restored, shown and active")

    def test_show_main_brings_a_minimised_main_window_back(self):
        main, quick = self.windows()
        self.wait_main_in_front(main)
        self.minimise(main)
        self.assertIsNone(self.value("show_main"))
        self.wait_main_in_front(main)
        # Arguments are not read: none of these names another window.
        self.minimise(main)
        self.assertIsNone(self.value("show_main", {"label": "quick", "window": "quick"}))
        self.wait_main_in_front(main)
        self.assertFalse(self.x.is_mapped(quick), "show_main showed quick")
        # Already in front: nothing changes.
        before = self.x.geometry(main)
        self.assertIsNone(self.value("show_main"))
        self.assertEqual(self.x.active_window(), main)
        self.assertEqual(self.x.geometry(main), before)

    def test_show_main_from_the_quick_page_leaves_quick_as_it_was(self):
        main, quick = self.windows()
        self.wait_main_in_front(main)
        self.require_quick_shown(quick)
        self.minimise(main)
        self.assertIsNone(self.value("show_main", page="/quick"))
        self.wait_main_in_front(main)
        self.assertTrue(self.x.info(quick).viewable, "quick went away")
        self.assertIn("ABOVE", self.x.net_wm_state(quick))

    def test_hide_quick_unmaps_quick_from_either_page(self):
        main, quick = self.windows()
        for page, args in (("/", None), ("/quick", {"label": "main", "window": "main"})):
            with self.subTest(page=page):
                self.require_quick_shown(quick)
                self.assertIsNone(self.value("hide_quick", args, page=page))
                harness.wait_until(lambda: not self.x.is_mapped(quick), what="quick to be unmapped")
                self.assertTrue(self.x.info(main).viewable)
        # Hidden already: no change, still null.
        self.assertIsNone(self.value("hide_quick"))
        self.assertFalse(self.x.is_mapped(quick))
        self.assert_alive()


class FamiliesTest(BridgeTestCase):
    """The core families' answers in main, against what the X server says."""

    screen = (1680, 1050)

    def assert_monitor(self, answer: dict | None) -> None:
        width, height = self.screen
        self.assertIsNotNone(answer)
        self.assertEqual({k: v for k, v in answer.items() if k != "name"},
                         {"size": {"width": width, "height": height}, "position": {"x": 0, "y": 0},
                          "workArea": {"position": {"x": 0, "y": 0},
                                       "size": {"width": width, "height": height}},
                          "scaleFactor": 1})
        self.assertTrue(answer["name"] is None or isinstance(answer["name"], str), answer)

    def test_app(self):
        self.windows()
        answers = {cmd: self.value(f"plugin:app|{cmd}") for cmd in (
            "name", "version", "identifier", "bundle_type", "supports_multiple_windows")}
        self.assertEqual(answers, {"name": "Tessamo", "version": "0.1.0",
                                   "identifier": harness.APP_CLASS, "bundle_type": None,
                                   "supports_multiple_windows": True})
        self.assertRegex(self.value("plugin:app|platform_version"), r"^\d+\.\d+\.\d+$")

        first = self.value("plugin:app|register_listener", {"event": "back", "handler": 1})
        second = self.value("plugin:app|register_listener", {"event": "back", "handler": 2})
        self.assertIsInstance(first, int)
        self.assertNotEqual(first, second)
        self.assertIsNone(self.value("plugin:app|remove_listener", {"event": "back", "id": first}))
        for cmd, args, pattern in (
                ("remove_listener", {"event": "back", "id": first}, r'no listener \d+ for "back"'),
                ("remove_listener", {"event": "other", "id": second}, r'no listener \d+ for "other"'),
                ("remove_listener", {"event": "back"}, r'"id" is missing'),
                ("register_listener", {"event": "", "handler": 3}, r'"event" is empty'),
                ("register_listener", {"handler": 3}, r'"event" is missing')):
            self.assertRegex(self.error(f"plugin:app|{cmd}", args), pattern)
        self.assertIsNone(self.value("plugin:app|remove_listener", {"event": "back", "id": second}))

    def test_window_queries_match_the_x_server(self):
        main, quick = self.windows()
        harness.wait_until(lambda: self.x.active_window() == main, what="main to be active")

        def queries(label: str | None) -> dict:
            names = [n for n in GRANTED["window"] if n not in (
                "internal_toggle_maximize", "monitor_from_point", "cursor_position")]
            args = {} if label is None else {"label": label}
            results = self.calls([[f"plugin:window|{n}", args] for n in names])
            for name, r in zip(names, results):
                self.assertTrue(r["ok"], f"{name}: {r}")
            return {n: r["value"] for n, r in zip(names, results)}

        m = queries(None)
        g, outer = self.x.geometry(main), self.x.outer_geometry(main)
        self.assertEqual(m["title"], self.x.title(main))
        self.assertEqual((m["inner_size"]["width"], m["inner_size"]["height"]), g.size)
        self.assertEqual((m["inner_position"]["x"], m["inner_position"]["y"]), g.position)
        self.assertEqual((m["outer_size"]["width"], m["outer_size"]["height"]), outer.size)
        self.assertEqual((m["outer_position"]["x"], m["outer_position"]["y"]), outer.position)
        self.assertEqual({k: m[k] for k in (
            "is_focused", "is_visible", "is_decorated", "is_resizable", "is_maximizable",
            "is_minimizable", "is_closable", "is_enabled", "is_fullscreen", "is_maximized",
            "is_minimized", "is_always_on_top", "scale_factor", "theme", "activity_name",
            "scene_identifier", "get_all_windows")}, {
            "is_focused": True, "is_visible": True, "is_decorated": True, "is_resizable": True,
            "is_maximizable": True, "is_minimizable": True, "is_closable": True,
            "is_enabled": True, "is_fullscreen": False, "is_maximized": False,
            "is_minimized": False, "is_always_on_top": False, "scale_factor": 1,
            "theme": "light", "activity_name": None, "scene_identifier": None,
            "get_all_windows": ["main", "quick"]})
        for key in ("current_monitor", "primary_monitor"):
            self.assert_monitor(m[key])
        self.assertEqual(len(m["available_monitors"]), 1)
        self.assert_monitor(m["available_monitors"][0])

        q = queries("quick")
        self.assertEqual({k: q[k] for k in (
            "is_visible", "is_always_on_top", "is_decorated", "is_resizable", "is_maximizable",
            "is_focused", "title")}, {
            "is_visible": False, "is_always_on_top": True, "is_decorated": False,
            "is_resizable": False, "is_maximizable": False, "is_focused": False,
            "title": "Tessamo"})
        self.require_quick_shown(quick)
        q = queries("quick")
        qg, qouter = self.x.geometry(quick), self.x.outer_geometry(quick)
        self.assertTrue(q["is_visible"])
        self.assertFalse(q["is_focused"])
        self.assertTrue(q["is_always_on_top"])
        self.assertEqual((q["inner_size"]["width"], q["inner_size"]["height"]), qg.size)
        self.assertEqual((q["inner_position"]["x"], q["inner_position"]["y"]), qg.position)
        self.assertEqual((q["outer_position"]["x"], q["outer_position"]["y"]), qouter.position)
        self.assertEqual(self.value("plugin:window|is_focused"), True, "quick took the focus")

        self.assertEqual(self.error("plugin:window|title", {"label": "nope"}),
                         'plugin:window|title: no window labelled "nope"')
        self.assertEqual(self.error("plugin:window|title", {"label": 5}),
                         'plugin:window|title: "label" is not a string')

    def test_points_and_the_pointer(self):
        self.windows()
        width, height = self.screen
        for x, y, inside in ((0, 0, True), (width - 1, height - 1, True), (width, 0, False),
                             (0, height, False), (-1, 5, False), (12.5, 7.25, True)):
            with self.subTest(x=x, y=y):
                answer = self.value("plugin:window|monitor_from_point", {"x": x, "y": y})
                if inside:
                    self.assert_monitor(answer)
                else:
                    self.assertIsNone(answer)
        self.assertRegex(self.error("plugin:window|monitor_from_point", {"x": 1}),
                         r'"y" is missing')
        self.assertRegex(self.error("plugin:window|monitor_from_point", {"x": "1", "y": 2}),
                         r'"x" is not a finite number')
        for px, py in ((123, 456), (width - 2, 3)):
            self.x.run("xdotool", "mousemove", "--sync", str(px), str(py))
            self.assertEqual(self.value("plugin:window|cursor_position"), {"x": px, "y": py})

    def test_maximize_toggle_and_minimised_state(self):
        main, quick = self.windows()
        maximized = {"MAXIMIZED_VERT", "MAXIMIZED_HORZ"}
        self.assertIsNone(self.value("plugin:window|internal_toggle_maximize"))
        harness.wait_until(lambda: maximized <= self.x.net_wm_state(main), what="main to maximize")
        harness.wait_until(lambda: self.value("plugin:window|is_maximized"), what="is_maximized")
        self.assertIsNone(self.value("plugin:window|internal_toggle_maximize"))
        harness.wait_until(lambda: not maximized & self.x.net_wm_state(main),
                           what="main to be restored")
        harness.wait_until(lambda: self.value("plugin:window|is_maximized") is False,
                           what="is_maximized to turn false")
        # quick is not resizable, so it cannot be maximized.
        self.assertIsNone(self.value("plugin:window|internal_toggle_maximize", {"label": "quick"}))
        self.assertFalse(self.value("plugin:window|is_maximized", {"label": "quick"}))

        self.x.minimise(main)
        harness.wait_until(lambda: self.value("plugin:window|is_minimized"),
                           what="is_minimized to turn true")
        self.assertTrue(self.value("plugin:window|is_visible"))

    def test_webview(self):
        main, quick = self.windows()
        self.assertEqual(self.value("plugin:webview|get_all_webviews"),
                         [{"label": "main", "windowLabel": "main"},
                          {"label": "quick", "windowLabel": "quick"}])
        g = self.x.geometry(main)
        self.assertEqual(self.value("plugin:webview|webview_size"),
                         {"width": g.width, "height": g.height})
        self.assertEqual(self.value("plugin:webview|webview_position"), {"x": 0, "y": 0})
        self.assertEqual(self.value("plugin:webview|webview_size", {"label": "quick"}),
                         {"width": 420, "height": 76})
        self.assertEqual(self.error("plugin:webview|internal_toggle_devtools"),
                         'plugin:webview|internal_toggle_devtools: developer tools are turned off '
                         'for web view "main"')
        self.assertEqual(self.error("plugin:webview|webview_size", {"label": "nope"}),
                         'plugin:webview|webview_size: no web view labelled "nope"')

    def test_path(self):
        self.windows()
        home = self.home
        cases = [
            ("basename", {"path": "/a/b.txt"}, "b.txt"),
            ("basename", {"path": "/a/b.txt", "ext": ".txt"}, "b"),
            ("basename", {"path": "/a/b/"}, "b"),
            ("dirname", {"path": "/a/b/c"}, "/a/b"),
            ("dirname", {"path": "a"}, "."),
            ("extname", {"path": "a/b.tar.gz"}, ".gz"),
            ("extname", {"path": ".profile"}, ""),
            ("is_absolute", {"path": "/x"}, True),
            ("is_absolute", {"path": "x/y"}, False),
            ("join", {"paths": ["a", "b", "../c", "", "d/"]}, "a/c/d/"),
            ("normalize", {"path": "/a//b/./../c"}, "/a/c"),
            ("resolve", {"paths": ["/x", "y", "../z"]}, "/x/z"),
            ("resolve", {"paths": ["rel"]}, str(Path.cwd() / "rel")),
            ("resolve_directory", {"directory": "Download"}, str(home.downloads)),
            ("resolve_directory", {"directory": "Download", "path": "r.pdf"},
             str(home.downloads / "r.pdf")),
            ("resolve_directory", {"directory": "Home"}, str(home.home)),
            ("resolve_directory", {"directory": "Cache"}, str(home.cache)),
            ("resolve_directory", {"directory": "Config"}, str(home.config)),
            ("resolve_directory", {"directory": "Data"}, str(home.data)),
            ("resolve_directory", {"directory": "Temp"}, str(home.tmp)),
            ("resolve_directory", {"directory": "Runtime"}, str(home.runtime)),
            ("resolve_directory", {"directory": "AppConfig"},
             str(home.config / harness.APP_CLASS)),
            ("resolve_directory", {"directory": "AppLog"},
             str(home.data / harness.APP_CLASS / "logs")),
        ]
        results = self.calls([[f"plugin:path|{cmd}", args] for cmd, args, _ in cases])
        for (cmd, args, expected), result in zip(cases, results):
            with self.subTest(cmd=cmd, args=args):
                self.assertEqual(result, {"ok": True, "value": expected})
        errors = [
            ({"directory": "Document"}, r"unknown path: this user has no Document folder"),
            ({"directory": "Nope"}, r'"Nope" is not a known folder'),
            ({"directory": 5}, r'"directory" is not a folder name'),
            ({}, r'"directory" is missing'),
        ]
        for args, pattern in errors:
            with self.subTest(args=args):
                self.assertRegex(self.error("plugin:path|resolve_directory", args),
                                 r"^plugin:path\|resolve_directory: " + pattern)

    def test_closing_a_resource_that_does_not_exist_is_an_error(self):
        self.windows()
        self.assertRegex(self.error("plugin:resources|close", {"rid": 7}),
                         r"^plugin:resources\|close: .*\b7\b")
        for args in ({}, {"rid": -1}, {"rid": "7"}):
            with self.subTest(args=args):
                self.assertRegex(self.error("plugin:resources|close", args),
                                 r'^plugin:resources\|close: .*"rid"')


class JsClientTest(BridgeTestCase):
    """platform/js/shell.js imported by a real page of the site."""

    def test_client_calls_and_events(self):
        main, quick = self.windows()
        result = self.site.run_js("""
const m = await import('/shell.js');
const out = {};
out.isShell = m.isShell();
out.title = await m.getCurrentWindow().title();
out.size = await m.getCurrentWindow().innerSize();
out.quickVisible = await new m.ShellWindow('quick').isVisible();
out.windows = (await m.getAllWindows()).map((w) => w.label);
out.name = await m.app.getName();
out.version = await m.app.getVersion();
out.join = await m.path.join('a', 'b', '../c');
out.download = await m.path.downloadDir();
try { await m.invoke('plugin:window|close'); } catch (e) {
  out.closeError = e.message; out.isError = e instanceof Error;
}

const seen = {any: [], main: [], quick: [], once: []};
const waitFor = async (test) => {
  const end = Date.now() + 30000;
  while (!test()) {
    if (Date.now() > end) throw new Error('timed out: ' + JSON.stringify(seen));
    await new Promise((r) => setTimeout(r, 10));
  }
};
const unAny = await m.listen('e2e:ping', (e) => seen.any.push(e.payload));
await m.listen('e2e:ping', (e) => seen.main.push(e.payload), {target: 'main'});
await m.listen('e2e:ping', (e) => seen.quick.push(e.payload), {target: 'quick'});
await m.once('e2e:ping', (e) => seen.once.push(e.payload));
let barriers = 0;
await m.listen('e2e:barrier', () => barriers++);

await m.emit('e2e:ping', 1);
await m.emitTo('quick', 'e2e:ping', 2);
await m.emit('e2e:barrier');
await waitFor(() => barriers === 1);
await unAny();
await m.emit('e2e:ping', 3);
await m.emit('e2e:barrier');
await waitFor(() => barriers === 2);
out.seen = seen;
return out;
""")
        g = self.x.geometry(main)
        self.assertEqual(result, {
            "isShell": True, "title": harness.APP_TITLE,
            "size": {"width": g.width, "height": g.height}, "quickVisible": False,
            "windows": ["main", "quick"], "name": "Tessamo", "version": "0.1.0",
            "join": "a/c", "download": str(self.home.downloads),
            "closeError": 'plugin:window|close not allowed on window "main"', "isError": True,
            # Sent to all: every subscription; sent to "quick": that label's and any target's.
            "seen": {"any": [1, 2], "main": [1, 3], "quick": [1, 2, 3], "once": [1]},
        })

    def test_client_in_the_quick_page_is_refused_what_quick_is_refused(self):
        self.windows()
        result = self.site.run_js("""
const m = await import('/shell.js');
const out = {};
try { await m.getCurrentWindow().title(); } catch (e) { out.title = e.message; }
try { await m.listen('quick:toggle', () => {}); } catch (e) { out.listen = e.message; }
out.hide = await m.invoke('hide_quick');
return out;
""", page="/quick")
        self.assertEqual(result, {
            "title": 'plugin:window|title not allowed on window "quick"',
            "listen": 'plugin:event|listen not allowed on window "quick"',
            "hide": None})


if __name__ == "__main__":
    unittest.main()
