/*
 * Run control.
 *
 * Options come first and begin with "-" or "/"; only the character after
 * that is looked at, so -h, -help and /H all mean help.  The first
 * argument that is not an option starts the name patterns, and short
 * options after it are names.  Without patterns, every name is listed.
 *
 * The long options are whole words: --help and --version end the run at
 * once, --csv, --json and --html choose the form of the entries, one
 * form a run.  They are taken wherever they stand, after the names too.
 * They are this tool's own, so before the names any other word beginning
 * with "--" is a mistake worth stopping for: a usage error, status 2,
 * nothing searched; after them it is a name.
 *
 * --uses [KIND:]LABEL, which may come again, keeps the entries that call
 * such a thing; --links lists the calls turned round, place by place.  A
 * bad --uses, or one whose label fits no slot, is a usage error: a
 * message and status 2.  --jobs N chooses how many threads read and
 * search the files: as many as the machine has cores, at most 8, by
 * default; the output is the same whatever the number.
 */
#include "run/run.h"

#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "common/ascii.h"
#include "common/output.h"
#include "files/scan.h"
#include "listing/calls.h"
#include "listing/forms.h"
#include "platform/process.h"
#include "search/typed_patterns.h"

static const char *const default_patterns[] = {"*"};
// Every name of a 10-byte slot, those beginning with stars too: each star
// takes one leading "*" of a name as that character, and one is left for
// the rest.  The page and the links take every entry, to tell where each
// call leads and what each slot holds, and the page so that its box finds
// what the command line finds.
static const char *const every_name[] = {"***********"};

static void
print_usage()
{
	out_puts("nomsek searches names in korg files\n");
	out_puts("usage: nomsek [-h] [-p] [-m filemask] name ...\n");
	out_puts("-h or -?\t\tshow this usage information\n");
	out_puts("-p\t\tpause screen after each page\n");
	out_puts("-m filemask\tsearch only in files matching filemask "
	    "(default: *.*)\n");
	out_puts("name can contain wildcards (*,?)\n");
}

static void
print_long_options()
{
	out_puts("--csv\t\twrite the entries as CSV, with a header row\n");
	out_puts("--json\t\twrite the entries as JSON, one object a line\n");
	out_puts("--html\t\twrite the entries as one HTML page\n");
	out_puts("--help\t\tshow this usage information\n");
	out_puts("--version\tshow the version of nomsek\n");
	out_puts("--uses [KIND:]LABEL\tlist only the entries that call "
	    "such a program, style or arrangement\n");
	out_puts("--links\t\tlist what each place's entries call and hold, "
	    "and who calls it\n");
	out_puts("--jobs N\tread and search with N threads (default: the "
	    "cores, at most 8)\n");
}

constexpr int most_jobs = 64;

// As many threads as the machine has cores, at most 8: past that the
// walk, which gives out the files in order, is the bound.
static int
default_jobs()
{
	unsigned cores = std::thread::hardware_concurrency();
	return cores == 0 ? 1 : cores > 8 ? 8 : static_cast<int>(cores);
}

// What the options ask for: the form, paging, --uses and --links.
struct CallOptions {
	OutputForm form = OutputForm::Listing;
	bool pause = false;
	std::vector<CallPattern> uses;
	bool links = false;
	int jobs = default_jobs();
};

// --jobs N or --jobs=N: a whole number from 1 to most_jobs.  The
// arguments it takes up, 0 when arg is not --jobs, -1 after a usage
// error's message.
static int
jobs_option(int argc, char **argv, int i, CallOptions &options)
{
	const char *arg = argv[i];
	const char *text;
	int used = 1;
	if (std::strncmp(arg, "--jobs=", 7) == 0) {
		text = arg + 7;
	} else if (std::strcmp(arg, "--jobs") == 0) {
		if (i + 1 >= argc) {
			std::fputs("nomsek: option --jobs needs a number\n",
			    stderr);
			return -1;
		}
		text = argv[i + 1];
		used = 2;
	} else {
		return 0;
	}
	int n = 0;
	const char *c = text;
	while (*c >= '0' && *c <= '9' && n <= most_jobs)
		n = n * 10 + (*c++ - '0');
	if (*c != '\0' || c == text || n < 1 || n > most_jobs) {
		std::fprintf(stderr, "nomsek: --jobs \"%s\": not a number "
		    "from 1 to %d\n", text, most_jobs);
		return -1;
	}
	options.jobs = n;
	return used;
}

// --uses and --links: the arguments they take up, 0 when arg is neither,
// or -1 after a usage error's message.
static int
call_option(int argc, char **argv, int i, CallOptions &options)
{
	const char *arg = argv[i];
	if (std::strcmp(arg, "--links") == 0) {
		options.links = true;
		return 1;
	}
	const char *text = nullptr;
	int used = 1;
	if (std::strncmp(arg, "--uses=", 7) == 0) {
		text = arg + 7;
	} else if (std::strcmp(arg, "--uses") == 0) {
		if (i + 1 >= argc) {
			std::fputs("nomsek: option --uses needs "
			    "[KIND:]LABEL\n", stderr);
			return -1;
		}
		text = argv[i + 1];
		used = 2;
	} else {
		return 0;
	}
	CallPattern pattern;
	std::string error;
	if (parse_call_pattern(pattern_bytes(text).c_str(), pattern, error) &&
	    !call_pattern_fits_a_slot(pattern))
		error = "no such slot";
	if (!error.empty()) {
		std::fprintf(stderr, "nomsek: --uses \"%s\": %s\n", text,
		    error.c_str());
		return -1;
	}
	options.uses.push_back(pattern);
	return used;
}

