#!/usr/bin/env python3
"""Times nomsek's HTML page in headless Chromium.

    bench/page.py NOMSEK DIR MASK [--runs R]

Writes the page of the entries that MASK names in DIR (nomsek --html),
then, R times in a fresh tab: the time from the start of loading the page
to the first rendered rows (the frame after the first entry is in the
document), and the time of one keystroke in the name box (from the key's
event to the frame that shows its rows), for a keystroke that narrows
"marimb" to "marimba" and for the first letter typed into the empty box,
and in the calls box for "D1" to "D11".
Prints the medians, the page's size and its bytes per entry.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "tests"))
import headless_chromium  # noqa: E402

try:
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
except ImportError:
    pass  # browser() says so

# Notes when the first entry is in the document, and after the next frame.
FIRST_ROWS = """
new MutationObserver((_, watch) => {
  if (document.querySelector(".entry") === null) return;
  watch.disconnect();
  requestAnimationFrame(() => setTimeout(() => {
    window.bench_first_rows = performance.now();
  }));
}).observe(document, { childList: true, subtree: true });
"""

# Notes the next keydown's time and the end of the frame after its input.
WATCH_KEY = """
const box = document.getElementById(arguments[0]);
window.bench_key = undefined;
box.addEventListener("keydown", (e) => {
  const down = e.timeStamp;
  box.addEventListener("input", () => {
    requestAnimationFrame(() => setTimeout(() => {
      window.bench_key = [performance.now() - down,
        Number(document.getElementById("places").dataset.shown)];
    }));
  }, { once: true });
}, { once: true });
"""


def browser():
    started = headless_chromium.start()
    if started is None:
        sys.exit("page.py: Chromium, chromedriver or Selenium is missing")
    driver, profile = started
    driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument",
                           {"source": FIRST_ROWS})
    return driver, profile


def wait_for(driver, name):
    while True:
        value = driver.execute_script(f"return window.{name}")
        if value is not None:
            return value
        time.sleep(0.005)


def keystroke(driver, before, key, box_id="search"):
    box = driver.find_element(By.ID, box_id)
    box.send_keys(Keys.CONTROL, "a")
    box.send_keys(Keys.BACKSPACE)
    if before:
        box.send_keys(before)
    time.sleep(0.2)
    driver.execute_script(WATCH_KEY, box_id)
    box.send_keys(key)
    value = wait_for(driver, "bench_key")
    box.send_keys(Keys.CONTROL, "a")
    box.send_keys(Keys.BACKSPACE)
    return value


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("nomsek")
    parser.add_argument("dir")
    parser.add_argument("mask")
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    nomsek = os.path.abspath(args.nomsek)

    scratch = tempfile.mkdtemp(prefix="nomsek-bench-page.")
    page = os.path.join(scratch, "stick.html")
    with open(page, "wb") as out:
        subprocess.run([nomsek, "--html", "-m", args.mask], cwd=args.dir,
                       stdout=out, check=True)
    driver, profile = browser()
    first, narrow, broad, calls = [], [], [], []
    try:
        for _ in range(args.runs + 1):
            driver.get("about:blank")
            driver.get("file://" + page)
            first.append(wait_for(driver, "bench_first_rows"))
            narrow.append(keystroke(driver, "marimb", "a"))
            broad.append(keystroke(driver, "", "m"))
            calls.append(keystroke(driver, "D1", "1", "uses"))
        entries = int(driver.execute_script(
            "return document.getElementById('places').dataset.shown"))
    finally:
        driver.quit()
        shutil.rmtree(profile, ignore_errors=True)
    size = os.path.getsize(page)
    shutil.rmtree(scratch)
    # The first run warms the caches and is left out.
    median = lambda runs: statistics.median(runs[1:])
    print(f"page: {size} bytes, {entries} entries, "
          f"{size / entries:.1f} bytes an entry")
    print(f"page: first rows {median(first):.0f} ms (goal under 1000)")
    print(f"page: keystroke \"marimb\" to \"marimba\" "
          f"{median([k[0] for k in narrow]):.0f} ms, "
          f"{narrow[-1][1]} rows (goal under 100)")
    print(f"page: keystroke \"m\" into the empty box "
          f"{median([k[0] for k in broad]):.0f} ms, {broad[-1][1]} rows")
    print(f"page: keystroke \"D1\" to \"D11\" in the calls box "
          f"{median([k[0] for k in calls]):.0f} ms, {calls[-1][1]} rows")


if __name__ == "__main__":
    sys.exit(main())
