"""Checks that nomsek's --csv and --json give the entries of its listing.

    python3 check_data_forms.py LISTING CSV JSON

LISTING is the tab-separated listing of a run, CSV and JSON the output of
the same run with --csv and --json.  Every entry must stand in all three,
in the same order, with the same fields, and the calls of the CSV and the
JSON must agree; the CSV is read by Python's csv
module and every JSON line by its json module.  Bytes 0x80-0xFF of the
listing are the characters of the same number in the other two; a
control character of a path is a '?' in the listing.
"""
import csv
import io
import json
import re
import sys

KINDS = {".PCG": "program set", ".STY": "style", ".ARR": "arrangement",
         ".BSQ": "backing sequence", ".SNG": "song"}


def fail(what):
    print(what)
    sys.exit(1)


def listing_entries(path):
    text = open(path, "rb").read().decode("latin-1")
    lines = text.split("\n")
    if lines[-1] != "":
        fail("the listing does not end in a line end")
    entries = []
    for line in lines[2:-1]:
        name, location, file, detail = line.split("\t", 3)
        entries.append((name.rstrip(" "), location, file, detail))
    return entries


def shown(path):
    """The path as the listing writes it: C0 and C1 controls as '?'."""
    path = re.sub("\xc2[\x80-\x9f]", "?", path)
    return re.sub("[\x00-\x1f\x7f]", "?", path)


def uses_of(detail):
    if detail.endswith("empty"):
        detail = detail[:-5]
    if not detail.startswith("uses "):
        return []
    return [item.lstrip(" ") for item in detail[5:].split(",")]


def main():
    entries = listing_entries(sys.argv[1])
    raw = open(sys.argv[2], "rb").read().decode("latin-1")
    rows = list(csv.reader(io.StringIO(raw, newline=""), strict=True))
    if not rows or rows[0] != ["name", "location", "file", "kind", "detail",
                               "style", "arrangement", "programs"]:
        fail("CSV header: %r" % (rows[:1],))
    if raw.count("\r\n") < len(rows) or "\n" in raw.replace("\r\n", ""):
        fail("CSV records must end in CRLF")
    objects = [json.loads(line) for line in
               open(sys.argv[3], "rb").read().decode("utf-8").splitlines()]
    if not (len(entries) == len(rows) - 1 == len(objects)):
        fail("counts: listing %d, CSV %d, JSON %d" %
             (len(entries), len(rows) - 1, len(objects)))
    for (name, location, file, detail), row, obj in zip(entries, rows[1:],
                                                        objects):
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
        if sorted(obj) != ["arrangement", "detail", "empty", "file", "kind",
                           "location", "name", "programs", "style", "uses"]:
            fail("JSON keys %r" % sorted(obj))
    print("%d entries agree" % len(entries))


main()
