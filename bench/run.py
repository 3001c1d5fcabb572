#!/usr/bin/env python3
"""Times nomsek against the tools a user would otherwise reach for.

    bench/run.py [--files N] [--runs R] [--memory-files A,B] [--build DIR]

Makes a corpus of N keyboard files (a fifth of each kind) with the fixture
writer, then times, in alternation after a warm-up, R runs of each command
and prints the medians and their ratios:

  - a selective search for a name found in about 1% of the entries,
    against grep -r -a -l -i for the same text over the same files;
  - the full listing, against cat of every file to /dev/null;

and the peak memory of the full listing at two corpus sizes.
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


def make_corpus(fixtures, directory, files):
    subprocess.run([fixtures, "corpus", directory, str(files)], check=True)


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
    finally:
        shutil.rmtree(scratch)


if __name__ == "__main__":
    main()
