#!/usr/bin/env python3
"""Times nomsek against the tools a user would otherwise reach for.

    bench/run.py [--files N] [--runs R] [--memory-files A,B]
                 [--images N] [--memory-images A,B] [--build DIR]
                 [--archives N] [--memory-archives A,B] [--only PART,...]
                 [--nomsek-args ARGS]... [--timeout S] [--links-cap MIB]

Runs the parts named by --only (all by default): corpus, stick, archives,
sticks, peers, zipped, links, hostile.

Makes a corpus of N keyboard files (a fifth of each kind) with the fixture
writer, then times, in alternation after a warm-up, R runs of each command
and prints the medians and their ratios:

  - a selective search for a name found in about 1% of the entries,
    against grep -r -a -l -i for the same text over the same files;
  - the full listing, against cat of every file to /dev/null;

and the peak memory of the full listing at two corpus sizes, and the
reads a selective search makes per file (strace, where it is installed).

Then it makes a floppy emulator's stick of N 1.44 MB images of ten
keyboard files each, and the same files unpacked into N folders, and times
a selective search over the images (-m '*.IMG/*.*') against the same
search over the folders (-m '*/*.*') and against grep -a -l -i over the
raw images; --links over the images against their full listing, in the
listing form and as CSV; the peak memory of the full listing and of
--links over the images at two stick sizes; and, over the same stick, the
time and peak memory of the same search with the mask '**/*.*' and with
200 '**/' before '*.*', which must cost no more than one.

Last it packs the files of --archives such folders into as many ZIP
archives (Info-ZIP zip) and times a selective search over the archives
(-m '*.zip/*.*') against the same search over the folders and against
unzip -p -qq of every archive to /dev/null, and takes the peak memory of
the full listing of the archives at two counts (--memory-archives).
Then it makes the same N images again as the banks of one banked stick (a
sparse file), as files of a FAT32 backup of a stick (mkfs.fat, mcopy), and
the first 100 as HFE files, and times each selective search against the
same images as files, with the peak memory of each at two sizes.  With
Chromium there, bench/page.py times the HTML page of the corpus and of the
images.

The parts peers, zipped and links read every command's output through a
pipe, take its CPU time, its peak memory (in a run of its own, under GNU
time) and its bytes, and stop a command at --timeout seconds (and
--links at --links-cap MiB of output), telling its figure as a bound.
Each --nomsek-args is measured as a nomsek of its own, beside the others.

  - peers: nomsek beside ripgrep and ugrep: a selective search of the
    corpus, a common text held by about as many entries, --archives
    ZIP archives against ugrep -z, and a stick of N images against
    ripgrep over the same images; and, for what the machine itself
    charges eight busy cores, the CPU time of eight one-thread
    selective searches at once, each over a copy of the corpus of its
    own, against one alone, and the stick's search cut in eight parts,
    a one-thread run each, all at once, against the pool and against
    one thread over all of it;
  - zipped: a ZIP and a solid 7z of a stick of N images, listed as CSV,
    against the images in a folder and against 7z x -so of the 7z, with
    whether the entries are the same, and the peak memory at the stick
    sizes of --memory-images;
  - links: --links over the corpus, one folder, in the listing, CSV and
    JSON forms, against the full listing in each: bytes, time, memory;
  - hostile: hostile containers made by the fixture writer and Debian's
    tools, each under 1.5 MB but an HFE disk, with nomsek's time, peak
    memory, status and messages against 2 s and 100 MB.
"""

import argparse
import csv
import io
import os
import select
import shlex
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

MARKER = "marimba"
MANY_STARS = "**/" * 200 + "*.*"


def run_once(argv, cwd):
    """Runs argv in cwd with its output discarded; the seconds it took.

    posix_spawn keeps the cost of starting the command small and the same
    for every command, so that the ratios are those of the commands.
    """
    actions = [(os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0),
               (os.POSIX_SPAWN_OPEN, 2, os.devnull, os.O_WRONLY, 0)]
    here = os.getcwd()
    os.chdir(cwd)
    try:
        start = time.perf_counter()
        pid = os.posix_spawnp(argv[0], argv, os.environ, file_actions=actions)
        _, status = os.waitpid(pid, 0)
        elapsed = time.perf_counter() - start
    finally:
        os.chdir(here)
    code = os.waitstatus_to_exitcode(status)
    if code not in (0, 1):
        sys.exit(f"{argv[0]}: exit status {code}")
    return elapsed


def peak_memory(argv, cwd):
    """The peak resident size of argv in KiB, as GNU time reports it."""
    result = subprocess.run(["/usr/bin/time", "-f", "%M"] + argv, cwd=cwd,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                            text=True, check=True)
    return int(result.stderr.strip().splitlines()[-1])


def make_corpus(fixtures, directory, files, kind="corpus"):
    subprocess.run([fixtures, kind, directory, str(files)], check=True)
    # Written back before anything is timed, so that no command competes
    # with the disk's writing of what it reads.
    os.sync()


def read_calls(argv, cwd):
    """The read and pread calls argv makes, as strace counts them."""
    if shutil.which("strace") is None:
        return None
    with tempfile.NamedTemporaryFile("r") as counts:
        subprocess.run(["strace", "-c", "-e", "trace=read,pread64", "-o",
                        counts.name] + argv, cwd=cwd, check=True,
                       stdout=subprocess.DEVNULL)
        calls = 0
        for line in counts.read().splitlines():
            fields = line.split()
            if fields and fields[-1] in ("read", "pread64"):
                calls += int(fields[3])
        return calls


