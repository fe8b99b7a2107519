"""Pages rendered by a real browser: Debian's chromium, headless, each run with a
fresh temporary profile, nothing fetched from the network, and a deadline.

    browser = find_chromium()          # None when chromium is not installed
    dom = dump_dom(browser, path)      # the page's DOM once loaded and its scripts ran
    screenshot(browser, path, png, 800, 600)
"""
import os
import shutil
import subprocess
import tempfile

DEADLINE = 90  # seconds for one run; a browser that hangs fails the test


def find_chromium():
    for name in ("chromium", "chromium-browser"):
        found = shutil.which(name)
        if found:
            return found
    return None


def _run(browser, args, deadline):
    profile = tempfile.mkdtemp(prefix="vex-chromium.")
    command = [browser, "--headless=new", "--disable-gpu", "--no-first-run", "--disable-background-networking",
               "--disable-component-update", "--disable-sync", "--user-data-dir=" + profile]
    # The sandbox needs user namespaces that root in a container does not get.
    if os.geteuid() == 0:
        command.append("--no-sandbox")
    try:
        result = subprocess.run(command + args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=deadline)
    finally:
        shutil.rmtree(profile, ignore_errors=True)
    if result.returncode != 0:
        raise RuntimeError("chromium failed (status %d): %s" % (result.returncode, result.stderr.decode(errors="replace")[-2000:]))
    return result


def dump_dom(browser, path, deadline=DEADLINE):
    """The serialised DOM of the page at path (a local file), as text."""
    result = _run(browser, ["--dump-dom", "file://" + os.path.abspath(path)], deadline)
    if not result.stdout:
        raise RuntimeError("chromium gave no DOM for %s: %s" % (path, result.stderr.decode(errors="replace")[-2000:]))
    return result.stdout.decode("utf-8")


def screenshot(browser, url, png, width, height, deadline=DEADLINE):
    """A PNG of the page at url (a local path, with #anchor if wanted), width x height pixels."""
    if "://" not in url:
        url = "file://" + os.path.abspath(url)
    # The time budget lets the page settle (scrolled to its anchor) before the picture.
    _run(browser, ["--hide-scrollbars", "--virtual-time-budget=2000", "--window-size=%d,%d" % (width, height),
                   "--screenshot=" + os.path.abspath(png), url], deadline)
    if not os.path.exists(png):
        raise RuntimeError("chromium wrote no screenshot of " + url)
