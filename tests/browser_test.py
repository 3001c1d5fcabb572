#!/usr/bin/env python3
"""The HTML page in a real browser: Debian's Chromium, headless, driven
through chromedriver.

    browser_test.py NOMSEK FIXTURES OUTDIR

Makes the pages of the example files, of a small stick of disk images and
of a folder of hostile names with NOMSEK --html, and for each page checks
that it loads with no console message and no request beyond the page
itself; that typing each pattern of a table into the name box shows
exactly the entries that NOMSEK lists for that pattern, in order; that the
calls box shows the entries that nomsek --uses lists; that each call
leads where nomsek --links says, and each count opens to its callers;
that HTML Tidy finds nothing wrong with it; that hostile names and
paths are shown as text and run nothing; and that the README's picture of
the examples' page, docs/page.png, shows the counts and entries that the
page shows now.  A screenshot of each page, at a
desktop's and at a phone's width, goes to OUTDIR.

Exits 77 (a skip for CTest) when Chromium, chromedriver or Selenium is
missing; scripts/test installs them.
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile

import headless_chromium
import page_picture

try:
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
    from selenium.webdriver.support.ui import WebDriverWait
except ImportError:
    pass  # start_browser says so and skips

SKIP = 77

# Patterns typed into the name box, each compared with the command line's
# answer for the same pattern: plain text, case, every wildcard, spaces,
# stars against names that begin with or hold a star, a zero byte inside a
# name, markup characters and bytes above 0x7F.
PATTERNS = [
    "piano", "PIANO", "p?ano", "pi*o", "#", "D#", "##", "*", "**", "***",
    "*a", "a*", "a*c", "e.", " ", "o b", "pi*o b", "?", "??????????",
    "???????????", "ba", "*ba", "a", "x*y", "b*c", "b?c", "#1", "pad #",
    "str*ngs", "r*n", "kit", "<", "</", "&", "&amp;", "\"", "'", "<!--",
    "caf\u00e9", "\u00e9", "\u00ff", "\u00c9", "\u00e9*\u00ff", "zzz",
]

# Labels typed into the calls box, each compared with the entries that
# nomsek --uses lists for it: with and without a kind, wildcards, case.
CALLS = ["D11", "d11", "Dr*", "D1#", "U?", "A11", "p11", "?", "*", "p:D11",
         "P:a11", "s:D11", "style:U*", "a:A1?", "arrangement:*", "p:Dr7",
         "program:D4#", "s:P1?", "a:D11", "D9#"]


def command_bytes(text, encoding="latin-1"):
    """A pattern as the bytes of a command line: characters up to U+00FF
    are the bytes of the same numbers, as the page reads names; or the
    pattern's UTF-8, as a terminal gives it, which nomsek reads the same."""
    return text.encode(encoding)


def statuses(cwd):
    """What nomsek may end with in cwd: 2 as well in the folder of cut
    files, whose entries cut short in their calls it tells of."""
    return {0, 2} if os.path.basename(cwd) == "damaged" else {0}


def called(nomsek, cwd, mask, label):
    """What nomsek --json lists of the entries that call label: none where
    no slot has such a label, which the command line refuses."""
    result = subprocess.run([nomsek, "--uses", label], cwd=cwd,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            check=False)
    if result.stderr.endswith(b": no such slot\n"):
        assert result.returncode == 2, (label, result.stderr)
        return []
    return listed(nomsek, cwd, mask, "*" * 11, ["--uses", label])


def listed(nomsek, cwd, mask, pattern, options=(), encoding="latin-1"):
    """What nomsek --json lists for one pattern: name, location, file, kind."""
    result = subprocess.run(
        [nomsek, "--json", *options, "-m", mask,
         command_bytes(pattern, encoding)],
        cwd=cwd,
        stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False)
    assert result.returncode in statuses(cwd), (pattern, result.stderr)
    rows = []
    for line in result.stdout.decode("utf-8").splitlines():
        e = json.loads(line)
        rows.append([e["name"], e["location"], e["file"], e["kind"]])
    return rows