def stick(nomsek, fixtures, scratch, args):
    directory = os.path.join(scratch, "stick")
    make_corpus(fixtures, directory, args.images, "stick")
    images = os.path.join(directory, "images")
    folders = os.path.join(directory, "folders")
    names = sorted(os.listdir(images))
    times = {}
    for _ in range(args.runs + 1):
        for name, command, cwd in [
                ("images", [nomsek, "-m", "*.IMG/*.*", MARKER], images),
                ("folders", [nomsek, "-m", "*/*.*", MARKER], folders),
                ("grep", ["grep", "-a", "-l", "-i", MARKER, "--"] + names,
                 images),
                ("full", [nomsek, "-m", "*.IMG/*.*"], images),
                ("links", [nomsek, "--links", "-m", "*.IMG/*.*"], images),
                ("full csv", [nomsek, "--csv", "-m", "*.IMG/*.*"], images),
                ("links csv", [nomsek, "--links", "--csv", "-m", "*.IMG/*.*"],
                 images)]:
            times.setdefault(name, []).append(run_once(command, cwd))
    for _ in range(args.runs + 1):
        for name, mask in [("one **", "**/*.*"), ("200 **", MANY_STARS)]:
            times.setdefault(name, []).append(
                run_once([nomsek, "-m", mask, MARKER], images))
    median = {name: statistics.median(t[1:]) for name, t in times.items()}
    print(f"{args.images} images of ten files each")
    print(f"many **: '**/*.*' {median['one **'] * 1000:.1f} ms, 200 '**/' "
          f"{median['200 **'] * 1000:.1f} ms, "
          f"ratio {median['200 **'] / median['one **']:.2f}")
    for name, mask in [("one **", "**/*.*"), ("200 **", MANY_STARS)]:
        print(f"peak memory, {name}: "
              f"{peak_memory([nomsek, '-m', mask], images)} KiB")
    print(f"images:  nomsek {median['images'] * 1000:.1f} ms, "
          f"same files in folders {median['folders'] * 1000:.1f} ms, "
          f"ratio {median['images'] / median['folders']:.2f}")
    print(f"         grep over the images {median['grep'] * 1000:.1f} ms, "
          f"ratio {median['images'] / median['grep']:.3f}")
    print(f"links:   nomsek --links {median['links'] * 1000:.1f} ms, "
          f"full listing {median['full'] * 1000:.1f} ms, "
          f"ratio {median['links'] / median['full']:.2f}")
    print(f"         --links --csv {median['links csv'] * 1000:.1f} ms, "
          f"--csv {median['full csv'] * 1000:.1f} ms, "
          f"ratio {median['links csv'] / median['full csv']:.2f}")
    print("page of the stick's images:")
    time_page(nomsek, images, "*.IMG/*.*", args.runs)
    shutil.rmtree(directory)
    peaks = []
    for count in [int(n) for n in args.memory_images.split(",")]:
        directory = os.path.join(scratch, f"stick-{count}")
        make_corpus(fixtures, directory, count, "stick")
        images = os.path.join(directory, "images")
        peaks.append((count,
                      peak_memory([nomsek, "-m", "*.IMG/*.*"], images),
                      peak_memory([nomsek, "--links", "-m", "*.IMG/*.*"],
                                  images)))
        shutil.rmtree(directory)
    for count, peak, links in peaks:
        print(f"peak memory, full listing of {count} images: {peak} KiB, "
              f"--links {links} KiB")


def make_archives(fixtures, scratch, count):
    """count ZIP archives of ten keyboard files each, and the same files
    in folders; the two folders."""
    directory = os.path.join(scratch, f"archives-{count}")
    make_corpus(fixtures, directory, count, "stick")
    folders = os.path.join(directory, "folders")
    zips = os.path.join(directory, "zips")
    os.makedirs(zips)
    for name in sorted(os.listdir(folders)):
        subprocess.run(["zip", "-q", "-j", "-r",
                        os.path.join(zips, name + ".zip"),
                        os.path.join(folders, name)], check=True)
    shutil.rmtree(os.path.join(directory, "images"))
    os.sync()
    return directory, folders, zips


def archives(nomsek, fixtures, scratch, args):
    directory, folders, zips = make_archives(fixtures, scratch, args.archives)
    times = compare([
        ("archives", [nomsek, "-m", "*.zip/*.*", MARKER], zips),
        ("folders", [nomsek, "-m", "*/*.*", MARKER], folders),
        ("unzip", ["sh", "-c", 'for f in *.zip; do unzip -p -qq "$f"; done'],
         zips)], None, args.runs)
    print(f"{args.archives} ZIP archives of ten files each")
    print(f"archives: nomsek {times['archives'] * 1000:.1f} ms, "
          f"same files in folders {times['folders'] * 1000:.1f} ms, "
          f"ratio {times['archives'] / times['folders']:.2f}")
    print(f"          unzip -p of every archive {times['unzip'] * 1000:.1f} "
          f"ms, ratio {times['archives'] / times['unzip']:.3f}")
    shutil.rmtree(directory)
    for count in [int(n) for n in args.memory_archives.split(",")]:
        directory, _, zips = make_archives(fixtures, scratch, count)
        print(f"peak memory, full listing of {count} archives: "
              f"{peak_memory([nomsek, '-m', '*.zip/*.*'], zips)} KiB")
def time_page(nomsek, directory, mask, runs):
    """bench/page.py on the page of what mask names in directory, under
    the Python that has Selenium (Debian's, where there is one)."""
    if shutil.which("chromium") is None or shutil.which("chromedriver") is None:
        print("page: not timed, Chromium or chromedriver is missing")
        return
    python = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") \
        else sys.executable
    script = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                          "page.py")
    subprocess.run([python, script, nomsek, directory, mask, "--runs",
                    str(max(runs, 1))], check=True)


def backup_of(images, names, path):
    """A FAT32 backup of a stick holding the images, as mtools writes it."""
    kib = sum(os.path.getsize(os.path.join(images, n)) for n in names)
    kib = kib // 1024 * 21 // 20 + 65536
    subprocess.run(["mkfs.fat", "-F", "32", "-C", path, str(kib)],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["mcopy", "-i", path] +
                   [os.path.join(images, n) for n in names] + ["::/"],
                   check=True)
    os.sync()


