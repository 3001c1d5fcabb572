/*
 * Running the built nomsek in a temporary directory and taking its
 * standard output, standard error and exit status as they are.
 */
#pragma once

#include <string>
#include <vector>

#include "tests/temp_dir.h"

struct RunResult {
	std::string out;
	std::string err;
	int status;  // the exit status, or 128 + the signal that ended it
};

// The command that runs nomsek: the program NOMSEK_COMMAND from the
// environment, run by the program NOMSEK_RUNNER when that is set (for
// instance a Windows build under an emulator), else the binary built here.
std::vector<std::string> nomsek_command();

// Runs nomsek with args in directory dir, standard input from /dev/null.
// As root, unprivileged runs it as the user nobody.  The lines of a
// Windows build's text (all but --csv and --json output) come back with
// LF line ends, as on POSIX.
RunResult run_nomsek_in(const std::string &dir,
    const std::vector<std::string> &args, bool unprivileged = false);

// As run_nomsek_in, with standard output and standard error written to
// one pipe, so that out shows how the messages fall among the lines;
// err is empty.
RunResult run_nomsek_merged_in(const std::string &dir,
    const std::vector<std::string> &args, bool unprivileged = false);

// Whether an unprivileged run is possible: not root, or root and allowed
// to become nobody.
bool can_drop_privileges();

// Skips the test, saying why, where an unprivileged run is not possible.
#define SKIP_WITHOUT_UNPRIVILEGED_RUNS()                                   \
	do {                                                               \
		if (!can_drop_privileges())                                \
			GTEST_SKIP() << "running as root, and not allowed " \
			    "to become the user nobody";                   \
	} while (0)

// Runs a shell script in dir, with $NOMSEK set to the nomsek command.
// Its output comes back as run_nomsek_in's does, the script's words
// telling whether it asks for data.
RunResult run_shell_in(const std::string &dir, const std::string &script);

// The separator that joins the names of a path the nomsek under test
// found on a walk: "\\" for a Windows build run through NOMSEK_COMMAND.
std::string walk_separator();

// Runs the command words in dir and takes its output as it is.
RunResult run_command_in(const std::string &dir,
    const std::vector<std::string> &words);

// text with each CR LF made LF.
std::string lf_lines(const std::string &text);

// The listing's heading lines.
extern const char listing_heading[];

// A command the README shows ("    $ command") and the output it shows
// below it.
struct ShownCommand {
	std::string command, output;
};

// The commands of the README's section that begins with heading.
std::vector<ShownCommand> readme_commands(const std::string &heading);

// Runs, in dir, the nomsek commands of that section, checking that each
// writes what the README shows and ends with status 0; how many ran.
int run_readme_nomsek(const std::string &heading, const std::string &dir);
