"""Checks that nomsek's --csv and --json give the entries of its listing.

    python3 check_data_forms.py LISTING CSV JSON [FOLDER]

LISTING is the tab-separated listing of a run, CSV and JSON the output of
the same run with --csv and --json.  Every entry must stand in all three,
in the same order, with the same fields, and the calls of the CSV and the
JSON must agree.  The CSV and the JSON are read as
UTF-8, strictly, by Python's csv and json modules.  A name's bytes
0x80-0xFF are the characters of the same number there; a path is its
UTF-8, each byte that is not part of a valid UTF-8 sequence U+FFFD, and
then the JSON's file_bytes holds the path's bytes in base64.  A control
character of a path is a '?' in the listing.

With FOLDER, the folder the run was made in, every file is opened by its
path (or file_bytes) there; a file inside a disk image is read by mtools.

    python3 check_data_forms.py --links JSON LINKS_CSV LINKS_JSON

checks the output of --links --csv and --links --json against the --json
of the same run without patterns: the two agree row by row, every entry
that holds a thing has one row "holds" for it, every call of every entry
one row "calls", and nothing else is there (no row for a holder and a
caller together); each thing's state fits its rows.
"""
import base64
import csv
import json
import os
import re
import subprocess
import sys

KINDS = {".PCG": "program set", ".STY": "style", ".ARR": "arrangement",
         ".BSQ": "backing sequence", ".SNG": "song"}
HEADER = ["name", "location", "file", "kind", "detail", "style",
          "arrangement", "programs"]


def fail(what):
    print(what)
    sys.exit(1)


def path_text(raw):
    """The path's bytes as text: UTF-8, U+FFFD for each invalid byte."""
    text, i = [], 0
    while i < len(raw):
        for n in (1, 2, 3, 4):
            try:
                text.append(raw[i:i + n].decode("utf-8"))
                i += n
                break
            except UnicodeDecodeError:
                pass
        else:
            text.append("\ufffd")
            i += 1
    return "".join(text)


def listing_entries(path):
    data = open(path, "rb").read()
    lines = data.split(b"\n")
    if lines[-1] != b"":
        fail("the listing does not end in a line end")
    entries = []
    for line in lines[2:-1]:
        name, location, file, detail = line.split(b"\t", 3)
        entries.append((name.decode("latin-1").rstrip(" "),
                        location.decode("ascii"), file,
                        detail.decode("ascii")))
    return entries


def shown(path):
    """The path as the listing writes it: C0 and C1 controls as '?'."""
    return re.sub("[\x00-\x1f\x7f-\x9f]", "?", path)


def uses_of(detail):
    if detail.endswith("empty"):
        detail = detail[:-5]
    if not detail.startswith("uses "):
        return []
    return [item.lstrip(" ") for item in detail[5:].split(",")]


def open_found(folder, raw):
    """Opens the file a listing names, in the folder or through mtools."""
    parts = raw.replace(b"\\", b"/").split(b"/")
    at = os.fsencode(folder)
    for i, part in enumerate(parts):
        at = os.path.join(at, part)
        if i + 1 < len(parts) and os.path.isfile(at):
            inner = b"::/" + b"/".join(parts[i + 1:])
            env = dict(os.environ, LC_ALL="C.UTF-8", MTOOLS_SKIP_CHECK="1")
            got = subprocess.run([b"mtype", b"-i", at, inner], env=env,
                                 capture_output=True)
            if got.returncode != 0 or not got.stdout:
                fail("cannot read %r in its image" % raw)
            return
    with open(at, "rb") as f:
        if not f.read(1):
            fail("%r is empty" % raw)


def check_object(obj, raw_file):
    keys = HEADER + ["uses", "empty"]
    try:
        raw_file.decode("utf-8")
    except UnicodeDecodeError:
        keys.append("file_bytes")
        got = base64.b64decode(obj.get("file_bytes", ""), validate=True)
        if re.sub(b"[\\x00-\\x1f\\x7f]|\\xc2[\\x80-\\x9f]", b"?",
                  got) != raw_file:
            fail("JSON file_bytes %r for %r" % (obj.get("file_bytes"),
                                                raw_file))
    if sorted(obj) != sorted(keys):
        fail("JSON keys %r" % sorted(obj))


LINKS_HEADER = ["place", "kind", "label", "state", "role", "name",
                "location", "file", "file_kind", "empty"]


def slot_labels():
    """The labels of the slots the keyboard has, by kind of thing."""
    digits = [f"{a}{b}" for a in "12345678" for b in "12345678"]
    styles = ([f"P{a}{b}" for a in "123456" for b in "12345678"] +
              [f"{bank}{n}" for bank in "UC" for n in "1234"] +
              [f"D{a}{b}" for a in "123456" for b in "12345678"])
    return {"program": {bank + d for bank in "ABCD" for d in digits} |
            {f"Dr{n}" for n in range(1, 9)},
            "style": set(styles),
            "arrangement": {"A" + d for d in digits}}