def sticks(nomsek, fixtures, scratch, args, directory=None):
    """The images as banks, as files of a FAT32 backup and as HFE files."""
    made = directory is None
    if made:
        directory = os.path.join(scratch, "sticks")
        make_corpus(fixtures, directory, args.images, "sticks")
    images = os.path.join(directory, "images")
    hfe = os.path.join(directory, "hfe")
    names = sorted(os.listdir(images))
    backup = os.path.join(directory, "BACKUP.IMG")
    backup_of(images, names, backup)
    # The first 100 disks as HFE files, and as images beside them.
    few = os.path.join(directory, "few")
    os.makedirs(os.path.join(few, "hfe"), exist_ok=True)
    os.makedirs(os.path.join(few, "images"), exist_ok=True)
    for name in names[:100]:
        disk = name[:-4] + ".HFE"
        os.link(os.path.join(hfe, disk), os.path.join(few, "hfe", disk))
        os.link(os.path.join(images, name), os.path.join(few, "images", name))
    pairs = {
        "banked": ([nomsek, "-m", "BANKED.IMG", MARKER], directory),
        "fat32": ([nomsek, "-m", "BACKUP.IMG/*.IMG/*.*", MARKER], directory),
        "images": ([nomsek, "-m", "*.IMG/*.*", MARKER], images),
        "hfe": ([nomsek, "-m", "*.HFE/*.*", MARKER], os.path.join(few, "hfe")),
        "few images": ([nomsek, "-m", "*.IMG/*.*", MARKER],
                       os.path.join(few, "images")),
    }
    times = {}
    for _ in range(args.runs + 1):
        for name, (command, cwd) in pairs.items():
            times.setdefault(name, []).append(run_once(command, cwd))
    median = {name: statistics.median(t[1:]) for name, t in times.items()}
    for name, against in [("banked", "images"), ("fat32", "images"),
                          ("hfe", "few images")]:
        print(f"{name}: {median[name] * 1000:.1f} ms, {against} "
              f"{median[against] * 1000:.1f} ms, "
              f"ratio {median[name] / median[against]:.2f}")
    for name in ["banked", "fat32", "images", "hfe", "few images"]:
        command, cwd = pairs[name]
        print(f"peak memory, {name}: {peak_memory(command, cwd)} KiB")
    # Memory at a tenth of the size: the banks and backup of 100 images.
    small = os.path.join(directory, "small")
    os.makedirs(small, exist_ok=True)
    subprocess.run(["truncate", "-s", str(100 * 1572864),
                    os.path.join(small, "BANKED.IMG")], check=True)
    with open(os.path.join(directory, "BANKED.IMG"), "rb") as whole, \
            open(os.path.join(small, "BANKED.IMG"), "r+b") as part:
        for bank in range(100):
            whole.seek(bank * 1572864)
            part.seek(bank * 1572864)
            part.write(whole.read(1474560))
    backup_of(images, names[:100], os.path.join(small, "BACKUP.IMG"))
    for name in ["banked", "fat32"]:
        command, _ = pairs[name]
        print(f"peak memory, {name} of 100: "
              f"{peak_memory(command, small)} KiB")
    if made:
        shutil.rmtree(directory)


def compare(pairs, cwd, runs):
    """Medians of each command, run in alternation after one warm-up; a
    pair may name a folder of its own to run in, after the command."""
    pairs = [(p[0], p[1], p[2] if len(p) > 2 else cwd) for p in pairs]
    times = {name: [] for name, _, _ in pairs}
    for _, command, where in pairs:
        run_once(command, where)
    for _ in range(runs):
        for name, command, where in pairs:
            times[name].append(run_once(command, where))
    return {name: statistics.median(t) for name, t in times.items()}



# What the comparisons with ripgrep and ugrep look for: the corpus's
# marker and a digit ("Marimba 1" to "Marimba 9", about one entry in a
# hundred), in nomsek's wildcards and in the peers' regular expression;
# and a text without wildcards that about as many entries hold, each
# listed with its detail ("Organ 3", "Horn 31", "Pan 37", ...).
SELECTIVE = "marimba #"
SELECTIVE_REGEX = "marimba [0-9]"
COMMON = "n 3"


class Piped:
    """One run of a command whose output was read through a pipe."""

    def __init__(self):
        self.seconds = 0.0      # wall time, start to the command's end
        self.cpu = 0.0          # user + system seconds of the command
        self.peak = 0           # maximum resident size, KiB
        self.status = None      # exit status, or -signal
        self.bytes = 0          # bytes read from its standard output
        self.stopped = None     # "cap" or "timeout" when it was killed
        self.errors = []        # the lines of its standard error
        self.output = None      # its standard output, when kept

    def failed(self):
        return self.stopped is not None or self.status not in (0, 1)

    def outcome(self):
        """How the run ended, in words: empty for an ordinary end."""
        if self.stopped == "cap":
            return f"stopped after {self.bytes:,} bytes"
        if self.stopped == "timeout":
            return f"stopped after {self.seconds:.2f} s"
        if self.status not in (0, 1):
            return f"status {self.status}"
        return ""