def all_entries(nomsek, cwd, mask):
    """Every entry as nomsek --json gives it, with its uses."""
    result = subprocess.run(
        [nomsek, "--json", "-m", mask, "*" * 11], cwd=cwd,
        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=False)
    assert result.returncode in statuses(cwd), mask
    return [json.loads(line)
            for line in result.stdout.decode("utf-8").splitlines()]


def links(nomsek, cwd, mask):
    """nomsek --links --json: the things of each place, each with its
    holder and its callers, in the order given."""
    result = subprocess.run([nomsek, "--links", "--json", "-m", mask],
                            cwd=cwd, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, check=False)
    assert result.returncode in statuses(cwd), mask
    holders, callers = {}, {}
    for line in result.stdout.decode("utf-8").splitlines():
        row = json.loads(line)
        thing = (row["place"], row["kind"], row["label"], row["state"])
        holders.setdefault(thing, [])
        callers.setdefault(thing, [])
        entry = [row["name"], row["location"], row["file"]]
        (holders if row["role"] == "holds" else callers)[thing].append(entry)
    # Each holder with the thing's callers; a thing none holds as one
    # without a name or file.
    things = {}
    for thing, held in holders.items():
        for name, _, file in held or [["", "", ""]]:
            things[thing + (name, file)] = callers[thing]
    return things


def start_browser():
    started = headless_chromium.start(logs=True)
    if started is None:
        print("skipped: Chromium, chromedriver or python3-selenium is "
              "missing (scripts/test installs them)")
        sys.exit(SKIP)
    return started


class Page:
    """One page in the browser."""

    def __init__(self, driver, path):
        self.driver = driver
        self.url = "file://" + os.path.abspath(path)
        driver.get_log("performance")
        driver.get_log("browser")
        driver.get(self.url)

    def messages(self):
        return self.driver.get_log("browser")

    def requests(self):
        """What the page asked for beyond itself (the browser's own pages
        log theirs too)."""
        urls = []
        for entry in self.driver.get_log("performance"):
            message = json.loads(entry["message"])["message"]
            params = message.get("params", {})
            if message["method"] == "Network.requestWillBeSent" and \
                    params.get("documentURL") == self.url and \
                    params["request"]["url"] != self.url:
                urls.append(params["request"]["url"])
        return urls

    def type_into(self, box, text):
        element = self.driver.find_element(By.ID, box)
        element.send_keys(Keys.CONTROL, "a")
        element.send_keys(Keys.BACKSPACE)
        if text:
            element.send_keys(text)
        assert element.get_attribute("value") == text, (box, text)

    def rows(self):
        """The entries on show, drawn to the last one first."""
        return self.driver.execute_script("""
            const main = document.getElementById("places");
            if (Number(main.dataset.drawn) < Number(main.dataset.shown))
                window.dispatchEvent(new Event("beforeprint"));
            return Array.from(document.querySelectorAll(".entry"))
                .filter((e) => e.checkVisibility())
                .map((e) => [e.dataset.name, e.dataset.label,
                             e.dataset.file, e.dataset.kind]);""")


class Checks:
    def __init__(self):
        self.failures = 0
        self.passed = 0

    def equal(self, what, got, expected):
        if got == expected:
            self.passed += 1
            return
        self.failures += 1
        print(f"FAIL {what}\n  page:         {got!r}\n"
              f"  command line: {expected!r}")

    def true(self, what, value):
        self.equal(what, bool(value), True)


