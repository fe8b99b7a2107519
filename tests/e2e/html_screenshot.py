#!/usr/bin/env python3
"""Makes the README's picture of a wrestler entry of the HTML site: the sample
database (vexsample, seed 1), its site, and a screenshot in headless chromium of the
page opened at one wrestler's anchor.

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
        page = os.path.join(site, "wrestlers-1.html")
        anchor = args.wrestler
        if anchor is None:
            with open(page, encoding="utf-8") as f:
                text = f.read()
            # An entry that shows most of what an entry can hold.
            for entry in re.finditer(r'<div class="e" id="w(\d+)">(.*?)</div>', text):
                if "<dt>Dives</dt>" in entry.group(2) and "<dt>Managers</dt>" in entry.group(2):
                    anchor = int(entry.group(1))
                    break
            else:
                anchor = 1
        shot = os.path.join(tmp, "shot.png")
        screenshot(browser, "file://%s#w%d" % (page, anchor), shot, 900, 900)
        # The browser leaves a blank band above a page opened at an anchor: the
        # picture is trimmed to what is drawn, with a margin.
        subprocess.run(["convert", shot, "-trim", "+repage", "-bordercolor", "white", "-border", "12", args.out],
                       check=True, timeout=60)
        print("%s: wrestler %d" % (os.path.normpath(args.out), anchor))
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
