#!/usr/bin/env python3
"""End-to-end test of `vexreport --format html all FOLDER` in a real browser: headless
chromium renders every page of a site with several pages per category; every link
of every rendered page must lead to a page of the site and, when it names an anchor,
to the entry of that anchor, whose heading is the link's text. A name holding markup,
quotes and a control byte must arrive as text. Without a browser: a site takes its
folder's place whole, and a folder that is not a site is refused as it is.

Run as: python3 test_html_site.py --bin BUILD/bin (skipped when chromium is missing)
"""
import concurrent.futures
import hashlib
import html.parser
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from headless_chromium import dump_dom, find_chromium  # noqa: E402
from suite_main import bin_folder  # noqa: E402

BIN = None
FOLD = str.maketrans("abcdefghijklmnopqrstuvwxyz", "ABCDEFGHIJKLMNOPQRSTUVWXYZ")
BROWSER = find_chromium()
# Record 1's name as stored (cp437) and as the page must show it.
ODD_NAME = b"<em>Bad & \"Q\" 'R' \x01</em>"
ODD_TEXT = "<em>Bad & \"Q\" 'R' \u263a</em>"


class Page(html.parser.HTMLParser):
    """What the test needs of a page: its links (href and text), the ids, the heading
    text of each entry, the filter box's attributes and the elements seen."""

    def __init__(self, text):
        super().__init__(convert_charrefs=True)
        self.links = []        # (href, text, whether in the navigation)
        self.ids = set()
        self.headings = {}     # entry id -> text of its h2
        self.filter = None     # attributes of <p id="f">
        self.tags = set()
        self._link = None
        self._entry = None
        self._heading = None
        self._in_nav = False
        self.feed(text)
        self.close()

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        self.tags.add(tag)
        if "id" in attrs:
            self.ids.add(attrs["id"])
            if attrs.get("class") == "e":
                self._entry = attrs["id"]
            if attrs["id"] == "f":
                self.filter = attrs
        if tag == "nav":
            self._in_nav = True
        if tag == "a" and "href" in attrs:
            self._link = [attrs["href"], "", self._in_nav]
        if tag == "h2" and self._entry:
            self._heading = ""

    def handle_endtag(self, tag):
        if tag == "nav":
            self._in_nav = False
        if tag == "a" and self._link:
            self.links.append(tuple(self._link))
            self._link = None
        if tag == "h2" and self._heading is not None:
            self.headings[self._entry] = self._heading
            self._heading = None
            self._entry = None

    def handle_data(self, data):
        if self._link:
            self._link[1] += data
        if self._heading is not None:
            self._heading += data