def run_piped(argv, cwd, cap=None, timeout=None, keep=False, memory=False):
    """Runs argv in cwd with its standard output read through a pipe, as a
    reader of its output would (ripgrep and grep stop at the first hit
    when their output is /dev/null).  Stopped when it has written more
    than cap bytes or run longer than timeout seconds; never raises for
    the command's failure.

    With memory, the command runs under GNU time for its peak resident
    size: the kernel's figure for a child of this process counts the
    Python interpreter's own memory too, since posix_spawn shares it
    until the command starts.
    """
    result = Piped()
    reader, writer = os.pipe()
    with tempfile.TemporaryFile() as errors, \
            tempfile.NamedTemporaryFile("r") as peak:
        if memory:
            argv = ["/usr/bin/time", "-o", peak.name, "-f", "%M"] + argv
        actions = [(os.POSIX_SPAWN_DUP2, writer, 1),
                   (os.POSIX_SPAWN_DUP2, errors.fileno(), 2),
                   (os.POSIX_SPAWN_CLOSE, reader)]
        here = os.getcwd()
        os.chdir(cwd)
        try:
            start = time.perf_counter()
            pid = os.posix_spawnp(argv[0], argv, os.environ,
                                  file_actions=actions, setpgroup=0)
        finally:
            os.chdir(here)
            os.close(writer)
        kept = bytearray() if keep else None
        buffer = bytearray(1 << 20)
        deadline = None if timeout is None else start + timeout
        try:
            while True:
                if deadline is not None:
                    left = deadline - time.perf_counter()
                    if left <= 0 or not select.select([reader], [], [],
                                                      left)[0]:
                        result.stopped = "timeout"
                        break
                n = os.readv(reader, [buffer])
                if n == 0:
                    break
                result.bytes += n
                if kept is not None:
                    kept += buffer[:n]
                if cap is not None and result.bytes > cap:
                    result.stopped = "cap"
                    break
        finally:
            os.close(reader)
        # The closed pipe ends a command that writes (and GNU time, then,
        # still tells its peak); one that does not is killed.
        grace = time.perf_counter() + 2
        while True:
            done, status, usage = os.wait4(pid, os.WNOHANG if
                                           result.stopped else 0)
            if done:
                break
            if time.perf_counter() > grace:
                os.killpg(pid, signal.SIGKILL)
                result.stopped = result.stopped or "timeout"
                grace = float("inf")
            time.sleep(0.01)
        result.seconds = time.perf_counter() - start
        result.cpu = usage.ru_utime + usage.ru_stime
        result.status = os.waitstatus_to_exitcode(status)
        errors.seek(0)
        result.errors = errors.read().decode("utf-8", "replace").splitlines()
        if memory:
            lines = peak.read().split()
            result.peak = int(lines[-1]) if lines and lines[-1].isdigit() \
                else 0
    if kept is not None:
        result.output = bytes(kept)
    return result


class Figures:
    """The runs of one command: medians of time and CPU, the peak memory
    of a run of its own, and the first run's output and messages."""

    def __init__(self, runs):
        self.runs = runs
        self.first = runs[0]
        self.seconds = statistics.median(r.seconds for r in runs)
        self.cpu = statistics.median(r.cpu for r in runs)
        self.peak = 0

    def ms(self):
        text = f"{self.seconds * 1000:,.1f} ms"
        if self.first.stopped:
            text = "over " + text
        return text


def compare_piped(pairs, runs, cap=None, timeout=None, keep=()):
    """Each (name, argv, cwd) run in alternation, after one warm-up round,
    runs times, through a pipe; a command stopped by the cap or the
    timeout is not run again (its figure is then a bound).  The warm-up's
    output is kept for the names in keep.  Last, each runs once more under
    GNU time for its peak memory."""
    results = {name: [] for name, _, _ in pairs}
    warm = {}
    for name, argv, cwd in pairs:
        warm[name] = run_piped(argv, cwd, cap, timeout, name in keep)
    for _ in range(max(runs, 1)):
        for name, argv, cwd in pairs:
            if warm[name].stopped:
                continue
            results[name].append(run_piped(argv, cwd, cap, timeout))
    figures = {}
    for name, argv, cwd in pairs:
        figures[name] = Figures(results[name] or [warm[name]])
        figures[name].first = warm[name]
        figures[name].peak = run_piped(argv, cwd, cap, timeout,
                                       memory=True).peak
    return figures


def variants(args, nomsek):
    """The nomsek commands to measure: one for each --nomsek-args (the
    same binary with those arguments first), or nomsek alone."""
    found = []
    for extra in args.nomsek_args or [""]:
        words = shlex.split(extra)
        found.append((" ".join(["nomsek"] + words), [nomsek] + words))
    return found


def print_side_by_side(title, figures, ours, peers):
    """A row per nomsek variant and per peer, with each peer's ratio."""
    print(title)
    for name in ours + peers:
        f = figures[name]
        line = (f"  {name:<34} {f.ms():>12}  cpu {f.cpu * 1000:,.1f} ms  "
                f"peak {f.peak:,} KiB  out {f.first.bytes:,} bytes")
        if f.first.outcome():
            line += "  " + f.first.outcome()
        print(line)
    for mine in ours:
        for peer in peers:
            print(f"  {mine} / {peer}: "
                  f"{figures[mine].seconds / figures[peer].seconds:.2f}")


