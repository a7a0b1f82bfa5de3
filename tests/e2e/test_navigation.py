"""The navigation guard in the real shell: the top-level document of each window stays on the
site whatever a page does to leave it (links, location changes, form posts, meta refresh,
server redirects, new windows), while frames inside a page are left to the page.

Every "refused" is closed by a barrier: after the refused attempt, the page inserts a frame of
another origin; the shell decides that frame's navigation after the refused one, so once the
frame has loaded, a refused navigation that had been let through would have sent its request
and replaced the page. Then the test checks that the other origin saw no request for the refused
address, that the same page (same page id, same address) still answers, and that the shell still
has exactly its two windows."""

from __future__ import annotations

import itertools
import json
import unittest
import urllib.parse

import harness
from harness import loaded

SITE = harness.SITE_URL
OTHER = harness.OTHER_ORIGIN_URL
OTHER_ORIGIN = OTHER.rstrip("/")

# What an escaped navigation would land on; it reports `loaded` like every test page.
LANDING = "landing"

FRAME_PAGE = """<p>a frame</p>
<script>
const params = new URLSearchParams(location.search);
if (params.get("then")) {
  window.addEventListener("load", () => setTimeout(() => { location.href = params.get("then"); }, 0));
}
</script>"""

FORM_PAGE = f"""<form id="f" method="post" action="{OTHER}{LANDING}?form">
<input name="secret" value="report-draft"></form>"""

_barrier_ids = itertools.count(1)


class NavigationCase(harness.ShellTestCase):
    """The site's pages for leaving it, and the checks that a navigation was refused."""

    def prepare(self) -> None:
        self.site.add_page(f"/{LANDING}", "<p>outside the site</p>")
        self.site.add_page("/frame", FRAME_PAGE)
        self.site.add_page("/next", "<p>next page on the site</p>")
        self.site.add_page("/form", FORM_PAGE)
        self.site.add_page("/meta-out", "<p>refreshes away</p>",
                           head=f'<meta http-equiv="refresh" content="0;url={OTHER}{LANDING}?meta">')
        # Leaves for the redirect chain by itself once loaded (a navigation started from a
        # script that the test queued would cut the page's answer to the test short).
        self.site.add_page("/redirect-start", "<p>follows a redirect chain</p>", head="""<script>
window.addEventListener("load", () => setTimeout(() => { location.href = "/redirect-out"; }, 0));
</script>""")
        self.site.add("/redirect-out", harness.Response(
            302, b"", "text/plain", {"Location": f"{SITE}hop"}))
        self.site.add("/hop", harness.Response(
            302, b"", "text/plain", {"Location": f"{OTHER}{LANDING}?redirect"}))

    # --- helpers

    def page_identity(self, page: str = "/") -> dict:
        code = "return {id: harness.pageId, href: location.href, title: document.title}"
        try:
            return self.site.run_js(code, page=page, timeout=20)
        except harness.WaitTimeout:
            # A refused top-level load (a meta refresh as the page loads) cut the poll that the
            # site handed the script to.
            return self.site.run_js(code, page=page)

    def start_page(self, path: str = "/") -> dict:
        """The main window showing `path` of the site, and who answers there."""
        self.main_window()
        self.site.wait_for_report(loaded("/"))
        if path != "/":
            after = self.site.last_seq()
            self.site.run_js(f"location.href = {json.dumps(SITE + path.lstrip('/'))}; return 1")
            self.site.wait_for_report(loaded(path), after=after)
        return self.page_identity(path)

    def leave(self, statement: str, page: str = "/") -> None:
        """Run `statement` (which starts a top-level navigation) in the page once the page has
        answered the test and waits for the next script: a top-level load that starts stops
        the page's requests, and a keepalive request (the page's answer) that it stops never
        settles in the page."""
        self.site.run_js(f"""
            const go = () => {{ {statement}; }};
            const fetch = window.fetch;
            window.fetch = function (url, ...rest) {{
              const answer = fetch.call(this, url, ...rest);
              if (String(url).startsWith("/__harness/next")) {{
                window.fetch = fetch;
                setTimeout(go, 0);
              }}
              return answer;
            }};
            return 1""", page=page)

    def barrier(self, page: str = "/", load_cut_short: bool = True) -> None:
        """A frame of another origin, inserted now, loads: every navigation decided before it
        has had its effect."""
        n = next(_barrier_ids)
        after = self.site.last_seq()
        # The last barrier's frame goes: each frame's page polls the site for scripts, and the
        # engine keeps only a few connections to one host open at a time.
        code = f"""
            document.querySelectorAll("iframe.barrier").forEach((b) => b.remove());
            const f = document.createElement("iframe");
            f.className = "barrier";
            f.src = {json.dumps(f"{OTHER}frame?barrier={n}")};
            document.body.appendChild(f);
            return 1"""
        if load_cut_short:
            # A top-level load that ends without a new page (a refused one is stopped before its
            # request leaves) cuts the page's own requests short, among them its poll for the
            # test's scripts; the site may still hand the next
            # script to that dead poll, so a script that goes unanswered is sent again.
            try:
                self.site.run_js(code, page=page, timeout=20)
            except harness.WaitTimeout:
                self.site.run_js(code, page=page)
        else:
            self.site.run_js(code, page=page)
        self.site.wait_for_report(
            lambda r: r["kind"] == "loaded" and r["href"] == f"{OTHER}frame?barrier={n}",
            after=after)

    def assert_refused(self, before: dict, page: str = "/", load_cut_short: bool = True) -> None:
        self.barrier(page, load_cut_short)
        escaped = [(r.method, r.host, r.path) for r in self.site.requests
                   if r.path == f"/{LANDING}"]
        self.assertEqual(escaped, [], "a refused navigation reached the other origin")
        self.assertEqual(self.site.find_reports(loaded(f"/{LANDING}")), [])
        self.assertEqual(self.page_identity(page), before, "the page changed")
        self.assertEqual(len(self.shell.windows()), 2, "the shell opened or lost a window")


