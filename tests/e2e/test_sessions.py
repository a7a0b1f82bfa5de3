"""A signed-in session survives closing the shell: persistent cookies (from the site's
Set-Cookie and from the page's document.cookie) are sent and readable again after `main` was
closed and the shell started anew; session cookies are not; clearing the browsing data takes the
persistent ones as well."""

from __future__ import annotations

import time

import harness
from harness import Response, loaded

# name -> (how it is set, whether it outlives the process). HttpOnly ones only the site sees.
COOKIES = {
    "server_kept": ("Set-Cookie", True),
    "server_session": ("Set-Cookie", False),
    "page_kept": ("document.cookie", True),
    "page_session": ("document.cookie", False),
}
SET_COOKIE = {
    "server_kept": "server_kept=1; Max-Age=86400; Path=/; HttpOnly; SameSite=Lax",
    "server_session": "server_session=1; Path=/; HttpOnly; SameSite=Lax",
}
DOCUMENT_COOKIE = {
    "page_kept": "page_kept=1; max-age=86400; path=/; samesite=lax",
    "page_session": "page_session=1; path=/; samesite=lax",
}
CLEAR = "core:webview:allow-clear-all-browsing-data"


def cookie_names(header: str | None) -> set[str]:
    return {part.split("=", 1)[0].strip() for part in (header or "").split(";") if "=" in part}


class SessionsTest(harness.ShellTestCase):
    binary = "tessamo-observed"
    launch = False

    def prepare(self) -> None:
        self.site.add_page("/", "<p>reports</p>", title="main")
        for name, value in SET_COOKIE.items():
            self.site.add(f"/sign-in/{name}",
                          Response(204, headers={"Set-Cookie": value}))

    def start(self) -> harness.Shell:
        self.shell_started = time.time()
        self.shell = self.start_shell(args=[f"--grant={CLEAR}"])
        self.main_window()
        return self.shell

    def stop_by_closing_main(self) -> None:
        self.x.close(self.main_window())
        self.assertEqual(self.wait_exit(), 0)

    def cookies_of_next_start(self) -> tuple[set[str], set[str]]:
        """What the site receives with the start page's request, and what the page reads."""
        asked = len(self.site.requests)
        self.start()
        started = self.shell_started
        self.wait_for_report(loaded("/"), after=self.site.last_seq())
        request = [r for r in self.site.requests[asked:] if r.path == "/"][0]
        # The closed shell's page left its question for work open on the site.
        readable = self.run_js("return document.cookie", asked_since=started)
        return cookie_names(request.headers.get("cookie")), cookie_names(readable)

    def test_persistent_cookies_outlive_the_shell_until_browsing_data_is_cleared(self):
        self.start()
        self.wait_for_report(loaded("/"))
        for name in SET_COOKIE:
            self.run_js(f"await fetch('/sign-in/{name}', {{cache: 'no-store'}})")
        self.run_js(f"for (const c of {list(DOCUMENT_COOKIE.values())!r}) document.cookie = c")
        self.assertEqual(cookie_names(self.run_js("return document.cookie")),
                         set(DOCUMENT_COOKIE))
        self.stop_by_closing_main()

        sent, readable = self.cookies_of_next_start()
        for name, (how, kept) in COOKIES.items():
            with self.subTest(cookie=name, set_by=how):
                self.assertEqual(name in sent, kept, sent)
                self.assertEqual(name in readable, kept and how == "document.cookie", readable)
        # Kept in the engine's data folder, beside local storage.
        data = self.home.data / harness.APP_CLASS
        self.assertTrue((data / "cookies.sqlite").is_file(), sorted(data.iterdir()))

        self.assertIsNone(self.run_js(
            "return await harness.invoke('plugin:webview|clear_all_browsing_data')",
            asked_since=self.shell_started))
        self.assertEqual(self.run_js("return document.cookie", asked_since=self.shell_started), "")
        self.stop_by_closing_main()

        sent, readable = self.cookies_of_next_start()
        self.assertEqual((sent, readable), (set(), set()))


if __name__ == "__main__":
    import unittest
    unittest.main()