def peers(nomsek, fixtures, scratch, args, corpus):
    """nomsek beside ripgrep and ugrep, each one's output read through a
    pipe: a selective search and a common text over the corpus, a search
    of ZIP archives and of a stick's images."""
    for tool in ["rg", "ugrep"]:
        if shutil.which(tool) is None:
            print(f"peers: not timed, {tool} is missing")
            return
    mine = variants(args, nomsek)
    ours = [name for name, _ in mine]
    runs = args.runs
    pairs = [(name, argv + [SELECTIVE], corpus) for name, argv in mine]
    pairs += [("rg -a -i -l -e", ["rg", "-a", "-i", "-l", "-e",
                                  SELECTIVE_REGEX, "."], corpus),
              ("ugrep -r -a -i -l", ["ugrep", "-r", "-a", "-i", "-l",
                                     SELECTIVE_REGEX, "."], corpus)]
    figures = compare_piped(pairs, runs, timeout=args.timeout)
    print_side_by_side(
        f"selective search '{SELECTIVE}' of {args.files} files, against "
        f"'{SELECTIVE_REGEX}':", figures, ours,
        ["rg -a -i -l -e", "ugrep -r -a -i -l"])

    eight_at_once(nomsek, corpus, scratch, runs)

    pairs = [(name, argv + [COMMON], corpus) for name, argv in mine]
    pairs += [("rg -a -i -l -F", ["rg", "-a", "-i", "-l", "-F", "-e", COMMON,
                                  "."], corpus)]
    figures = compare_piped(pairs, runs, timeout=args.timeout,
                            keep=ours[:1])
    hits = max(len(figures[ours[0]].first.output.splitlines()) - 2, 0)
    print_side_by_side(
        f"a common text, '{COMMON}' ({hits:,} entries listed) of "
        f"{args.files} files:", figures, ours,
        ["rg -a -i -l -F"])

    if args.archives > 0:
        # A folder of its own: the part archives leaves its archives.
        directory, _, zips = make_archives(
            fixtures, os.path.join(scratch, "peers"), args.archives)
        pairs = [(name, argv + ["-m", "*.zip/*.*", SELECTIVE], zips)
                 for name, argv in mine]
        pairs += [("ugrep -z -r -a -i -l", ["ugrep", "-z", "-r", "-a", "-i",
                                            "-l", SELECTIVE_REGEX, "."],
                   zips)]
        figures = compare_piped(pairs, runs, timeout=args.timeout)
        print_side_by_side(f"{args.archives} ZIP archives of ten files each:",
                           figures, ours, ["ugrep -z -r -a -i -l"])
        shutil.rmtree(directory)

    if args.images > 0:
        directory = os.path.join(scratch, "peers-stick")
        make_corpus(fixtures, directory, args.images, "stick")
        images = os.path.join(directory, "images")
        pairs = [(name, argv + ["-m", "*.IMG/*.*", SELECTIVE], images)
                 for name, argv in mine]
        pairs += [("rg -a -i -l -e", ["rg", "-a", "-i", "-l", "-e",
                                      SELECTIVE_REGEX, "."], images)]
        figures = compare_piped(pairs, runs, timeout=args.timeout)
        print_side_by_side(f"a stick of {args.images} images, "
                           f"-m '*.IMG/*.*':", figures, ours,
                           ["rg -a -i -l -e"])
        in_eight_parts(nomsek, images, scratch, runs)
        shutil.rmtree(directory)


def run_together(argvs, cwds):
    """Runs the commands at once, each one's output read through a pipe,
    and the CPU seconds of each."""
    processes = [subprocess.Popen(argv, cwd=cwd, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL)
                 for argv, cwd in zip(argvs, cwds)]
    open_pipes = {p.stdout.fileno(): p for p in processes}
    while open_pipes:
        ready, _, _ = select.select(list(open_pipes), [], [])
        for fd in ready:
            if not os.read(fd, 1 << 20):
                open_pipes.pop(fd).stdout.close()
    seconds = []
    for p in processes:
        _, _, usage = os.wait4(p.pid, 0)
        seconds.append(usage.ru_utime + usage.ru_stime)
    return seconds


def eight_at_once(nomsek, corpus, scratch, runs):
    """The CPU time of a one-thread selective search alone, and of each of
    eight at once over copies of the corpus of their own: what eight busy
    cores cost on this machine where nothing is shared between them, the
    floor under eight threads' CPU time against one's."""
    copies = [os.path.join(scratch, f"copy-{i}") for i in range(8)]
    for copy in copies:
        shutil.copytree(corpus, copy)
    subprocess.run(["sync"], check=False)
    argv = [nomsek, "--jobs", "1", SELECTIVE]
    alone, together = [], []
    run_together([argv] * 8, copies)  # warm-up
    for _ in range(max(runs, 1)):
        alone += run_together([argv], copies[:1])
        together += run_together([argv] * 8, copies)
    one = statistics.median(alone)
    each = statistics.median(together)
    print(f"eight one-thread selective searches at once, each over a copy "
          f"of its own:\n  cpu {each * 1000:,.1f} ms each, against "
          f"{one * 1000:,.1f} ms alone: {each / one:.2f}")
    for copy in copies:
        shutil.rmtree(copy)


def in_eight_parts(nomsek, images, scratch, runs):
    """The CPU time of the stick's search by the pool, against that of
    eight one-thread runs at once, each over an eighth of the images (its
    own folder of links to them), and of one thread over all of them: the
    same work cut as the pool cuts it, with nothing shared but the
    machine, less the seven starts of a process more."""
    names = sorted(os.listdir(images))
    parts = [os.path.join(scratch, f"part-{i}") for i in range(8)]
    for i, part in enumerate(parts):
        os.mkdir(part)
        for name in names[i::8]:
            os.symlink(os.path.join(images, name), os.path.join(part, name))
    search = ["-m", "*.IMG/*.*", SELECTIVE]
    one_thread = [nomsek, "--jobs", "1"] + search
    pool, one, eighths, starts = [], [], [], []
    run_together([one_thread] * 8, parts)  # warm-up
    for _ in range(max(runs, 1)):
        pool += run_together([[nomsek] + search], [images])
        one += run_together([one_thread], [images])
        eighths.append(sum(run_together([one_thread] * 8, parts)))
        starts += run_together([[nomsek, "--version"]], [images])
    pool, one = statistics.median(pool), statistics.median(one)
    parted = statistics.median(eighths) - 7 * statistics.median(starts)
    print(f"the stick's images in eight parts, eight one-thread runs at "
          f"once:\n  cpu {parted * 1000:,.1f} ms in all, less seven "
          f"starts; the pool {pool * 1000:,.1f} ms; one thread over all "
          f"{one * 1000:,.1f} ms: {parted / one:.2f} and {pool / one:.2f}")
    for part in parts:
        shutil.rmtree(part)


def csv_rows(output, prefix=""):
    """The rows of nomsek's CSV, header left out, with prefix taken off
    the front of each file column; those of a cut output as far as they
    go."""
    rows = []
    try:
        for row in csv.reader(io.StringIO(output.decode("utf-8",
                                                        "replace"))):
            rows.append(row)
    except csv.Error:
        pass  # the output of a stopped run may end inside a row
    found = []
    for row in rows[1:]:
        if len(row) > 2 and prefix and row[2].startswith(prefix):
            row[2] = row[2][len(prefix):]
        found.append(row)
    return found