@unittest.skipIf(BROWSER is None, "chromium not installed")
class HtmlSite(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="vexhtml-e2e.")
        game = os.path.join(cls.tmp, "game")
        # Three pages of wrestlers and two of moves: links across pages.
        subprocess.run([os.path.join(BIN, "vexsample"), "--edge-cases", "--wrestlers", "4100", "--moves", "2100",
                        "--managers", "40", "--dives", "30", "--teams", "60", "--stables", "30", game],
                       check=True, stdout=subprocess.DEVNULL, timeout=120)
        wrestlers = os.path.join(game, "data", "wrestlrs.dat")
        with open(wrestlers, "rb") as f:
            data = f.read()
        header, rest = data.split(b"\r\n", 1)
        _, rest = rest.split(b"\r\n", 1)
        with open(wrestlers, "wb") as f:
            f.write(header + b"\r\n" + ODD_NAME + b"\r\n" + rest)
        cls.site = os.path.join(cls.tmp, "site")
        result = subprocess.run([os.path.join(BIN, "vexreport"), "-C", game, "--format", "html", "all", cls.site],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
        if result.returncode != 0:
            raise AssertionError(result.stderr.decode(errors="replace"))
        cls.files = sorted(os.listdir(cls.site))
        # Several browsers at once: each page is one run.
        with concurrent.futures.ThreadPoolExecutor(max_workers=3) as pool:
            doms = pool.map(lambda name: dump_dom(BROWSER, os.path.join(cls.site, name)), cls.files)
            cls.pages = {name: Page(dom) for name, dom in zip(cls.files, doms)}

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def source(self, name):
        with open(os.path.join(self.site, name), encoding="utf-8") as f:
            return f.read()

    def test_the_site_has_the_index_and_every_page_of_every_category(self):
        expected = ["index.html"] + ["%s%d.html" % (kind, n) for kind, pages in
                                     [("w", 3), ("m", 2), ("g", 1), ("d", 1), ("t", 1), ("s", 1)]
                                     for n in range(1, pages + 1)]
        self.assertEqual(self.files, sorted(expected))
        index_links = [href for href, _, _ in self.pages["index.html"].links]
        for kind in "wmgdts":
            self.assertIn(kind + "1.html", index_links)
        for name, page in self.pages.items():
            entries = len(page.headings)
            self.assertLessEqual(entries, 2000, name)

    def test_every_link_leads_to_its_page_and_entry(self):
        followed = 0
        for name, page in self.pages.items():
            self.assertTrue(page.links, name)
            for href, text, in_nav in page.links:
                target, _, anchor = href.partition("#")
                self.assertIn(target, self.pages, "%s: link to %s" % (name, href))
                if not anchor:
                    continue
                goal = self.pages[target]
                self.assertIn(anchor, goal.ids, "%s: link to %s" % (name, href))
                heading = goal.headings.get(anchor)
                self.assertIsNotNone(heading, "%s: %s is no entry" % (name, href))
                if in_nav:  # the letter index
                    first = heading[:1].upper()
                    self.assertEqual(first if "A" <= first <= "Z" else "#", text, "%s: %s" % (name, href))
                elif heading == "(no name)":
                    self.assertRegex(text, r"^[a-z]+ \d+$", "%s: %s" % (name, href))
                else:
                    # A team member is its stored name, which matches the wrestler's
                    # under the name order (letters a-z as A-Z).
                    self.assertEqual(text.translate(FOLD), heading.translate(FOLD), "%s: %s" % (name, href))
                followed += 1
        self.assertGreater(followed, 10000)

    def test_a_name_with_markup_quotes_and_a_control_byte_arrives_as_text(self):
        shown = [page.headings["w1"] for page in self.pages.values() if "w1" in page.headings]
        self.assertEqual(shown, [ODD_TEXT])
        for page in self.pages.values():
            self.assertNotIn("em", page.tags)  # the name made no element

    def test_the_filter_box_needs_the_script_and_the_page_works_without_it(self):
        # The page as written keeps the box hidden; the rendered one shows it.
        self.assertIn('<p id="f" hidden>', self.source("m1.html"))
        self.assertIsNotNone(self.pages["m1.html"].filter)
        self.assertNotIn("hidden", self.pages["m1.html"].filter)
        # Without scripts the DOM is the page as written: its links are the same.
        self.assertEqual(Page(self.source("m2.html")).links, self.pages["m2.html"].links)



class SiteInPlace(unittest.TestCase):
    """The site takes FOLDER's place whole, and a folder that is not a site is left
    alone (no browser needed)."""

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="vexhtml-place.")
        self.site = os.path.join(self.tmp, "site")

    def tearDown(self):
        shutil.rmtree(self.tmp, ignore_errors=True)

    def export(self, wrestlers):
        game = os.path.join(self.tmp, "game%d" % wrestlers)
        if not os.path.exists(game):
            subprocess.run([os.path.join(BIN, "vexsample"), "--wrestlers", str(wrestlers), "--moves", "20", game],
                           check=True, stdout=subprocess.DEVNULL, timeout=120)
        return subprocess.run([os.path.join(BIN, "vexreport"), "-C", game, "--format", "html", "all", self.site],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)

    def test_a_small_site_over_a_large_one_leaves_only_its_own_pages(self):
        self.assertEqual(self.export(4500).returncode, 0)
        self.assertIn("w3.html", os.listdir(self.site))
        self.assertEqual(self.export(10).returncode, 0)
        self.assertEqual(sorted(os.listdir(self.site)),
                         sorted(["index.html"] + ["%s1.html" % kind for kind in "wmgdts"]))
        self.assertEqual(sorted(os.listdir(self.tmp)), ["game10", "game4500", "site"])

    def pages(self):
        """Each page's name and a digest of its bytes."""
        pages = {}
        for name in os.listdir(self.site):
            with open(os.path.join(self.site, name), "rb") as f:
                pages[name] = hashlib.sha256(f.read()).hexdigest()[:12]
        return pages

    def test_a_kill_at_any_moment_leaves_the_old_site_or_the_new_and_the_next_export_cleans_up(self):
        self.assertEqual(self.export(10).returncode, 0)
        small = self.pages()
        self.assertEqual(self.export(4500).returncode, 0)
        large = self.pages()
        game = os.path.join(self.tmp, "game10")
        for delay in (0, 0.002, 0.01, 0.03, 0.06, 0.1):
            with self.subTest(delay=delay):
                export = subprocess.Popen([os.path.join(BIN, "vexreport"), "-C", game, "--format", "html", "all",
                                           self.site], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                time.sleep(delay)
                export.kill()
                export.wait()
                self.assertIn(self.pages(), (large, small))
                # The next export beside it, once the killed one is gone, removes what that one left.
                self.assertEqual(self.export(4500).returncode, 0)
                self.assertEqual(self.pages(), large)
                self.assertEqual(sorted(os.listdir(self.tmp)), ["game10", "game4500", "site"])

    def test_a_folder_with_a_file_of_its_own_or_a_planted_link_is_refused_untouched(self):
        victim = os.path.join(self.tmp, "victim")
        with open(victim, "w") as f:
            f.write("mine")
        for name, plant in [("notes.txt", lambda path: open(path, "w").close()),
                            ("w1.html", lambda path: os.symlink(victim, path))]:
            with self.subTest(name):
                shutil.rmtree(self.site, ignore_errors=True)
                os.mkdir(self.site)
                plant(os.path.join(self.site, name))
                result = self.export(10)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stderr.decode(),
                                 "vexreport: %s: holds %s, which is not a page of a site: left as it is\n"
                                 % (self.site, name))
                self.assertEqual(os.listdir(self.site), [name])
                with open(victim) as f:
                    self.assertEqual(f.read(), "mine")

if __name__ == "__main__":
    if BROWSER is None:
        print("e2e.test_html_site skipped: chromium not found")
    BIN = bin_folder("vexreport", "vexsample")
    unittest.main(argv=sys.argv, verbosity=2)
