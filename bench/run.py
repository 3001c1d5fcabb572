#!/usr/bin/env python3
"""Times nomsek against the tools a user would otherwise reach for.

    bench/run.py [--files N] [--runs R] [--memory-files A,B]
                 [--images N] [--memory-images A,B] [--build DIR]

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

Then it makes the same N images again as the banks of one banked stick (a
sparse file), as files of a FAT32 backup of a stick (mkfs.fat, mcopy), and
the first 100 as HFE files, and times each selective search against the
same images as files, with the peak memory of each at two sizes.  Last,
with Chromium there, bench/page.py times the HTML page of the corpus and
of the images.
"""

import argparse
import os
import shutil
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
    """Medians of each command, run in alternation after one warm-up."""
    times = {name: [] for name, _ in pairs}
    for _, command in pairs:
        run_once(command, cwd)
    for _ in range(runs):
        for name, command in pairs:
            times[name].append(run_once(command, cwd))
    return {name: statistics.median(t) for name, t in times.items()}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--files", type=int, default=5000)
    parser.add_argument("--runs", type=int, default=11)
    parser.add_argument("--memory-files", default="500,50000")
    parser.add_argument("--images", type=int, default=1000)
    parser.add_argument("--memory-images", default="100,1000")
    parser.add_argument("--build", default="build-release")
    args = parser.parse_args()

    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    build = os.path.join(root, args.build)
    nomsek = os.path.join(build, "nomsek")
    fixtures = os.path.join(build, "tests", "nomsek-fixtures")
    scratch = tempfile.mkdtemp(prefix="nomsek-bench.")
    try:
        corpus = os.path.join(scratch, "corpus")
        make_corpus(fixtures, corpus, args.files)
        print(f"{args.files} files, {os.cpu_count()} cores")

        selective = compare([("nomsek", [nomsek, MARKER]),
                             ("grep", ["grep", "-r", "-a", "-l", "-i", MARKER, "."])],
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
        if args.images > 0:
            stick(nomsek, fixtures, scratch, args)
            sticks(nomsek, fixtures, scratch, args)
    finally:
        shutil.rmtree(scratch)


if __name__ == "__main__":
    main()