def zipped_stick(fixtures, scratch, count):
    """A stick of count images, a ZIP of them and a solid 7z of them:
    the folder of the images, and the folder that holds the two."""
    directory = os.path.join(scratch, f"zipped-{count}")
    make_corpus(fixtures, directory, count, "stick")
    images = os.path.join(directory, "images")
    shutil.rmtree(os.path.join(directory, "folders"))
    names = sorted(os.listdir(images))
    subprocess.run(["zip", "-q", "-j", os.path.join(directory, "STICK.zip")]
                   + names, cwd=images, check=True)
    subprocess.run(["7z", "a", "-bd", "-bso0", "-ms=on",
                    os.path.join(directory, "STICK.7z")] + names,
                   cwd=images, check=True)
    os.sync()
    return directory, images


def zipped(nomsek, fixtures, scratch, args):
    """A stick's images zipped and in a solid 7z, against the same images
    in a folder and against 7z x -so of the 7z; the peak memory at two
    stick sizes.  An archive that nomsek cannot read whole is a figure,
    not a failure: its status, messages and entries are told."""
    if shutil.which("7z") is None or shutil.which("zip") is None:
        print("zipped sticks: not timed, zip or 7z is missing")
        return
    mine = variants(args, nomsek)
    sizes = [int(n) for n in args.memory_images.split(",")]
    peaks = {}
    for count in [args.images] + [n for n in sizes if n != args.images]:
        directory, images = zipped_stick(fixtures, scratch, count)
        for label, argv in mine:
            pairs = [("folder", argv + ["--csv", "-m", "*.IMG/*.*"], images),
                     ("zip", argv + ["--csv", "-m", "STICK.zip/*.IMG/*.*"],
                      directory),
                     ("7z", argv + ["--csv", "-m", "STICK.7z/*.IMG/*.*"],
                      directory)]
            if count != args.images:
                for name, command, cwd in pairs:
                    run = run_piped(command, cwd, timeout=args.timeout,
                                    memory=True)
                    peaks[(label, count, name)] = (run.peak, run.outcome())
                continue
            pairs.append(("7z x -so", ["7z", "x", "-so", "STICK.7z"],
                          directory))
            figures = compare_piped(pairs, args.runs, timeout=args.timeout,
                                    keep=("folder", "zip", "7z"))
            print(f"{label}, a stick of {count} images, full listing "
                  f"as CSV:")
            folder = csv_rows(figures["folder"].first.output)
            for name in ["folder", "zip", "7z", "7z x -so"]:
                f = figures[name]
                first = f.first
                peaks[(label, count, name)] = (f.peak, first.outcome())
                line = (f"  {name:<9} {f.ms():>12}  cpu {f.cpu * 1000:,.1f} "
                        f"ms  peak {f.peak:,} KiB  status {first.status}")
                if name in ("zip", "7z"):
                    rows = csv_rows(first.output, f"STICK.{name}/")
                    line += (f"  {len(rows):,} entries of {len(folder):,}, "
                             f"same entries: "
                             f"{'yes' if rows == folder else 'no'}, "
                             f"{len(first.errors)} messages")
                    line += (f", ratio to the folder "
                             f"{f.seconds / figures['folder'].seconds:.2f}")
                    if name == "7z":
                        unpacked = figures["7z x -so"].seconds
                        line += f", to 7z x -so {f.seconds / unpacked:.2f}"
                if first.stopped:
                    line += "  " + first.outcome()
                print(line)
                for message in first.errors[:2]:
                    print(f"    {message}")
        shutil.rmtree(directory)
    for label, _ in mine:
        for name in ["folder", "zip", "7z"]:
            shown = []
            for n in sizes:
                peak, outcome = peaks[(label, n, name)]
                shown.append(f"{n:,} images {peak:,} KiB" +
                             (f" ({outcome})" if outcome else ""))
            print(f"{label}, peak memory of the {name}: {', '.join(shown)}")


def links(nomsek, fixtures, scratch, args, corpus):
    """--links over one folder of many sets against the full listing, in
    each form: bytes, time and peak memory, with the output capped so that
    a form that grows as holders times callers stops at --links-cap."""
    cap = args.links_cap * 1024 * 1024
    for label, argv in variants(args, nomsek):
        forms = [("listing", []), ("--csv", ["--csv"]), ("--json", ["--json"])]
        pairs = []
        for name, flags in forms:
            pairs.append((name, argv + flags, corpus))
            pairs.append(("--links " + name if flags else "--links",
                          argv + ["--links"] + flags, corpus))
        figures = compare_piped(pairs, args.runs, cap=cap,
                                timeout=args.timeout)
        print(f"{label} --links over {args.files} files in one folder:")
        for name, flags in forms:
            full = figures[name]
            linked = figures["--links " + name if flags else "--links"]
            over = "over " if linked.first.stopped else ""
            print(f"  {'--links ' + ' '.join(flags):<16} "
                  f"{over}{linked.first.bytes:,} bytes {linked.ms()}, "
                  f"peak {linked.peak:,} KiB; {name}: "
                  f"{full.first.bytes:,} bytes {full.ms()}, peak "
                  f"{full.peak:,} KiB; ratio {over}"
                  f"{linked.first.bytes / max(full.first.bytes, 1):.2f} "
                  f"in bytes, {over}"
                  f"{linked.seconds / full.seconds:.2f} in time"
                  + (f"  ({linked.first.outcome()})"
                     if linked.first.outcome() else ""))


