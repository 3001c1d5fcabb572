"""The picture of the page in the README, docs/page.png, and what it shows.

    page_picture.py NOMSEK EXAMPLES PICTURE

Makes the page of the example files with NOMSEK --html, opens it in
headless Chromium and saves it as PICTURE, a PNG of the whole page at a
desktop's width.  What the page shows, its counts and its entries (name,
location, file, kind), goes into the PNG as a text chunk, "nomsek page",
so that the browser test can tell the picture from a page that the
program would now make otherwise (scripts/page-picture makes it anew).

Exits 77 when Chromium, chromedriver or Selenium is missing.
"""

import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

import headless_chromium

KEY = b"nomsek page"
WIDTH = 900


def shown(driver):
    """What the open page shows: its counts and its entries on show."""
    return driver.execute_script("""
        return {
          counts: document.getElementById("counts").textContent,
          entries: Array.from(document.querySelectorAll(".entry"))
            .filter((e) => e.checkVisibility())
            .map((e) => [e.dataset.name, e.dataset.label, e.dataset.file,
                         e.dataset.kind]),
        };""")


def chunks(png):
    """The chunks of a PNG: (type, data), each checked."""
    if png[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    at, found = 8, []
    while at < len(png):
        length, kind = struct.unpack(">I4s", png[at:at + 8])
        data = png[at + 8:at + 8 + length]
        crc, = struct.unpack(">I", png[at + 8 + length:at + 12 + length])
        if len(data) != length or zlib.crc32(kind + data) != crc:
            raise ValueError("a PNG chunk is cut or damaged")
        found.append((kind, data))
        at += 12 + length
    return found


def chunk(kind, data):
    return (struct.pack(">I4s", len(data), kind) + data +
            struct.pack(">I", zlib.crc32(kind + data)))


def with_text(png, text):
    """The PNG with the text chunk KEY after its header chunk."""
    parts = [chunk(kind, data) for kind, data in chunks(png)
             if not (kind == b"tEXt" and data.startswith(KEY + b"\0"))]
    tag = chunk(b"tEXt", KEY + b"\0" + text.encode("latin-1"))
    return png[:8] + parts[0] + tag + b"".join(parts[1:])


def read_shown(path):
    """What the picture at path says the page shows, or None."""
    with open(path, "rb") as f:
        for kind, data in chunks(f.read()):
            if kind == b"tEXt" and data.startswith(KEY + b"\0"):
                return json.loads(data[len(KEY) + 1:].decode("latin-1"))
    return None


def pixels(png):
    """The width, height and RGB rows of an 8-bit RGB or RGBA PNG."""
    parts = chunks(png)
    width, height, depth, colour, _, _, interlace = struct.unpack(
        ">IIBBBBB", parts[0][1])
    if depth != 8 or colour not in (2, 6) or interlace:
        raise ValueError("not a plain 8-bit RGB or RGBA PNG")
    size = 3 if colour == 2 else 4
    raw = zlib.decompress(b"".join(d for k, d in parts if k == b"IDAT"))
    stride = width * size
    rows, above = [], bytearray(stride)
    for y in range(height):
        at = y * (stride + 1)
        kind, row = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        if kind == 1:
            for i in range(size, stride):
                row[i] = (row[i] + row[i - size]) & 255
        elif kind == 2:
            row = bytearray((a + b) & 255 for a, b in zip(row, above))
        elif kind == 3:
            for i in range(stride):
                left = row[i - size] if i >= size else 0
                row[i] = (row[i] + ((left + above[i]) >> 1)) & 255
        elif kind == 4:
            for i in range(stride):
                a = row[i - size] if i >= size else 0
                b = above[i]
                c = above[i - size] if i >= size else 0
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                best = a if pa <= pb and pa <= pc else b if pb <= pc else c
                row[i] = (row[i] + best) & 255
        above = row
        rows.append(bytes(row) if size == 3 else
                    bytes(v for i, v in enumerate(row) if i % 4 != 3))
    return width, height, rows


def palette_png(width, height, rows):
    """The picture with at most 256 colours: the most common ones, every
    other pixel as the nearest of them.  A page is mostly a few flat
    colours and the soft edges of its letters, so little is lost, and the
    file is a third of the size."""
    counts = {}
    for row in rows:
        for i in range(0, len(row), 3):
            colour = row[i:i + 3]
            counts[colour] = counts.get(colour, 0) + 1
    kept = sorted(counts, key=lambda c: -counts[c])[:256]
    index = {c: n for n, c in enumerate(kept)}
    for colour in counts:
        if colour not in index:
            index[colour] = min(range(len(kept)), key=lambda n: sum(
                (a - b) ** 2 for a, b in zip(colour, kept[n])))
    data = bytearray()
    for row in rows:
        data.append(0)
        data.extend(index[row[i:i + 3]] for i in range(0, len(row), 3))
    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 3, 0,
                                       0, 0)) +
            chunk(b"PLTE", b"".join(kept)) +
            chunk(b"IDAT", zlib.compress(bytes(data), 9)) +
            chunk(b"IEND", b""))


def take(driver, page, picture):
    """Opens page, draws all of it, shows it at its whole height and saves
    that."""
    driver.set_window_size(WIDTH, 600)
    driver.get("file://" + os.path.abspath(page))
    height = driver.execute_script("""
        window.dispatchEvent(new Event("beforeprint"));
        return document.documentElement.scrollHeight;""")
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
        "width": WIDTH, "height": height, "deviceScaleFactor": 1,
        "mobile": False})
    png = palette_png(*pixels(driver.get_screenshot_as_png()))
    # JSON with every character above ASCII escaped: tEXt is Latin-1.
    text = json.dumps(shown(driver), ensure_ascii=True)
    with open(picture, "wb") as f:
        f.write(with_text(png, text))


def main():
    nomsek, examples, picture = sys.argv[1:4]
    started = headless_chromium.start()
    if started is None:
        print("skipped: Chromium, chromedriver or python3-selenium is "
              "missing")
        return 77
    driver, profile = started
    scratch = tempfile.mkdtemp(prefix="nomsek-picture.")
    try:
        page = os.path.join(scratch, "examples.html")
        with open(page, "wb") as html:
            subprocess.run([os.path.abspath(nomsek), "--html", "-m", "*.*"],
                           cwd=examples, stdout=html, check=True)
        take(driver, page, picture)
    finally:
        driver.quit()
        shutil.rmtree(scratch)
        shutil.rmtree(profile, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
