/*
 * End to end at a terminal: paging, the Esc abort, arrow keys, and the
 * terminal's settings on every way out.  Each test gives nomsek a
 * pseudo-terminal as its controlling terminal, as a shell would: a small
 * session leader starts nomsek in a process group of its own, in the
 * foreground or in the background, and reports when it stops or ends.
 * Standard output goes to a file, or to a pipe as in "nomsek | less", and
 * standard error to a pipe, so the listing and the prompts can be told
 * apart.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "tests/fixture.h"
#include "tests/harness.h"

namespace {

const std::string prompt = "-- press any key to continue or <esc> to stop --";
const std::string aborted = "program aborted by <esc>\n";

struct TerminalRun {
	int master = -1, slave = -1;
	int out = -1, err = -1, events = -1;
	pid_t leader = -1, nomsek = -1;
	std::string out_text, err_text;
	int status = -1;  // exit status, or 128 + signal
	struct termios before;  // the terminal's settings before the run
};

void
write_all(int fd, const void *data, size_t n)
{
	const char *p = static_cast<const char *>(data);
	while (n > 0) {
		ssize_t w = write(fd, p, n);
		if (w < 0 && errno == EINTR)
			continue;
		if (w <= 0)
			_exit(125);
		p += w;
		n -= static_cast<size_t>(w);
	}
}

// The session leader: starts nomsek, then tells the test "S" each time
// it stops and "E" with the status when it ends.
[[noreturn]] void
lead_session(int slave, bool foreground, int out, int err, int events,
    const std::string &dir, std::vector<std::string> args,
    const std::string &locale)
{
	setsid();
	ioctl(slave, TIOCSCTTY, 0);
	int go[2];
	if (pipe(go) != 0)
		_exit(125);
	pid_t child = fork();
	if (child == 0) {
		char c;
		close(go[1]);
		if (read(go[0], &c, 1) != 1)
			_exit(125);
		dup2(slave, 0);
		dup2(out, 1);
		dup2(err, 2);
		if (chdir(dir.c_str()) != 0)
			_exit(126);
		if (!locale.empty())
			setenv("LC_ALL", locale.c_str(), 1);
		std::vector<std::string> words = nomsek_command();
		words.insert(words.end(), args.begin(), args.end());
		std::vector<char *> argv;
		for (auto &w : words)
			argv.push_back(w.data());
		argv.push_back(nullptr);
		signal(SIGTTOU, SIG_DFL);
		execvp(argv[0], argv.data());
		_exit(127);
	}
	setpgid(child, child);
	signal(SIGTTOU, SIG_IGN);
	if (foreground)
		tcsetpgrp(slave, child);
	write_all(events, &child, sizeof child);
	write_all(go[1], "g", 1);
	for (;;) {
		int status;
		pid_t got = waitpid(child, &status, WUNTRACED);
		if (got < 0 && errno == EINTR)
			continue;
		if (got < 0)
			_exit(125);
		if (WIFSTOPPED(status)) {
			write_all(events, "S", 1);
			continue;
		}
		int code = WIFEXITED(status) ? WEXITSTATUS(status) :
		    128 + WTERMSIG(status);
		write_all(events, "E", 1);
		write_all(events, &code, sizeof code);
		_exit(0);
	}
}

// How a run at a terminal starts.
struct StartOptions {
	bool foreground = true;
	const struct termios *mode = nullptr;  // the terminal's, or the default
	std::string typed_ahead;  // waiting to be read before nomsek starts
	bool piped = false;       // standard output to a pipe, not a file
	unsigned short rows = 0;  // the terminal's size; 0 is not known
	unsigned short columns = 0;
	bool at_terminal = false;  // standard output to the terminal too
	bool errors_at_terminal = false;  // and standard error
	std::string locale;  // LC_ALL, or the test's own locale
};

// Starts nomsek at a new terminal.
TerminalRun
start(const std::string &dir, std::vector<std::string> args,
    const StartOptions &options = {})
{
	TerminalRun run;
	struct winsize size = {};
	size.ws_row = options.rows;
	size.ws_col = options.columns;
	if (openpty(&run.master, &run.slave, nullptr, options.mode,
	    &size) != 0)
		throw std::runtime_error("openpty failed");
	write_all(run.master, options.typed_ahead.data(),
	    options.typed_ahead.size());
	tcgetattr(run.slave, &run.before);
	int out[2], err[2], events[2];
	if (options.at_terminal) {
		out[0] = -1;  // read from the master side
		out[1] = dup(run.slave);
	} else if (options.piped) {
		if (pipe(out) != 0)
			throw std::runtime_error("pipe failed");
	} else {
		// A hidden file, which the scan passes over.
		std::string path = dir + "/.stdout";
		out[1] = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
		out[0] = open(path.c_str(), O_RDONLY);
		if (out[0] < 0 || out[1] < 0)
			throw std::runtime_error("cannot make the output file");
	}
	if (pipe(err) != 0 || pipe(events) != 0)
		throw std::runtime_error("pipe failed");
	if (options.errors_at_terminal) {
		close(err[1]);
		err[1] = dup(run.slave);
	}
	run.leader = fork();
	if (run.leader == 0) {
		close(run.master);
		close(out[0]);
		close(err[0]);
		close(events[0]);
		lead_session(run.slave, options.foreground, out[1], err[1],
		    events[1], dir, args, options.locale);
	}
	close(out[1]);
	close(err[1]);
	close(events[1]);
	run.out = out[0];
	run.err = err[0];
	run.events = events[0];
	if (read(run.events, &run.nomsek, sizeof run.nomsek) !=
	    sizeof run.nomsek)
		throw std::runtime_error("no child");
	return run;
}

// Reads whatever is waiting on a descriptor, for up to ms milliseconds.
bool
read_some(int fd, std::string &into, int ms)
{
	struct pollfd p = {fd, POLLIN, 0};
	if (poll(&p, 1, ms) <= 0)
		return false;
	char buffer[4096];
	ssize_t n = read(fd, buffer, sizeof buffer);
	if (n <= 0)
		return false;
	into.append(buffer, static_cast<size_t>(n));
	return true;
}

// Keeps the terminal's output from filling up: nomsek never writes
// there, but echo would.
void
drain_master(TerminalRun &run)
{
	std::string ignored;
	while (read_some(run.master, ignored, 0))
		;
}

// Waits until standard error has shown the count-th prompt.
bool
wait_for_prompt(TerminalRun &run, size_t count)
{
	auto deadline = std::chrono::steady_clock::now() +
	    std::chrono::seconds(30);
	for (;;) {
		size_t seen = 0;
		for (size_t at = run.err_text.find(prompt);
		    at != std::string::npos;
		    at = run.err_text.find(prompt, at + 1))
			seen++;
		if (seen >= count)
			return true;
		if (std::chrono::steady_clock::now() > deadline)
			return false;
		read_some(run.err, run.err_text, 100);
		if (run.out < 0) {
			// Standard output is the terminal: what it shows.
			read_some(run.master, run.out_text, 0);
		} else {
			read_some(run.out, run.out_text, 0);
			drain_master(run);
		}
	}
}

// Reads one event of the session leader: 'S' or 'E'.
char
next_event(TerminalRun &run)
{
	struct pollfd p = {run.events, POLLIN, 0};
	if (poll(&p, 1, 30000) <= 0)
		return '?';
	char c;
	if (read(run.events, &c, 1) != 1)
		return '?';
	if (c == 'E' && read(run.events, &run.status, sizeof run.status) !=
	    sizeof run.status)
		return '?';
	return c;
}

// Waits for the end, taking the rest of both outputs: standard error
// ends with the run, then standard output is read to its end.
void
finish_run(TerminalRun &run)
{
	for (int fd : {run.err, run.out}) {
		std::string &into = fd == run.out ? run.out_text : run.err_text;
		while (read_some(fd, into, 30000))
			drain_master(run);
	}
	EXPECT_EQ(next_event(run), 'E');
	int status;
	waitpid(run.leader, &status, 0);
	for (int fd : {run.out, run.err, run.events})
		close(fd);
}

// Waits for the end of a run whose standard output is the terminal, and
// takes what it wrote there.
void
finish_at_terminal(TerminalRun &run)
{
	EXPECT_EQ(next_event(run), 'E');
	while (read_some(run.err, run.err_text, 30000))
		;
	while (read_some(run.master, run.out_text, 100))
		;
	int status;
	waitpid(run.leader, &status, 0);
	for (int fd : {run.err, run.events})
		close(fd);
}

void
close_terminal(TerminalRun &run)
{
	close(run.slave);
	close(run.master);
}

void
type(TerminalRun &run, const std::string &keys)
{
	write_all(run.master, keys.data(), keys.size());
}

struct termios
mode_of(int fd)
{
	struct termios mode;
	if (tcgetattr(fd, &mode) != 0)
		ADD_FAILURE() << "tcgetattr: " << std::strerror(errno);
	return mode;
}

bool
same_mode(const struct termios &a, const struct termios &b)
{
	return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag &&
	    a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
	    std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// A program set of n names, P0 to P(n-1), in a directory of its own.
struct Fixture {
	TempDir dir;
	explicit Fixture(int n)
	{
		std::vector<std::string> names;
		for (int i = 0; i < n; i++)
			names.push_back("P" + std::to_string(i));
		dir.write("P.PCG", program_set_file(names));
	}
};

size_t
lines(const std::string &text)
{
	return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST(Terminal, PagesOfTwentyTwoThenTwentyFour)
{
	Fixture f(60);
	TerminalRun run = start(f.dir.path, {"-p"});
	struct termios before = run.before;
	ASSERT_TRUE(wait_for_prompt(run, 1));
	read_some(run.out, run.out_text, 200);
	EXPECT_EQ(lines(run.out_text), 2u + 22u);  // all of the first page
	EXPECT_FALSE(mode_of(run.slave).c_lflag & (ICANON | ECHO));
	type(run, "x");
	ASSERT_TRUE(wait_for_prompt(run, 2));
	read_some(run.out, run.out_text, 200);
	EXPECT_EQ(lines(run.out_text), 2u + 22u + 24u);
	type(run, " ");
	finish_run(run);
	EXPECT_EQ(run.status, 0);
	EXPECT_EQ(lines(run.out_text), 2u + 60u);
	EXPECT_EQ(run.err_text, prompt + "\n" + prompt + "\n");
	EXPECT_TRUE(same_mode(mode_of(run.slave), before));
	close_terminal(run);
}

TEST(Terminal, EscAtThePromptAborts)
{
	Fixture f(60);
	TerminalRun run = start(f.dir.path, {"-p"});
	struct termios before = run.before;
	ASSERT_TRUE(wait_for_prompt(run, 1));
	type(run, "\x1b");
	finish_run(run);
	EXPECT_EQ(run.status, 1);
	EXPECT_EQ(run.err_text, prompt + "\n" + aborted);
	EXPECT_EQ(lines(run.out_text), 2u + 22u);
	EXPECT_TRUE(same_mode(mode_of(run.slave), before));
	close_terminal(run);
}

TEST(Terminal, ArrowKeyAtThePromptContinues)
{
	Fixture f(30);
	TerminalRun run = start(f.dir.path, {"-p"});
	ASSERT_TRUE(wait_for_prompt(run, 1));
	type(run, "\x1b[A");
	finish_run(run);
	EXPECT_EQ(run.status, 0);
	EXPECT_EQ(run.err_text, prompt + "\n");
	EXPECT_EQ(lines(run.out_text), 2u + 30u);
	close_terminal(run);
}

TEST(Terminal, FunctionKeyAtThePromptContinues)
{
	Fixture f(30);
	TerminalRun run = start(f.dir.path, {"-p"});
	ASSERT_TRUE(wait_for_prompt(run, 1));
	type(run, "\x1b[15~");  // F5
	finish_run(run);
	EXPECT_EQ(run.status, 0);
	EXPECT_EQ(lines(run.out_text), 2u + 30u);
	close_terminal(run);
}

// Starts nomsek without -p at a terminal in raw mode where keys were
// typed before it started: they are waiting when the first line has been
// printed.
TerminalRun
start_typed_ahead(const Fixture &f, const std::string &keys)
{
	struct termios raw = {};
	cfmakeraw(&raw);
	raw.c_lflag |= ISIG;
	StartOptions options;
	options.mode = &raw;
	options.typed_ahead = keys;
	return start(f.dir.path, {}, options);
}

TEST(Terminal, EscWithoutPausingStopsAfterTheNextLine)
{
	Fixture f(200);
	TerminalRun run = start_typed_ahead(f, "\x1b");
	struct termios before = run.before;
	finish_run(run);
	EXPECT_EQ(run.status, 1);
	EXPECT_EQ(run.err_text, aborted);
	EXPECT_EQ(run.out_text, std::string(listing_heading) +
	    "P0        \tD11\tP.PCG\t\n");
	EXPECT_TRUE(same_mode(mode_of(run.slave), before));
	close_terminal(run);
}

TEST(Terminal, OtherKeysWithoutPausingAreDropped)
{
	Fixture f(200);
	TerminalRun run = start_typed_ahead(f, "abc\x1b[B");
	finish_run(run);
	EXPECT_EQ(run.status, 0);
	EXPECT_EQ(run.err_text, "");
	EXPECT_EQ(lines(run.out_text), 2u + 200u);
	close_terminal(run);
}

// 300 program sets of three names in a directory: many pages, and
// many files for threads to read ahead of the writer.
struct ManyFiles {
	TempDir dir;
	ManyFiles()
	{
		for (int i = 100; i < 400; i++) {
			std::string n = std::to_string(i);
			dir.write("F" + n + ".PCG", program_set_file({"A" + n,
			    "B" + n, "C" + n}));
		}
	}
};

// The first count lines of text.
std::string
first_lines(const std::string &text, size_t count)
{
	size_t end = 0;
	for (size_t i = 0; i < count && end < text.size(); i++)
		end = text.find('\n', end) + 1;
	return text.substr(0, end);
}

// Paged with one thread or eight: each page shows the listing's next
// lines, and Esc at the first or the second prompt leaves exactly the
// pages shown so far; Esc typed ahead, without pausing, the first line.
TEST(Terminal, PagesAndEscAsWithOneThread)
{
	ManyFiles f;
	RunResult all = run_nomsek_in(f.dir.path, {"--jobs", "1"});
	ASSERT_EQ(lines(all.out), 2u + 900u);
	for (const char *jobs : {"1", "8"}) {
		for (size_t pages : {1, 2}) {
			SCOPED_TRACE(std::string(jobs) + " jobs, " +
			    std::to_string(pages) + " pages");
			TerminalRun run = start(f.dir.path, {"-p", "--jobs",
			    jobs});
			std::string prompts;
			for (size_t page = 1; page <= pages; page++) {
				ASSERT_TRUE(wait_for_prompt(run, page));
				while (read_some(run.out, run.out_text, 200))
					;
				EXPECT_EQ(run.out_text, first_lines(all.out,
				    2 + 22 + 24 * (page - 1)));
				prompts += prompt + "\n";
				type(run, page < pages ? " " : "\x1b");
			}
			finish_run(run);
			EXPECT_EQ(run.status, 1);
			EXPECT_EQ(run.err_text, prompts + aborted);
			EXPECT_EQ(run.out_text, first_lines(all.out,
			    2 + 22 + 24 * (pages - 1)));
			close_terminal(run);
		}

		struct termios raw = {};
		cfmakeraw(&raw);
		raw.c_lflag |= ISIG;
		StartOptions options;
		options.mode = &raw;
		options.typed_ahead = "\x1b";
		TerminalRun run = start(f.dir.path, {"--jobs", jobs}, options);
		finish_run(run);
		EXPECT_EQ(run.status, 1);
		EXPECT_EQ(run.err_text, aborted);
		EXPECT_EQ(run.out_text, first_lines(all.out, 3));
		close_terminal(run);
	}
}

TEST(Terminal, SettingsComeBackAfterSigterm)
{
	Fixture f(60);
	TerminalRun run = start(f.dir.path, {"-p"});
	struct termios before = run.before;
	ASSERT_TRUE(wait_for_prompt(run, 1));
	EXPECT_FALSE(same_mode(mode_of(run.slave), before));
	kill(run.nomsek, SIGTERM);
	finish_run(run);
	EXPECT_EQ(run.status, 128 + SIGTERM);
	EXPECT_TRUE(same_mode(mode_of(run.slave), before));
	close_terminal(run);
}

TEST(Terminal, SettingsComeBackAroundASuspend)
{
	Fixture f(60);
	TerminalRun run = start(f.dir.path, {"-p"});
	struct termios before = run.before;
	ASSERT_TRUE(wait_for_prompt(run, 1));
	kill(run.nomsek, SIGTSTP);
	EXPECT_EQ(next_event(run), 'S');
	EXPECT_TRUE(same_mode(mode_of(run.slave), before));
	kill(run.nomsek, SIGCONT);
	// Set again once it runs: wait until the mode changes back.
	bool set_again = false;
	for (int i = 0; i < 300 && !set_again; i++) {
		set_again = !(mode_of(run.slave).c_lflag & ICANON);
		if (!set_again)
			std::this_thread::sleep_for(
			    std::chrono::milliseconds(10));
	}
	EXPECT_TRUE(set_again);
	// The screen lost the prompt to the shell: it is shown again.
	ASSERT_TRUE(wait_for_prompt(run, 2));
	EXPECT_EQ(lines(run.out_text), 2u + 22u);
	type(run, "x");
	ASSERT_TRUE(wait_for_prompt(run, 3));
	type(run, "x");
	finish_run(run);
	EXPECT_EQ(run.status, 0);
	EXPECT_EQ(lines(run.out_text), 2u + 60u);
	EXPECT_EQ(run.err_text, prompt + prompt + "\n" + prompt + "\n");
	EXPECT_TRUE(same_mode(mode_of(run.slave), before));
	close_terminal(run);
}

TEST(Terminal, BackgroundRunLeavesTheTerminalAlone)
{
	Fixture f(60);
	StartOptions background;
	background.foreground = false;
	TerminalRun run = start(f.dir.path, {"-p"}, background);
	struct termios before = run.before;
	finish_run(run);
	EXPECT_EQ(run.status, 0);
	EXPECT_EQ(run.err_text, prompt + "\n" + prompt + "\n");
	EXPECT_EQ(lines(run.out_text), 2u + 60u);
	EXPECT_TRUE(same_mode(mode_of(run.slave), before));
	close_terminal(run);
}

TEST(Terminal, ListingIntoAPipeLeavesTheKeysToItsReader)
{
	// As in "nomsek -p | less": the reader owns the keyboard, so
	// nomsek neither waits at its prompts nor takes any key.
	Fixture f(60);
	StartOptions piped;
	piped.piped = true;
	TerminalRun run = start(f.dir.path, {"-p"}, piped);
	finish_run(run);
	EXPECT_EQ(run.status, 0);
	EXPECT_EQ(run.err_text, prompt + "\n" + prompt + "\n");
	EXPECT_EQ(lines(run.out_text), 2u + 60u);
	EXPECT_TRUE(same_mode(mode_of(run.slave), run.before));
	close_terminal(run);
}

TEST(Terminal, SettingsChangedByAnotherProgramAreKept)
{
	// Another program on the terminal (the pager the listing goes to,
	// say) changes its settings while nomsek waits: nomsek must not put
	// back what it saw at its start over them.
	Fixture f(60);
	TerminalRun run = start(f.dir.path, {"-p"});
	ASSERT_TRUE(wait_for_prompt(run, 1));
	struct termios other = mode_of(run.slave);
	other.c_lflag |= ECHO;
	other.c_lflag &= ~static_cast<tcflag_t>(ISIG);
	ASSERT_EQ(tcsetattr(run.slave, TCSANOW, &other), 0);
	type(run, "\x1b");
	finish_run(run);
	EXPECT_EQ(run.status, 1);
	EXPECT_TRUE(same_mode(mode_of(run.slave), other));
	close_terminal(run);
}

TEST(Terminal, FileThatShrinksDuringTheListing)
{
	// The names are loaded when the file is scanned; the details are
	// read, through the file as it was opened, when each line is printed.
	// Cut the file at the first page prompt: the lines after it still
	// come; those whose records were read with the last line before it
	// (A22 and A23 share A21's read) keep their details, the others have
	// none, and their entries are told of as cut short.  So on one
	// thread: with more, a file's records are read when it is searched,
	// ahead of the lines.
	TempDir dir;
	std::vector<ArrangementEntry> arrangements;
	for (int i = 0; i < 40; i++)
		arrangements.push_back({"A" + std::to_string(i), 48,
		    {program_word('D', 1, 1)}});
	dir.write("R.ARR", arrangement_file(arrangements));
	TerminalRun run = start(dir.path, {"--jobs", "1", "-p"});
	ASSERT_TRUE(wait_for_prompt(run, 1));
	ASSERT_EQ(truncate(dir.at("R.ARR").c_str(), 100), 0);
	type(run, "x");
	finish_run(run);
	EXPECT_EQ(run.status, 2);
	std::string expected = listing_heading;
	for (int i = 0; i < 40; i++) {
		char line[64];
		std::snprintf(line, sizeof line, "%-10s\tA%d%d\tR.ARR\t%s\n",
		    ("A" + std::to_string(i)).c_str(), i / 8 + 1, i % 8 + 1,
		    i < 24 ? "uses U1,D11" : "");
		expected += line;
	}
	EXPECT_EQ(run.out_text, expected);
	close_terminal(run);
}

}  // namespace

namespace {

// A paged run at a terminal of rows and columns, resized at the first
// prompt when resize_rows is not 0.
struct PagedRun {
	unsigned short rows, columns;
	unsigned short resize_rows = 0, resize_columns = 80;
	std::string file = "P.PCG";  // of 200 names
};

// The listing's text before each of the first prompts.
std::vector<std::string>
page_texts(const PagedRun &paged, size_t prompts)
{
	TempDir dir;
	std::vector<std::string> names;
	for (int i = 0; i < 200; i++)
		names.push_back("P" + std::to_string(i));
	dir.write(paged.file, program_set_file(names));
	StartOptions options;
	options.rows = paged.rows;
	options.columns = paged.columns;
	TerminalRun run = start(dir.path, {"-p"}, options);
	std::vector<std::string> pages;
	size_t before = 0;
	for (size_t i = 1; i <= prompts; i++) {
		if (!wait_for_prompt(run, i))
			break;
		// Everything before the prompt has been written by now.
		while (read_some(run.out, run.out_text, 100))
			;
		pages.push_back(run.out_text.substr(before));
		before = run.out_text.size();
		if (i == 1 && paged.resize_rows != 0) {
			struct winsize size = {};
			size.ws_row = paged.resize_rows;
			size.ws_col = paged.resize_columns;
			ioctl(run.master, TIOCSWINSZ, &size);
		}
		type(run, "x");
	}
	type(run, "\x1b");
	finish_run(run);
	close_terminal(run);
	return pages;
}

// The listing lines shown before each of the first prompts, at a terminal
// of rows, resized to resize_to rows (when not 0) at the first prompt.
std::vector<size_t>
page_sizes(unsigned short rows, unsigned short resize_to, size_t prompts)
{
	std::vector<size_t> sizes;
	for (const std::string &page : page_texts({rows, 80, resize_to},
	    prompts))
		sizes.push_back(lines(page));
	return sizes;
}

TEST(Terminal, PagesFitTheTerminal)
{
	const struct {
		unsigned short rows, resize_to;
		std::vector<size_t> sizes;  // the heading's two lines included
	} cases[] = {
		{24, 0, {23, 23, 23}},
		{40, 0, {39, 39}},
		{25, 0, {24, 24}},  // the console's 25 lines: the old 24
		{24, 40, {23, 39, 39}},
		{2, 0, {3, 1, 1}},  // the heading and one entry first
		{1, 0, {3, 1}},
	};
	for (const auto &c : cases)
		EXPECT_EQ(page_sizes(c.rows, c.resize_to, c.sizes.size()),
		    c.sizes) << c.rows << " rows, then " << c.resize_to;
}

TEST(Terminal, AltKeysAreNotEsc)
{
	const struct {
		const char *keys;
		bool aborts;
	} cases[] = {
		{"\x1bx", false},    // Alt+x
		{"\x1b" "0", false},  // Alt+0
		{"\x1bO", false},    // Alt+Shift+o, or an unfinished sequence
		{"\x1b[B", false},   // an arrow
		{"\x1b", true},
		{"\x1b\x1b", true},
	};
	for (const auto &c : cases) {
		// At the prompt.
		Fixture f(30);
		TerminalRun run = start(f.dir.path, {"-p"});
		ASSERT_TRUE(wait_for_prompt(run, 1));
		type(run, c.keys);
		finish_run(run);
		EXPECT_EQ(run.status, c.aborts ? 1 : 0) << c.keys + 1;
		EXPECT_EQ(run.err_text, prompt + "\n" +
		    (c.aborts ? aborted : "")) << c.keys + 1;
		close_terminal(run);
		// Typed ahead, without pausing.
		run = start_typed_ahead(f, c.keys);
		finish_run(run);
		EXPECT_EQ(run.status, c.aborts ? 1 : 0) << c.keys + 1;
		EXPECT_EQ(lines(run.out_text), c.aborts ? 3u : 32u)
		    << c.keys + 1;
		close_terminal(run);
	}
}

}  // namespace

namespace {

// The rows a text takes at a terminal columns wide that wraps long lines:
// a tab to the next multiple of 8 columns, any other byte one column.
size_t
rows_at(const std::string &text, size_t columns)
{
	size_t rows = 0, width = 0;
	for (char c : text) {
		if (c == '\n') {
			rows += width == 0 ? 1 : (width + columns - 1) / columns;
			width = 0;
		} else {
			width = c == '\t' ? width / 8 * 8 + 8 : width + 1;
		}
	}
	return rows;
}

// A file name that makes the listing's lines width columns wide (a
// multiple of 8): the name's column and the label take 24, the tab after
// the path 4.
std::string
file_for_lines_of(size_t width)
{
	return std::string(width - 8 - 24, 'L') + ".PCG";
}

TEST(Terminal, PagesAreCountedInScreenRows)
{
	// At 80 columns by 24 rows, lines of 152 columns take two rows
	// each: a page and its prompt must still fit the screen.
	std::vector<std::string> pages =
	    page_texts({24, 80, 0, 0, file_for_lines_of(152)}, 3);
	ASSERT_EQ(pages.size(), 3u);
	for (const std::string &page : pages) {
		EXPECT_LE(rows_at(page, 80), 23u);
		EXPECT_GE(rows_at(page, 80), 22u);  // as full as lines allow
	}
	const struct {
		PagedRun run;
		std::vector<size_t> sizes;  // lines, the heading's two included
	} cases[] = {
		{{24, 80, 0, 0, file_for_lines_of(152)}, {12, 11, 11}},
		{{24, 80, 0, 0, file_for_lines_of(80)}, {23, 23}},  // one row
		{{24, 80, 0, 0, file_for_lines_of(88)}, {12, 11}},
		{{24, 0, 0, 0, file_for_lines_of(152)}, {12, 11}},  // width: 80
		{{24, 40, 0, 0, file_for_lines_of(152)}, {7, 5, 5}},
		{{24, 200, 0, 0, file_for_lines_of(152)}, {23, 23}},
		{{0, 80, 0, 0, file_for_lines_of(152)}, {13, 12}},  // 24 rows
		// The prompt itself takes two rows at 40 columns.
		{{24, 40, 0, 0, "P.PCG"}, {22, 22}},
		{{24, 47, 0, 0, "P.PCG"}, {22, 22}},
		{{24, 48, 0, 0, "P.PCG"}, {23, 23}},
		// A line taller than the screen comes alone.
		{{5, 20, 0, 0, file_for_lines_of(152)}, {3, 1, 1}},
		// The width is read again at every prompt.
		{{24, 80, 24, 160, file_for_lines_of(152)}, {12, 23, 23}},
		{{24, 160, 24, 40, file_for_lines_of(152)}, {23, 5, 5}},
	};
	for (const auto &c : cases) {
		std::vector<size_t> sizes;
		for (const std::string &page : page_texts(c.run,
		    c.sizes.size()))
			sizes.push_back(lines(page));
		EXPECT_EQ(sizes, c.sizes) << c.run.rows << "x" <<
		    c.run.columns << ", " << c.run.file.size() << "-byte name";
	}
}

// A program set whose name and whose entries' names hold control
// characters.
struct ControlFixture {
	TempDir dir;
	ControlFixture()
	{
		dir.write("P\x1b[2J\xc2\x9b.PCG", program_set_file(
		    {"ESC\x1b[2J", "T\tB\x7f\x01", "\xe9t\xe9"}));
	}
};

// A run with standard output at a terminal in locale, which turns no
// line end into CR LF.
StartOptions
at_terminal_in(const char *locale)
{
	static const struct termios raw = [] {
		struct termios mode = {};
		cfmakeraw(&mode);
		return mode;
	}();
	StartOptions options;
	options.mode = &raw;
	options.at_terminal = true;
	options.locale = locale;
	return options;
}

// Starts nomsek with standard output at the terminal, in locale, and
// standard error to a pipe.
TerminalRun
start_at_terminal(const std::string &dir, std::vector<std::string> args,
    const char *locale = "C")
{
	return start(dir, std::move(args), at_terminal_in(locale));
}

// What nomsek writes at a terminal in locale.
std::string
text_at_terminal(const std::string &dir, std::vector<std::string> args,
    const char *locale)
{
	TerminalRun run = start_at_terminal(dir, std::move(args), locale);
	finish_at_terminal(run);
	close_terminal(run);
	EXPECT_EQ(run.err_text, "");
	return run.out_text;
}

TEST(Terminal, ControlCharactersNeverReachIt)
{
	ControlFixture f;
	TerminalRun run = start_at_terminal(f.dir.path, {});
	finish_at_terminal(run);
	close_terminal(run);
	EXPECT_EQ(run.status, 0);
	EXPECT_EQ(run.err_text, "");
	const std::string path = "P?[2J?.PCG";
	EXPECT_EQ(run.out_text, std::string(listing_heading) +
	    "ESC?[2J   \tD11\t" + path + "\t\n"
	    "T?B??     \tD12\t" + path + "\t\n"
	    "\xe9t\xe9       \tD13\t" + path + "\t\n");
}

// The names in messages come from folders, images and archives too: at
// a terminal their control characters show; into a file they stay.
TEST(Terminal, MessagesShowControlCharacters)
{
	ControlFixture f;
	const std::string mask = "P\x1b[2J\xc2\x9bX\x9b\x85\xc3\xa9.PCG";
	StartOptions options = at_terminal_in("C");
	options.errors_at_terminal = true;
	TerminalRun run = start(f.dir.path, {"-m", mask}, options);
	finish_at_terminal(run);
	close_terminal(run);
	EXPECT_EQ(run.status, 2);
	EXPECT_EQ(run.out_text, "nomsek: cannot open P?[2J?X??\xc3\xa9.PCG: "
	    "No such file or directory\nNo KORG files found\n");
	RunResult to_file = run_nomsek_in(f.dir.path, {"-m", mask});
	EXPECT_EQ(to_file.err, "nomsek: cannot open " + mask + ": No such file "
	    "or directory\n");
}

// s with each of the texts of replaced written as '?'.
std::string
with_shown(std::string s, std::initializer_list<const char *> replaced)
{
	for (std::string from : replaced)
		for (size_t at; (at = s.find(from)) != std::string::npos;)
			s.replace(at, from.size(), "?");
	return s;
}

TEST(Terminal, DataAtItShowsItsControlCharacters)
{
	// CSV and JSON are read by programs: the same bytes as in a file,
	// but for the controls, which would act on the screen.  Tabs and
	// line ends are the text's own.
	ControlFixture f;
	for (const char *form : {"--csv", "--json"}) {
		std::string shown = text_at_terminal(f.dir.path, {form}, "C");
		RunResult to_file = run_nomsek_in(f.dir.path, {form});
		EXPECT_EQ(to_file.status, 0);
		EXPECT_EQ(shown, with_shown(to_file.out,
		    {"\x1b", "\x7f", "\x01", "\xc2\x9b"})) << form;
		EXPECT_NE(shown.find("[2J?.PCG"), std::string::npos) << form;
		EXPECT_NE(shown.find("\xc3\xa9t\xc3\xa9"), std::string::npos);
	}
	EXPECT_NE(text_at_terminal(f.dir.path, {"--csv"}, "C").find("T\tB??"),
	    std::string::npos);
}

// Names with accents and C1 controls, raw (0x85, 0x9B) and as UTF-8 in a
// path (C2 9B), and a path of a raw C1 byte.
struct AccentFixture {
	TempDir dir;
	AccentFixture()
	{
		dir.write("P\xc2\x9b.PCG", program_set_file(
		    {"Caf\xe9 Pno", "C1\x85\x9b\xa0x"}));
		dir.write("Q\x9b.PCG", program_set_file({"STR\xc6KE"}));
	}
};

TEST(Terminal, NamesShowAsItsCharacterSetShowsThem)
{
	AccentFixture f;
	const struct {
		const char *locale;
		std::string listing;
	} cases[] = {
		// A UTF-8 terminal shows characters, ten to the column.
		{"C.UTF-8",
		    "Caf\xc3\xa9 Pno  \tD11\tP?.PCG\t\n"
		    "C1??\xc2\xa0x    \tD12\tP?.PCG\t\n"
		    "STR\xc3\x86KE    \tD11\tQ?.PCG\t\n"},
		// Another keeps the bytes, but for the C1 controls.
		{"C",
		    "Caf\xe9 Pno  \tD11\tP?.PCG\t\n"
		    "C1??\xa0x    \tD12\tP?.PCG\t\n"
		    "STR\xc6KE    \tD11\tQ?.PCG\t\n"},
		// A locale that is not there is the C one.
		{"xx_XX.UTF-8",
		    "Caf\xe9 Pno  \tD11\tP?.PCG\t\n"
		    "C1??\xa0x    \tD12\tP?.PCG\t\n"
		    "STR\xc6KE    \tD11\tQ?.PCG\t\n"},
	};
	for (const auto &c : cases)
		EXPECT_EQ(text_at_terminal(f.dir.path, {}, c.locale),
		    listing_heading + c.listing) << c.locale;
	// Into a file or a pipe the names keep their bytes.
	RunResult to_file = run_nomsek_in(f.dir.path, {});
	EXPECT_EQ(to_file.out, listing_heading + std::string(
	    "Caf\xe9 Pno  \tD11\tP?.PCG\t\n"
	    "C1\x85\x9b\xa0x    \tD12\tP?.PCG\t\n"
	    "STR\xc6KE    \tD11\tQ\x9b.PCG\t\n"));
}

TEST(Terminal, NoFormWritesAC1ControlThere)
{
	// At a terminal of bytes, each form is what it writes into a file,
	// each C1 control, raw or in UTF-8, shown as '?'.
	AccentFixture f;
	const std::vector<std::string> forms[] = {
	    {}, {"--csv"}, {"--json"}, {"--links"},
	    {"--links", "--csv"}, {"--links", "--json"}};
	for (const auto &form : forms) {
		std::string shown = text_at_terminal(f.dir.path, form, "C");
		RunResult to_file = run_nomsek_in(f.dir.path, form);
		EXPECT_EQ(to_file.status, 0);
		EXPECT_EQ(shown, with_shown(to_file.out,
		    {"\xc2\x85", "\xc2\x9b", "\x85", "\x9b"}))
		    << (form.empty() ? "" : form[0]) << form.size();
		EXPECT_NE(to_file.out.find("\x9b"), std::string::npos);
	}
	// The page is the same there: it holds none to show.
	std::string page = run_nomsek_in(f.dir.path, {"--html"}).out;
	EXPECT_EQ(page, with_shown(page, {"\xc2\x85", "\xc2\x9b", "\x85",
	    "\x9b"}));
	EXPECT_NE(page.find("\"C1\\u0085\\u009b\xc2\xa0x\""),
	    std::string::npos);
	// Nor the links at a UTF-8 one, which show the names as characters;
	// D11's holders are every file's of the place, the mask's or not.
	EXPECT_EQ(text_at_terminal(f.dir.path, {"--links", "-m", "P*.PCG"},
	    "C.UTF-8"), ".:\n"
	    "program     D11  unused    Caf\xc3\xa9 Pno    P?.PCG\n"
	    "program     D11  unused    STR\xc3\x86KE      Q?.PCG\n"
	    "program     D12  unused    C1??\xc2\xa0x      P?.PCG\n");
}

// The text before each of the first prompts of a paged run at a terminal
// of 24 rows by 80 columns in locale, its standard output the terminal.
std::vector<std::string>
pages_at_terminal(const std::string &dir, const char *locale,
    size_t prompts)
{
	StartOptions options = at_terminal_in(locale);
	options.rows = 24;
	options.columns = 80;
	TerminalRun run = start(dir, {"-p"}, options);
	std::vector<std::string> pages;
	size_t before = 0;
	for (size_t i = 1; i <= prompts && wait_for_prompt(run, i); i++) {
		while (read_some(run.master, run.out_text, 100))
			;
		pages.push_back(run.out_text.substr(before));
		before = run.out_text.size();
		type(run, "x");
	}
	type(run, "\x1b");
	finish_at_terminal(run);
	close_terminal(run);
	return pages;
}

TEST(Terminal, PagesAreCountedInCharacters)
{
	// Lines of 152 columns take two rows each at 80 columns, as many
	// bytes as they hold: names with accents, and a path of them.
	const struct {
		std::string letter;  // of the path, its names' first
		const char *locale;
		std::vector<size_t> sizes;  // lines, the heading's two included
	} cases[] = {
		{"L", "C.UTF-8", {12, 11, 11}},
		{"\xc3\x89", "C.UTF-8", {12, 11, 11}},
		// A terminal of bytes shows each byte: 272 columns, four rows.
		{"\xc3\x89", "C", {7, 5, 5}},
	};
	for (const auto &c : cases) {
		TempDir dir;
		std::vector<std::string> names;
		for (int i = 0; i < 200; i++)
			names.push_back((c.letter == "L" ? "P" : "P\xe9") +
			    std::to_string(i));
		std::string file;
		for (int i = 0; i < 152 - 8 - 24; i++)
			file += c.letter;
		dir.write(file + ".PCG", program_set_file(names));
		std::vector<size_t> sizes;
		for (const std::string &page : pages_at_terminal(dir.path,
		    c.locale, c.sizes.size()))
			sizes.push_back(lines(page));
		EXPECT_EQ(sizes, c.sizes) << c.letter << " " << c.locale;
	}
}

}  // namespace
