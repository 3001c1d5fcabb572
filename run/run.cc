/*
 * Run control.
 *
 * Options come first and begin with "-" or "/"; only the character after
 * that is looked at, so -h, -help and /H all mean help.  The first
 * argument that is not an option starts the name patterns, whatever
 * follows.  Without patterns, every name is listed.
 */
#include "run/run.h"

#include <cstdio>
#include <cstring>

#include "common/output.h"
#include "common/state.h"
#include "files/scan.h"

static const char *const default_patterns[] = {"*"};

int
print_usage()
{
	out_puts("nomsek searches names in korg files\n");
	out_puts("usage: nomsek [-h] [-p] [-m filemask] name ...\n");
	out_puts("-h or -?\t\tshow this usage information\n");
	out_puts("-p\t\tpause screen after each page\n");
	out_puts("-m filemask\tsearch only in files matching filemask "
	    "(default: *.*)\n");
	out_puts("name can contain wildcards (*,?)\n");
	return 1;
}

static char
lower(char c)
{
	return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

static bool
is_option(const char *arg)
{
	return arg[0] == '-' || arg[0] == '/';
}

int
run_nomsek(int argc, char **argv)
{
	const char *mask = "*.*";
	int i = 1;
	while (i < argc && is_option(argv[i])) {
		const char *word = argv[i] + 1;
		char c = lower(word[0]);
		if (c == 'h' || std::strcmp(word, "?") == 0)
			return print_usage();
		if (c == 'm' || c == 'f') {
			if (i + 1 >= argc) {
				std::fputs("option -m needs a filemask "
				    "parameter (default: *.*)\n", stderr);
				i = argc;
				break;
			}
			mask = argv[i + 1];
			i += 2;
			continue;
		}
		if (c == 'p')
			search_state.pause_flag = 1;
		else
			std::fprintf(stderr, "invalid option %s\n", argv[i]);
		i++;
	}

	PatternList list = {argc - i, argv + i};
	if (list.count == 0)
		list = {1, default_patterns};
	scan_files(mask, list.count, list.patterns);

	if (search_state.korg_files_found == 0)
		out_puts("No KORG files found\n");
	else if (search_state.matches_reported == 0)
		out_puts("No matching names found\n");
	return 0;
}
