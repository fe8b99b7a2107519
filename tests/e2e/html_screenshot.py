#!/usr/bin/env python3
"""Makes the README's picture of a wrestler entry of the HTML site: the sample
database (vexsample, seed 1), its site, and a screenshot in headless chromium of one
wrestler's entry as the site's pages show it.

    python3 tests/e2e/html_screenshot.py --bin build/bin [--out docs/html-wrestler.png]
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from headless_chromium import find_chromium, screenshot  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    parser.add_argument("--out", default=os.path.join(HERE, "..", "..", "docs", "html-wrestler.png"))
    parser.add_argument("--wrestler", type=int, default=None, help="record number (default: the first with dives and managers)")
    args = parser.parse_args()
    browser = find_chromium()
    if browser is None:
        sys.exit("html_screenshot.py: chromium not found")
    tmp = tempfile.mkdtemp(prefix="vexhtml-shot.")
    try:
        game = os.path.join(tmp, "game")
        subprocess.run([os.path.join(args.bin, "vexsample"), game], check=True, stdout=subprocess.DEVNULL, timeout=60)
        site = os.path.join(tmp, "site")
        subprocess.run([os.path.join(args.bin, "vexreport"), "-C", game, "--format", "html", "all", site],
                       check=True, timeout=60)
        page = os.path.join(site, "w1.html")
        with open(page, encoding="utf-8") as f:
            text = f.read()
        entries = {int(m.group(1)): m.group(0) for m in re.finditer(r'<div class=e id=w(\d+)>.*?</div>', text)}
        anchor = args.wrestler
        if anchor is None:
            # An entry that shows most of what an entry can hold.
            fields = ("<dt>Dives<dd>", "<dt>Managers<dd>", ">Tag teams<dd>")
            anchor = next((r for r, entry in sorted(entries.items()) if all(f in entry for f in fields)), min(entries))
        # The entry alone on a page of the site's own head: the browser's picture of a
        # page opened at an anchor is not reliably scrolled there.
        head = text[:text.index("<body>") + len("<body>")]
        shown = os.path.join(site, "entry.html")
        with open(shown, "w", encoding="utf-8") as f:
            f.write(head + entries[anchor] + "</body></html>\n")
        shot = os.path.join(tmp, "shot.png")
        screenshot(browser, shown, shot, 900, 1000)
        # Trimmed to what is drawn, with a margin.
        subprocess.run(["convert", shot, "-trim", "+repage", "-bordercolor", "white", "-border", "12", args.out],
                       check=True, timeout=60)
        print("%s: wrestler %d" % (os.path.normpath(args.out), anchor))
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