class NavigationTest(NavigationCase):
    # --- allowed

    def test_navigations_on_the_site_go_ahead(self):
        before = self.start_page()
        after = self.site.last_seq()
        self.site.run_js(f"""
            const a = document.createElement("a");
            a.href = {json.dumps(SITE + "next?q=1#part")};
            document.body.appendChild(a);
            a.click();
            return 1""")
        report = self.site.wait_for_report(loaded("/next"), after=after)
        self.assertEqual(report["href"], f"{SITE}next?q=1#part")
        self.assertNotEqual(self.page_identity("/next")["id"], before["id"])

    # --- refused top-level navigations

    def test_link_to_another_origin_is_refused(self):
        before = self.start_page()
        self.leave(f"""
            const a = document.createElement("a");
            a.href = {json.dumps(OTHER + LANDING + "?link")};
            a.textContent = "out";
            document.body.appendChild(a);
            a.click()""")
        self.assert_refused(before)

    def test_location_assignment_to_another_origin_is_refused(self):
        before = self.start_page()
        self.leave(f"location.href = {json.dumps(OTHER + LANDING + '?assign')}")
        self.assert_refused(before)
        self.leave(f"location.replace({json.dumps(LOCALHOST_LANDING)})")
        self.assert_refused(before)

    def test_form_post_to_another_origin_is_refused(self):
        before = self.start_page("/form")
        self.leave('document.getElementById("f").submit()', page="/form")
        self.assert_refused(before, page="/form")
        posts = [r for r in self.site.requests if r.method == "POST" and r.path != "/report"]
        self.assertEqual(posts, [], "the form's data left the page")

    def test_meta_refresh_to_another_origin_is_refused(self):
        before = self.start_page("/meta-out")
        self.assert_refused(before, page="/meta-out")

    def test_server_redirect_leaving_the_site_is_refused(self):
        self.start_page()
        self.site.run_js(f"location.href = {json.dumps(SITE + 'redirect-start')}; return 1")
        # The chain's hops on the site are followed; the hop that leaves it is not.
        self.site.wait_for_request(lambda r: r.path == "/hop")
        start = self.site.wait_for_report(loaded("/redirect-start"))
        before = {"id": start["page"], "href": f"{SITE}redirect-start",
                  "title": start["data"]["title"]}
        self.assert_refused(before, page="/redirect-start", load_cut_short=True)

    def test_new_windows_are_never_opened(self):
        before = self.start_page()
        windows = sorted(self.shell.windows())
        self.assertEqual(len(windows), 2)
        results = self.site.run_js(f"""
            const opened = [
              window.open({json.dumps(OTHER + LANDING + "?open")}),
              window.open({json.dumps(SITE + "next?open")}),
              window.open("", "named"),
            ];
            const f = document.createElement("form");
            f.method = "post";
            f.target = "_blank";
            f.action = {json.dumps(OTHER + LANDING + "?form-blank")};
            document.body.appendChild(f);
            f.submit();
            return opened.map((w) => w === null);""")
        self.assertEqual(results, [True, True, True], "window.open returned a window")
        self.assert_refused(before)
        self.assertEqual([r.path for r in self.site.requests if r.path == "/next"], [])
        self.maps.sync()
        self.assertEqual(sorted(self.shell.windows()), windows)

    # --- frames are the page's own matter

    def test_frames_inside_the_page_are_left_to_the_page(self):
        before = self.start_page()
        after = self.site.last_seq()
        # A frame of another origin loads, navigates itself further on its origin, and is
        # redirected off the site by the site's own address.
        self.site.run_js(f"""
            for (const src of [{json.dumps(OTHER + "frame?then=" + urllib.parse.quote(OTHER + "frame?second"))},
                               {json.dumps(SITE + "redirect-out")},
                               "about:blank"]) {{
              const f = document.createElement("iframe");
              f.src = src;
              document.body.appendChild(f);
            }}
            return 1""")
        self.site.wait_for_report(
            lambda r: r["kind"] == "loaded" and r["href"] == f"{OTHER}frame?second", after=after)
        self.site.wait_for_report(
            lambda r: r["kind"] == "loaded" and r["href"] == f"{OTHER}{LANDING}?redirect",
            after=after)
        blank = self.site.run_js("""
            const f = [...document.querySelectorAll("iframe")].find((e) => e.src === "about:blank");
            return {href: f.contentWindow.location.href, body: !!f.contentDocument.body};""")
        self.assertEqual(blank, {"href": "about:blank", "body": True})
        self.assertEqual(self.page_identity(), before)
        self.assertEqual(len(self.shell.windows()), 2)


LOCALHOST_LANDING = f"{harness.LOCALHOST_URL}{LANDING}?localhost"


if __name__ == "__main__":
    unittest.main()