static const char *
form_option(OutputForm form)
{
	return form == OutputForm::Csv ? "--csv" :
	    form == OutputForm::Json ? "--json" : "--html";
}

// Sets the form of the entries; a second form is a usage error, status 2.
static int
choose_form(CallOptions &options, OutputForm form)
{
	OutputForm other = options.form;
	if (other != OutputForm::Listing && other != form) {
		std::fprintf(stderr, "nomsek: %s and %s cannot be used "
		    "together\n", form_option(other < form ? other : form),
		    form_option(other < form ? form : other));
		return 2;
	}
	options.form = form;
	return -1;
}

// The long option at argv[i], which begins with "--": its effect, with i
// moved past the words it took (an option with a value takes the next
// word too; after the last word argv holds a null pointer).  Returns the
// status to end the run with, or -1 to go on.
static int
long_option(char **argv, int &i, CallOptions &options)
{
	const char *arg = argv[i++];
	if (std::strcmp(arg, "--help") == 0) {
		print_usage();
		print_long_options();
		return 0;
	}
	if (std::strcmp(arg, "--version") == 0) {
		out_puts("nomsek " NOMSEK_VERSION "\n");
		return 0;
	}
	if (std::strcmp(arg, "--csv") == 0)
		return choose_form(options, OutputForm::Csv);
	if (std::strcmp(arg, "--json") == 0)
		return choose_form(options, OutputForm::Json);
	if (std::strcmp(arg, "--html") == 0)
		return choose_form(options, OutputForm::Html);
	std::fprintf(stderr, "nomsek: unknown option %s "
	    "(nomsek --help lists the options)\n", arg);
	return 2;
}

// The closing summary: with the listing on standard output, as data's
// epilogue on standard error.
static void
summary(OutputForm form, const char *text)
{
	if (form == OutputForm::Listing)
		out_puts(text);
	else
		std::fputs(text, stderr);
}

static bool
is_option(const char *arg)
{
	return arg[0] == '-' || arg[0] == '/';
}

// Where standard output goes: a file or a pipe, or a terminal, which
// shows a name's bytes 0xA0-0xFF as characters when it shows UTF-8.
static Screen
output_screen()
{
	if (!output_is_terminal())
		return Screen::None;
	return terminal_shows_utf8() ? Screen::Utf8 : Screen::Bytes;
}

// Whether arg is one of the long options, which are taken after the
// names too.
static bool
is_long_option(const char *arg)
{
	static const char *const words[] = {"--uses", "--links", "--csv",
	    "--json", "--html", "--help", "--version", "--jobs"};
	for (const char *word : words)
		if (std::strcmp(arg, word) == 0)
			return true;
	return std::strncmp(arg, "--uses=", 7) == 0 ||
	    std::strncmp(arg, "--jobs=", 7) == 0;
}

// The form the entries are written in: chosen once, for the whole run.
// The links take every entry, and choose the things by their holders'
// names; so does the page, which has its links in it.
static std::unique_ptr<EntrySink>
choose_sink(const CallOptions &options, const FormSetup &setup)
{
	if (options.form == OutputForm::Html)
		return html_form(setup);
	if (options.links)
		return links_form(options.form, setup);
	switch (options.form) {
	case OutputForm::Csv:
		return csv_form(setup);
	case OutputForm::Json:
		return json_form(setup);
	default:
		return listing_form(setup);
	}
}

int
run_nomsek(int argc, char **argv)
{
	const char *mask = "*.*";
	CallOptions calls;
	std::vector<const char *> names;
	int i = 1;
	while (i < argc) {
		if (!is_option(argv[i]) ||
		    (!names.empty() && !is_long_option(argv[i]))) {
			names.push_back(argv[i++]);
			continue;
		}
		if (std::strncmp(argv[i], "--", 2) == 0) {
			int used = call_option(argc, argv, i, calls);
			if (used == 0)
				used = jobs_option(argc, argv, i, calls);
			if (used < 0)
				return 2;
			i += used;
			if (used > 0)
				continue;
			int status = long_option(argv, i, calls);
			if (status >= 0)
				return status;
			continue;
		}
		const char *word = argv[i] + 1;
		char c = ascii_lower(word[0]);
		if (c == 'h' || std::strcmp(word, "?") == 0) {
			print_usage();
			return 1;
		}
		if (c == 'm' || c == 'f') {
			if (i + 1 >= argc) {
				std::fputs("option -m needs a filemask "
				    "parameter (default: *.*)\n", stderr);
				break;
			}
			mask = argv[i + 1];
			i += 2;
			continue;
		}
		if (c == 'p')
			calls.pause = true;
		else
			std::fprintf(stderr, "invalid option %s\n", argv[i]);
		i++;
	}

	PatternBytes typed;
	PatternList list = typed_patterns(static_cast<int>(names.size()),
	    names.data(), typed);
	RunCounts counts;
	FormSetup setup{counts, calls.pause, output_screen(), mask,
	    list.count, list.patterns, calls.uses};
	std::unique_ptr<EntrySink> sink = choose_sink(calls, setup);
	if (calls.form != OutputForm::Listing)
		data_output();
	if (calls.form == OutputForm::Html || calls.links)
		list = {1, every_name};
	else if (list.count == 0)
		list = {1, default_patterns};
	WalkReport report{*sink, counts, errors_are_terminal()};
	sink->begin();
	scan_files(mask, list.count, list.patterns, report, nullptr, calls.jobs);
	sink->end();

	if (counts.keyboard_files == 0)
		summary(calls.form, "No KORG files found\n");
	else if (counts.written == 0)
		summary(calls.form, "No matching names found\n");
	return counts.trouble ? 2 : 0;
}