def held_by(entry):
    """The thing an entry holds, as (kind, label), or None."""
    location = entry["location"]
    if entry["kind"] == "program set" and (
            re.fullmatch("D[1-8][1-8]", location) or location in ("Dr7",
                                                                  "Dr8")):
        return ("program", location)
    if entry["kind"] == "style" and location in ("U1", "U2", "U3", "U4"):
        return ("style", location)
    if entry["kind"] == "arrangement" and re.fullmatch("A[1-8][1-8]",
                                                       location):
        return ("arrangement", location)
    return None


def check_links(entries_path, csv_path, json_path):
    with open(entries_path, encoding="utf-8") as f:
        entries = [json.loads(line) for line in f.read().split("\n")[:-1]]
    with open(csv_path, encoding="utf-8", errors="strict", newline="") as f:
        rows = list(csv.reader(f, strict=True))
    with open(json_path, encoding="utf-8", errors="strict",
              newline="") as f:
        objects = [json.loads(line) for line in f.read().split("\n")[:-1]]
    if not rows or rows[0] != LINKS_HEADER:
        fail("links CSV header: %r" % (rows[:1],))
    if len(rows) - 1 != len(objects):
        fail("links: CSV %d rows, JSON %d" % (len(rows) - 1, len(objects)))
    for row, obj in zip(rows[1:], objects):
        if list(obj) != LINKS_HEADER or not isinstance(obj["empty"], bool):
            fail("links JSON keys %r" % list(obj))
        got = [str(v).lower() if isinstance(v, bool) else v
               for v in obj.values()]
        if row != got:
            fail("links CSV %r, JSON %r" % (row, got))
    labels = slot_labels()
    want = []
    for e in entries:
        who = (e["name"], e["location"], e["file"], e["kind"], e["empty"])
        thing = held_by(e)
        if thing is not None:
            want.append(("holds",) + thing + who)
        calls = [("style", e["style"]), ("arrangement", e["arrangement"])]
        calls += [("program", label) for label in e["programs"]]
        for kind, label in calls:
            if label in labels[kind]:
                want.append(("calls", kind, label) + who)
    got = [(o["role"], o["kind"], o["label"], o["name"], o["location"],
            o["file"], o["file_kind"], o["empty"]) for o in objects]
    if sorted(got) != sorted(want):
        extra = sorted(set(got) - set(want))[:3]
        lost = sorted(set(want) - set(got))[:3]
        fail("links: %d rows, %d holders and calls; more %r, fewer %r" %
             (len(got), len(want), extra, lost))
    roles = {}
    for o in objects:
        thing = (o["place"], o["kind"], o["label"], o["state"])
        roles.setdefault(thing, set()).add(o["role"])
    for (place, kind, label, state), seen in roles.items():
        fits = {"held": {"holds", "calls"}, "unused": {"holds"},
                "not known": {"holds"},
                "missing": {"calls"}, "built in": {"calls"}}
        if fits.get(state) != seen:
            fail("links: %s %s %s is %s with rows %r" %
                 (place, kind, label, state, sorted(seen)))
    print("%d links agree" % len(objects))


def main():
    if sys.argv[1] == "--links":
        check_links(*sys.argv[2:5])
        return
    entries = listing_entries(sys.argv[1])
    raw = open(sys.argv[2], "rb").read()
    with open(sys.argv[2], encoding="utf-8", errors="strict",
              newline="") as f:
        rows = list(csv.reader(f, strict=True))
    if not rows or rows[0] != HEADER:
        fail("CSV header: %r" % (rows[:1],))
    if raw.count(b"\r\n") < len(rows) or b"\n" in raw.replace(b"\r\n", b""):
        fail("CSV records must end in CRLF")
    with open(sys.argv[3], encoding="utf-8", errors="strict",
              newline="") as f:
        objects = [json.loads(line) for line in f.read().split("\n")[:-1]]
    if not (len(entries) == len(rows) - 1 == len(objects)):
        fail("counts: listing %d, CSV %d, JSON %d" %
             (len(entries), len(rows) - 1, len(objects)))
    for (name, location, raw_file, detail), row, obj in zip(
            entries, rows[1:], objects):
        file = path_text(raw_file)
        kind = KINDS[file[file.rfind("."):].upper()]
        want = [name, location, file, kind, detail]
        if row[:2] + [shown(row[2])] + row[3:5] != want:
            fail("CSV %r, listing %r" % (row, want))
        calls = [obj["style"] or "", obj["arrangement"] or "",
                 " ".join(obj["programs"])]
        if row[5:] != calls:
            fail("CSV calls %r, JSON calls %r" % (row[5:], calls))
        got = [obj["name"], obj["location"], shown(obj["file"]),
               obj["kind"], obj["detail"]]
        if got != want:
            fail("JSON %r, listing %r" % (got, want))
        if obj["uses"] != uses_of(detail):
            fail("JSON uses %r for %r" % (obj["uses"], detail))
        if obj["empty"] is not detail.endswith("empty"):
            fail("JSON empty %r for %r" % (obj["empty"], detail))
        check_object(obj, raw_file)
        if len(sys.argv) > 4:
            found = obj.get("file_bytes")
            open_found(sys.argv[4], base64.b64decode(found) if found
                       else obj["file"].encode("utf-8"))
    print("%d entries agree" % len(entries))


main()