def check_page(checks, driver, nomsek, name, cwd, mask, out):
    """The common checks of one page of every entry that mask names."""
    path = os.path.join(out, name + ".html")
    with open(path, "wb") as page:
        status = subprocess.run([nomsek, "--html", "-m", mask], cwd=cwd,
                                stdout=page, stderr=subprocess.DEVNULL,
                                check=False).returncode
        assert status in statuses(cwd), mask
    if shutil.which("tidy") is not None:  # HTML Tidy finds nothing to say
        tidy = subprocess.run(["tidy", "-q", "-e", path], capture_output=True,
                              text=True)
        checks.equal(f"{name}: tidy", [tidy.returncode, tidy.stderr], [0, ""])
    page = Page(driver, path)
    checks.equal(f"{name}: console messages", page.messages(), [])
    checks.equal(f"{name}: requests", page.requests(), [])
    entries = all_entries(nomsek, cwd, mask)
    checks.equal(f"{name}: every entry", page.rows(),
                 [[e["name"], e["location"], e["file"], e["kind"]]
                  for e in entries])
    driver.save_screenshot(os.path.join(out, name + ".png"))
    if name == "examples":
        check_picture(checks, driver, entries)
    for pattern in PATTERNS:
        page.type_into("search", pattern)
        rows = page.rows()
        checks.equal(f"{name}: pattern {pattern!r}", rows,
                     listed(nomsek, cwd, mask, pattern))
        if not pattern.isascii():
            checks.equal(f"{name}: pattern {pattern!r} in UTF-8", rows,
                         listed(nomsek, cwd, mask, pattern,
                                encoding="utf-8"))
    page.type_into("search", "")
    for label in CALLS:
        page.type_into("uses", label)
        checks.equal(f"{name}: calls {label!r}", page.rows(),
                     called(nomsek, cwd, mask, label))
    for bad in ["x:D11", "p:", "program:"]:
        page.type_into("uses", bad)
        checks.true(f"{name}: {bad!r} marks the calls box", driver.execute_script(
            "return document.getElementById('uses').matches(':invalid')"))
    page.type_into("uses", "")
    check_links(checks, driver, name, links(nomsek, cwd, mask))
    checks.equal(f"{name}: console messages after typing", page.messages(),
                 [])
    checks.equal(f"{name}: requests after typing", page.requests(), [])
    driver.set_window_size(390, 844)
    driver.save_screenshot(os.path.join(out, name + "-phone.png"))
    driver.set_window_size(1000, 1000)
    return page


def check_picture(checks, driver, entries):
    """The README's picture of the examples' page shows what the page of
    this nomsek shows: the same counts and entries (scripts/page-picture
    takes it again)."""
    picture = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                           "..", "docs", "page.png")
    checks.true("docs/page.png: under 150 KiB",
                os.path.getsize(picture) < 150 * 1024)
    got = page_picture.read_shown(picture)
    now = page_picture.shown(driver)
    checks.equal("docs/page.png: the page's counts, as the picture shows "
                 "them (scripts/page-picture takes it again)",
                 got and got["counts"], now["counts"])
    checks.equal("docs/page.png: the page's entries, as the picture shows "
                 "them (scripts/page-picture takes it again)",
                 got and got["entries"],
                 [[e["name"], e["location"], e["file"], e["kind"]]
                  for e in entries])


# Each entry on the page: who it is, its place, its calls (kind, label,
# how it is shown, whom a link leads to) and what its callers show, once
# every list of callers is open (they are made when opened).
PAGE_LINKS = """
const done = arguments[arguments.length - 1];
for (const d of document.querySelectorAll("details.callers")) d.open = true;
const who = (e) => [e.dataset.name, e.dataset.label, e.dataset.file];
const target = (a) => who(document.getElementById(a.getAttribute("href").slice(1)));
requestAnimationFrame(() => setTimeout(() => done(
    Array.from(document.querySelectorAll(".entry")).map((e) => {
  const callers = e.querySelector("details.callers");
  return {
    who: who(e),
    place: e.closest("details.place").querySelector("summary")
      .firstChild.textContent.trim(),
    calls: Array.from(e.querySelectorAll(".call")).map((c) => [
      c.dataset.kind, c.textContent, c.className,
      c.tagName === "A" ? target(c) : null]),
    unused: e.querySelector(".unused") !== null,
    unknown: e.querySelector(".unknown") !== null,
    count: callers === null ? null : callers.querySelector("summary").textContent,
    callers: callers === null ? [] :
      Array.from(callers.querySelectorAll("a.caller")).map(target),
  };
}))));"""