def search_corpus(nomsek, fixtures, scratch, args, corpus):
    """nomsek against grep and cat over the corpus; its reads and the
    peak memory of its full listing at two corpus sizes."""
    selective = compare([("nomsek", [nomsek, MARKER]),
                         ("grep", ["grep", "-r", "-a", "-l", "-i", MARKER,
                                   "."])],
                        corpus, args.runs)
    files = sorted(os.listdir(corpus))
    full = compare([("nomsek", [nomsek]),
                    ("cat", ["cat", "--"] + files)],
                   corpus, args.runs)
    print(f"selective search: nomsek {selective['nomsek'] * 1000:.1f} ms, "
          f"grep {selective['grep'] * 1000:.1f} ms, "
          f"ratio {selective['nomsek'] / selective['grep']:.2f}")
    print(f"full listing:     nomsek {full['nomsek'] * 1000:.1f} ms, "
          f"cat {full['cat'] * 1000:.1f} ms, "
          f"ratio {full['nomsek'] / full['cat']:.2f}")
    print("page of the corpus, one folder:")
    time_page(nomsek, corpus, "*.*", args.runs)
    for what, pattern in [("selective search", MARKER),
                          ("search without hits", "qqqqzzzz")]:
        calls = read_calls([nomsek, pattern], corpus)
        if calls is not None:
            print(f"reads of a {what}: {calls} for {args.files} "
                  f"files, {calls / args.files:.2f} a file")

    peaks = []
    for count in [int(n) for n in args.memory_files.split(",")]:
        directory = os.path.join(scratch, f"memory-{count}")
        make_corpus(fixtures, directory, count)
        peaks.append((count, peak_memory([nomsek], directory)))
        shutil.rmtree(directory)
    for count, peak in peaks:
        print(f"peak memory, full listing of {count} files: {peak} KiB")
    if len(peaks) == 2:
        print(f"growth: {peaks[1][1] - peaks[0][1]} KiB")


# The targets every hostile container is held to.
HOSTILE_SECONDS = 2.0
HOSTILE_KIB = 100 * 1000 * 1000 // 1024


def shell(command, cwd):
    """Runs a shell command in cwd, its output dropped; it must succeed."""
    subprocess.run(["sh", "-c", command], cwd=cwd, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   env=dict(os.environ, MTOOLS_SKIP_CHECK="1"))


def mtree_of_empty_files(path, names):
    """An mtree list of empty files of those names, which bsdtar archives
    without any of them on disk (their contents: the file E)."""
    with open(path, "w") as listing:
        listing.write("#mtree\n")
        for name in names:
            listing.write(f"./{name} type=file size=0 mode=0644 contents=E\n")


def make_hostile(fixtures, directory, args):
    """The hostile inputs, each made by the fixture writer or Debian's
    tools in directory: a list of (case, input files, nomsek's arguments).
    The CI's small call (fewer than 100 images) makes the ones that are
    slow to make smaller, as their case says."""
    small = args.images < 100
    examples = os.path.join(directory, "examples")
    os.makedirs(examples)
    subprocess.run([fixtures, "examples", examples], check=True)
    subprocess.run([fixtures, "hostile", directory], check=True)
    shell(": > E", directory)
    cases = []

    # A zipped stick: formatted floppies of the example files, as many as
    # keep it under 1.5 MB (deflate packs 1.44 MB in no less than 1.4 KB).
    images = max(min(args.images, 500), 1)
    shell("mkfs.fat -C one.img 1440 && mcopy -i one.img examples/* :: && "
          f"mkdir stick && for i in $(seq -w 0 {images - 1}); do "
          "cp one.img stick/DSKA$i.IMG; done && cd stick && "
          "zip -q -9 ../STICK.zip *.IMG && cd .. && rm -r stick one.img",
          directory)
    cases.append((f"zipped stick of {images:,} images", ["STICK.zip"],
                  ["--csv", "-m", "STICK.zip/*.IMG/*.*"]))

    # 300 members, each 30,000 folders deep.
    deep = "d/" * 30000
    mtree_of_empty_files(os.path.join(directory, "deep.mtree"),
                         [f"{deep}F{i:03d}.STY" for i in range(300)])
    shell("bsdtar -cJf deep.tar.xz @deep.mtree && rm deep.mtree", directory)
    cases.append(("tar.xz of 300 members 30,000 folders deep",
                  ["deep.tar.xz"], ["-m", "deep.tar.xz/**/*.*"]))

    members = 100001 if small else 1000000
    mtree_of_empty_files(os.path.join(directory, "many.mtree"),
                         (f"{i:07d}.STY" for i in range(1, members + 1)))
    shell("bsdtar --format 7zip -cf many.7z @many.mtree && rm many.mtree",
          directory)
    cases.append((f"7z of {members:,} empty members", ["many.7z"],
                  ["-m", "many.7z/*.STY"]))

    # Program sets padded with zeros to 64 MiB, read in one pass.
    sets = 2 if small else 16
    shell(f"for i in $(seq 10 {9 + sets}); do "
          "cp examples/PIANOS.PCG P$i.PCG && truncate -s 64M P$i.PCG; "
          "done && bsdtar --no-read-sparse -cjf bomb.tar.bz2 P*.PCG && "
          "rm P*.PCG", directory)
    cases.append((f"tar.bz2 of {sets} program sets of 64 MiB",
                  ["bomb.tar.bz2"], ["-m", "bomb.tar.bz2/*.*"]))

    # FAT16 images of 64 MiB, bzip2 inside the ZIP; 130 copies of it on
    # a floppy.
    shell("mkfs.fat -F 16 -C big.img 65536 && mcopy -i big.img "
          f"examples/PIANOS.PCG :: && for i in $(seq 10 {9 + sets}); do "
          "cp big.img BIG$i.IMG; done && zip -q -9 -Z bzip2 fat16.zip "
          "BIG*.IMG && rm big.img BIG*.IMG && mkfs.fat -C FLOPPY.IMG 1440 && "
          "for i in $(seq 100 229); do cp fat16.zip Z$i.ZIP; done && "
          "mcopy -i FLOPPY.IMG Z*.ZIP :: && rm Z*.ZIP", directory)
    cases.append((f"zip of {sets} FAT16 images of 64 MiB", ["fat16.zip"],
                  ["-m", "fat16.zip"]))
    cases.append(("floppy of 130 copies of that zip", ["FLOPPY.IMG"],
                  ["-m", "FLOPPY.IMG"]))

    cases.append(("200x200x200 cross-linked images", ["NESTED.IMG"],
                  ["-m", "NESTED.IMG"]))
    for form in [[], ["--links"], ["--json"]]:
        cases.append(("2,600 sets sharing a name table" +
                      (", " + form[0] if form else ""), ["SHARED.IMG"],
                      form + ["-m", "SHARED.IMG/**/*.*"]))
    for name, what in [("ROOT1", "root's first sector missing"),
                       ("ROOT2", "root's second sector missing"),
                       ("STRAY", "a stray sector 0/0/19"),
                       ("OUTER", "a sector missing in an image's file")]:
        cases.append((f"HFE, {what}", [name + ".HFE"],
                      ["-m", name + ".HFE"]))
    cases.append(("names holding C1 controls", ["C1.IMG"], ["-m", "C1.IMG"]))
    return cases


