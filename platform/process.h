/*
 * What the process sets up before anything else runs.
 */
#pragma once

#include <string>
#include <vector>

// Makes the standard streams safe to use and sets their buffering: line
// by line at a terminal, in large blocks when redirected.
void process_start();

// The command line's arguments, as UTF-8 text.
struct Arguments {
	int count;
	char **values;
	std::vector<std::string> text;  // the words, where they were converted
	std::vector<char *> pointers;
};

// On Windows the words are read again from the wide command line; on
// POSIX they are argv's own bytes.
void process_arguments(Arguments &args, int argc, char **argv);

// From here on standard output carries data: its bytes go out as written.
// Before, the line ends of text are the system's own (CR LF on Windows).
void data_output();

// Whether a write to standard output failed with error because the
// reader of its pipe went away, as when the listing is piped into head.
bool reader_gone(int error);

// Whether standard output is a terminal or a console, where a control
// character in the text would act instead of show.
bool output_is_terminal();

// The same of standard error.
bool errors_are_terminal();

// Whether a terminal of the user's shows UTF-8: on POSIX the character
// set of the user's locale (LC_ALL, LC_CTYPE or LANG), read without
// changing the program's own, whose numbers and archive names stay as
// they are; on Windows the console's, which the run sets to UTF-8.
bool terminal_shows_utf8();

// Gives the calling thread a table of open files of its own, where the
// system has that: the walk's threads open and close files by the
// thousand, and on the one table of the process they queue for its lock.
// A file the thread opens after is known to it alone; those open before
// stay open in its table too.  On Linux the thread's credentials, which
// each open file counts, become its own too, the same as before.
void thread_own_files();