def check_links(checks, driver, name, things):
    """Every thing of nomsek --links as the page shows it: a held thing's
    holder is called by its callers, and each caller's call of it leads
    to a holder of it; an unused one says so, and one not known
    (calls of its kind cut off in its place) says that; a missing call is marked
    missing, a call of the keyboard's own is no link.  Where the mask's
    file part leaves files of a place out, their entries are not on the
    page, yet count: a call of a thing that only they hold is marked as
    held away, and a holder's count of callers counts theirs too."""
    entries = driver.execute_async_script(PAGE_LINKS)
    by_entry = {(e["who"][2], e["who"][1]): e for e in entries}
    holders = {}
    for (place, kind, label, state, holder, file), _ in things.items():
        if file and (file, label) in by_entry:
            holders.setdefault((place, kind, label), []).append(
                by_entry[(file, label)]["who"])
    missing = 0
    for (place, kind, label, state, holder, file), callers in things.items():
        thing = f"{name}: {place} {kind} {label} {state}"
        on_page = [c for c in callers if (c[2], c[1]) in by_entry]
        if file and (file, label) in by_entry:
            e = by_entry[(file, label)]
            checks.equal(thing + ": holder", [e["who"][0], e["place"]],
                         [holder, place])
            if state in ("unused", "not known"):
                checks.equal(thing + ": shown unused or not known",
                             [e["unused"], e["unknown"], e["count"]],
                             [state == "unused", state == "not known",
                              None])
            else:
                checks.equal(thing + ": callers",
                             [e["count"], e["callers"]],
                             [f"called by {len(callers)}", on_page])
        missing += state == "missing"
        for caller in on_page:
            calls = by_entry[(caller[2], caller[1])]["calls"]
            shown = [c for c in calls if c[0] == kind and c[1] == label]
            if state == "held" and (place, kind, label) in holders:
                checks.true(thing + f": {caller[0]} leads to a holder",
                            len(shown) == 1 and shown[0][3] in
                            holders[(place, kind, label)])
            else:
                checks.equal(thing + f": {caller[0]}'s call",
                             [c[2:] for c in shown],
                             [["call missing" if state == "missing" else
                               "call away" if state == "held" else
                               "call", None]])
    counts = driver.execute_script(
        "return document.getElementById('counts').textContent")
    checks.true(f"{name}: {missing} missing links counted in {counts!r}",
                f"\u00b7 {missing} missing link" in counts)


def check_following(checks, driver, out, name):
    """A call's link shows the entry it names, even one that the box
    leaves out, in a place that is folded."""
    page = Page(driver, os.path.join(out, name + ".html"))
    caller, holder = driver.execute_script("""
        const link = document.querySelector("a.call");
        const to = document.getElementById(link.getAttribute("href").slice(1));
        to.closest("details.place").open = false;
        return [link.closest(".entry"), to].map((e) => e.id);""")
    caller_name = driver.find_element(By.ID, caller).get_attribute("data-name")
    page.type_into("search", caller_name)
    checks.equal(f"{name}: the box leaves the called entry out",
                 driver.execute_script(
                     "return document.getElementById(arguments[0])", holder),
                 None)
    driver.find_element(By.CSS_SELECTOR, f"#{caller} a.call").click()
    checks.equal(f"{name}: the link's entry is shown", driver.execute_script("""
        const to = document.getElementById(arguments[0]);
        const box = to.getBoundingClientRect();
        const header = document.querySelector("header").getBoundingClientRect();
        return [location.hash, to.matches(":target"), to.checkVisibility(),
                box.top >= header.bottom && box.bottom <= window.innerHeight];""",
                                                       holder),
                 ["#" + holder, True, True, True])
    driver.find_element(By.CSS_SELECTOR,
                        f"#{holder} details.callers > summary").click()
    caller = WebDriverWait(driver, 5).until(lambda d: d.find_element(
        By.CSS_SELECTOR, f"#{holder} details.callers a.caller"))
    checks.true(f"{name}: a count opens to its callers",
                caller.is_displayed())
    driver.save_screenshot(os.path.join(out, name + "-link.png"))