def hostile(nomsek, fixtures, scratch, args):
    """Each hostile input's input bytes, nomsek's time (median of --runs,
    its output read through a pipe), peak memory, status and messages,
    against the targets of 2 s and 100 MB; and bzip2 -dc of the tar.bz2
    beside it, the speed that bounds the bomb."""
    directory = os.path.join(scratch, "hostile")
    os.makedirs(directory)
    cases = make_hostile(fixtures, directory, args)
    os.sync()
    pairs = [(case, [nomsek] + argv, directory) for case, _, argv in cases]
    pairs.append(("bzip2 -dc of the tar.bz2",
                  ["sh", "-c", "bzip2 -dc bomb.tar.bz2 | wc -c"], directory))
    figures = compare_piped(pairs, args.runs, timeout=args.timeout,
                            keep=["bzip2 -dc of the tar.bz2"])
    print("hostile containers, against 2 s and 100 MB "
          f"({HOSTILE_KIB:,} KiB):")
    print(f"  {'case':<44} {'bytes':>10} {'time':>12} {'peak KiB':>10} "
          f"{'status':>6} {'messages':>8}")
    over = []
    for case, files, _ in cases:
        f = figures[case]
        size = sum(os.path.getsize(os.path.join(directory, n))
                   for n in files)
        line = (f"  {case:<44} {size:>10,} {f.ms():>12} {f.peak:>10,} "
                f"{f.first.status!s:>6} {len(f.first.errors):>8}")
        if f.seconds > HOSTILE_SECONDS or f.peak > HOSTILE_KIB or \
                f.first.stopped:
            line += "  over"
            over.append(case)
        print(line)
        for message in f.first.errors[:1]:
            print(f"      {message[:110]}")
    bunzip = figures["bzip2 -dc of the tar.bz2"]
    print(f"  bzip2 -dc of the tar.bz2 to wc -c: {bunzip.ms()}, "
          f"{int(bunzip.first.output or 0):,} bytes")
    print(f"  over a target: {', '.join(over) if over else 'none'}")
    shutil.rmtree(directory)


PARTS = ["corpus", "stick", "archives", "sticks", "peers", "zipped", "links",
         "hostile"]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--files", type=int, default=5000)
    parser.add_argument("--runs", type=int, default=11)
    parser.add_argument("--memory-files", default="500,50000")
    parser.add_argument("--images", type=int, default=1000)
    parser.add_argument("--memory-images", default="100,1000")
    parser.add_argument("--archives", type=int, default=200)
    parser.add_argument("--memory-archives", default="20,200")
    parser.add_argument("--build", default="build-release")
    parser.add_argument("--only", default=",".join(PARTS),
                        help="the parts to run, comma-separated, of: "
                        + ", ".join(PARTS))
    parser.add_argument("--nomsek-args", action="append", metavar="ARGS",
                        help="arguments put first in nomsek's commands of "
                        "the parts peers, zipped and links; given more "
                        "than once, each is measured beside the others")
    parser.add_argument("--timeout", type=float, default=120,
                        help="seconds after which a command of those parts "
                        "is stopped")
    parser.add_argument("--links-cap", type=int, default=512, metavar="MIB",
                        help="MiB of output after which --links is stopped")
    args = parser.parse_args()
    only = args.only.split(",")
    for part in only:
        if part not in PARTS:
            parser.error(f"--only: no part {part!r}")

    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    build = os.path.join(root, args.build)
    nomsek = os.path.join(build, "nomsek")
    fixtures = os.path.join(build, "tests", "nomsek-fixtures")
    scratch = tempfile.mkdtemp(prefix="nomsek-bench.")
    try:
        corpus = os.path.join(scratch, "corpus")
        make_corpus(fixtures, corpus, args.files)
        print(f"{args.files} files, {os.cpu_count()} cores")
        if "corpus" in only:
            search_corpus(nomsek, fixtures, scratch, args, corpus)
        if args.images > 0 and "stick" in only:
            stick(nomsek, fixtures, scratch, args)
        if args.archives > 0 and "archives" in only:
            archives(nomsek, fixtures, scratch, args)
        if args.archives > 0 and "sticks" in only:
            sticks(nomsek, fixtures, scratch, args)
        if "peers" in only:
            peers(nomsek, fixtures, scratch, args, corpus)
        if args.images > 0 and "zipped" in only:
            zipped(nomsek, fixtures, scratch, args)
        if "links" in only:
            links(nomsek, fixtures, scratch, args, corpus)
        if "hostile" in only:
            hostile(nomsek, fixtures, scratch, args)
    finally:
        shutil.rmtree(scratch)


if __name__ == "__main__":
    main()
