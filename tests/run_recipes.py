"""Runs every command that the README and the manual page show, as shown.

    python3 run_recipes.py README.md nomsek.1.in FOLDER

FOLDER holds examples/ (the example files) and usb/ (a floppy emulator's
stick), and nomsek is on the PATH.  A session starts in FOLDER/examples;
"cd examples" goes there and "cd /media/usb" to the stick.  The README's
sections that a test of their own runs on fixtures of their own
(RUN_ELSEWHERE) are left to it.  Each README
code block is a session, and the manual page's examples are one.

A command shown after "$ " is compared with the lines that follow it, its
standard output and standard error together ("..." or "\u2026" stands for
any lines, and the listing may go on after a page prompt).  A command
shown without output must succeed and find something.  Lines that build,
install or test nomsek are for the scripts that run them (SKIPPED).
"""
import os
import re
import subprocess
import sys

SKIPPED = ("scripts/", "cmake ", "export PATH=", "sudo ", "dpkg ")
RUN_ELSEWHERE = {"## Sticks as the emulators write them":
                 "tests/sticks_test.cc",
                 "## Downloaded sets": "tests/archives_test.cc"}
NOT_FOUND = ("No KORG files found", "No matching names found",
             "cannot open folder", "invalid option")
PROMPT = "-- press any key to continue or <esc> to stop --"


def fail(what):
    print(what)
    sys.exit(1)


def readme_sessions(path):
    """The README's code blocks, each a list of (command, output lines)."""
    sessions, block, elsewhere = [], None, False
    for line in open(path, encoding="utf-8").read().split("\n"):
        if line.startswith("## "):
            elsewhere = line in RUN_ELSEWHERE
        if elsewhere:
            block = None
        elif line.startswith("    "):
            if block is None:
                block = []
                sessions.append(block)
            block.append(line[4:])
        elif line.strip():
            block = None
    # A block of messages or other text shows no command.
    return [steps_of(b) for b in sessions
            if b[0].startswith(("$ ", "nomsek ") + SKIPPED)]


def roff_text(line):
    return (line.replace("\\*[prompt]", "$").replace("\\(dq", '"')
            .replace("\\&", "").replace("\\e", "\\"))


def page_session(path):
    """The manual page's examples for POSIX shells, as one session."""
    lines, where, skip, literal = [], None, False, False
    for line in open(path, encoding="utf-8").read().split("\n"):
        if line.startswith(".Sh "):
            where = line[4:]
        if where != "EXAMPLES":
            continue
        if line.startswith(".ie \\n[windows]"):
            skip = True
        elif line.startswith(".el"):
            skip = False
        elif skip:
            continue
        elif line.startswith(".Dl "):
            lines.append(roff_text(line[4:]))
        elif line.startswith(".Bd -literal"):
            literal = True
        elif line.startswith(".Ed"):
            literal = False
        elif literal and not line.startswith("."):
            lines.append(roff_text(line))
    return [steps_of(lines)]


def steps_of(block):
    """Commands and the output shown after each."""
    steps = []
    for line in block:
        if line.startswith("$ "):
            steps.append((line[2:], []))
        elif steps and block[0].startswith("$ "):
            steps[-1][1].append(line)
        else:
            steps.append((line, None))
    return steps


def is_synopsis(command):
    return "[-" in command or "| --" in command


def fits(shown, got):
    """Whether the lines got are what shown shows."""
    if not shown:
        return not got
    if shown[0] in ("...", "\u2026"):
        rest = shown[1:]
        return any(fits(rest, got[i:]) for i in range(len(got) + 1))
    if not got or got[0] != shown[0]:
        return False
    if shown[0] == PROMPT and len(shown) == 1:
        return True  # the next page follows a key
    return fits(shown[1:], got[1:])


def run_session(steps, folder, ran):
    cwd = os.path.join(folder, "examples")
    for command, shown in steps:
        if command.startswith(SKIPPED) or is_synopsis(command):
            continue
        if not command.startswith(("nomsek", "cd ")):
            fail("a command no test knows how to run: %r" % command)
        cd = re.fullmatch(r"cd (\S+)", command)
        if cd:
            place = {"examples": "examples", "/media/usb": "usb"}
            cwd = os.path.join(folder, place[cd.group(1)])
            continue
        got = subprocess.run(["bash", "-c", "set -o pipefail; " + command],
                             cwd=cwd, stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT)
        text = got.stdout.decode("latin-1")
        if got.returncode != 0:
            fail("%r ends with status %d:\n%s" % (command, got.returncode,
                                                  text))
        # CSV's lines end in CR LF, which a document shows as line ends.
        lines = text.replace("\r\n", "\n").split("\n")
        if lines[-1] == "":
            lines.pop()
        if shown:
            if not fits(shown, lines):
                fail("%r shows\n%s\nbut writes\n%s" %
                     (command, "\n".join(shown), text))
        elif any(word in text for word in NOT_FOUND):
            fail("%r finds nothing:\n%s" % (command, text))
        ran.append(command)


def main():
    ran = []
    for steps in readme_sessions(sys.argv[1]) + page_session(sys.argv[2]):
        run_session(steps, sys.argv[3], ran)
    print("%d commands run as shown" % len(ran))
    for command in ran:
        print(command)


main()