def check_hostile(checks, driver, nomsek, cwd, out):
    """Markup, quotes, "&" and bytes above 0x7F in names, paths, the mask
    and the patterns are shown as the text they are, and run nothing."""
    mask = "hostile/**/*.*"
    check_page(checks, driver, nomsek, "hostile", cwd, mask, out)
    places = driver.execute_script("""
        return Array.from(document.querySelectorAll("details.place > summary"))
            .map((s) => s.firstChild.textContent);""")
    files = list(dict.fromkeys(os.path.dirname(e["file"])
                               for e in all_entries(nomsek, cwd, mask)))
    checks.equal("hostile: places", [p.rstrip(" ") for p in places], files)
    checks.equal("hostile: names shown as text", driver.execute_script("""
        return Array.from(document.querySelectorAll(".entry .n"))
            .map((n) => n.textContent);"""),
                 [e["name"] for e in all_entries(nomsek, cwd, mask)])
    checks.equal("hostile: no script of a name ran",
                 driver.execute_script("return window.pwned === undefined"),
                 True)
    checks.equal("hostile: no element of a name",
                 driver.execute_script(
                     "return document.querySelectorAll('img, b').length"), 0)

    # The mask and the patterns in the header.
    patterns = ["<script>", "\"&'", "caf\u00e9"]
    path = os.path.join(out, "hostile-header.html")
    with open(path, "wb") as html:
        subprocess.run([nomsek, "--html", "-m", mask] +
                       [command_bytes(p) for p in patterns], cwd=cwd,
                       stdout=html, check=True)
    Page(driver, path)
    checks.equal("hostile: mask in the header", driver.execute_script(
        "return document.querySelector('h1 code').textContent"), mask)
    checks.equal("hostile: patterns in the header", driver.execute_script(
        "return Array.from(document.querySelectorAll('#searched code'))"
        ".map((c) => c.textContent)"), patterns)
    checks.equal("hostile: no script of a pattern ran",
                 driver.execute_script("return window.pwned === undefined "
                                       "&& document.scripts.length === 2"),
                 True)


def main():
    nomsek, fixtures, out = sys.argv[1:4]
    nomsek = os.path.abspath(nomsek)
    os.makedirs(out, exist_ok=True)
    driver, profile = start_browser()
    scratch = tempfile.mkdtemp(prefix="nomsek-pages.")
    checks = Checks()
    try:
        examples = os.path.join(scratch, "examples")
        os.makedirs(examples)
        subprocess.run([fixtures, "examples", examples], check=True)
        subprocess.run([fixtures, "pages", scratch], check=True)
        check_page(checks, driver, nomsek, "examples", examples, "*.*", out)
        check_page(checks, driver, nomsek, "stick",
                   os.path.join(scratch, "stick"), "**/*.*", out)
        check_page(checks, driver, nomsek, "damaged",
                   os.path.join(scratch, "damaged"), "**/*.*", out)
        # Only the styles chosen: their programs held by the files left
        # out, their callers there too.
        check_page(checks, driver, nomsek, "stick-styles",
                   os.path.join(scratch, "stick"), "**/*.STY", out)
        check_hostile(checks, driver, nomsek, scratch, out)
        check_following(checks, driver, out, "examples")
        check_following(checks, driver, out, "stick")
    finally:
        driver.quit()
        shutil.rmtree(scratch)
        shutil.rmtree(profile, ignore_errors=True)
    print(f"screenshots in {out}")
    print(f"{checks.passed} passed, {checks.failures} failed")
    return 1 if checks.failures else 0


if __name__ == "__main__":
    sys.exit(main())
