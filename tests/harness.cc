/*
 * The end-to-end test harness.
 */
#include "tests/harness.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

// The user and group nobody.
constexpr uid_t nobody = 65534;

const char listing_heading[] =
    "Name      \tLoc\tFilename\n"
    "--------  \t---\t--------\n";

std::vector<std::string>
nomsek_command()
{
	const char *command = std::getenv("NOMSEK_COMMAND");
	if (command == nullptr || command[0] == '\0')
		return {NOMSEK_BINARY};
	const char *runner = std::getenv("NOMSEK_RUNNER");
	if (runner == nullptr || runner[0] == '\0')
		return {command};
	return {runner, command};
}

std::string
walk_separator()
{
	const char *command = std::getenv("NOMSEK_COMMAND");
	return command != nullptr && std::strstr(command, ".exe") != nullptr ?
	    "\\" : "/";
}

// Reads both pipes to their ends without letting either fill up.
static void
drain(int out_fd, int err_fd, std::string &out, std::string &err)
{
	struct pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
	std::string *into[2] = {&out, &err};
	int open_count = 2;
	while (open_count > 0) {
		if (poll(fds, 2, -1) < 0) {
			if (errno == EINTR)
				continue;
			throw std::runtime_error("poll failed");
		}
		for (int i = 0; i < 2; i++) {
			if (fds[i].fd < 0 || fds[i].revents == 0)
				continue;
			char buffer[65536];
			ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
			if (n > 0) {
				into[i]->append(buffer, static_cast<size_t>(n));
			} else if (n == 0 || errno != EINTR) {
				close(fds[i].fd);
				fds[i].fd = -1;
				open_count--;
			}
		}
	}
}

// Runs argv in dir and takes what it writes and how it ends; merged,
// standard error goes into the pipe of standard output.
static RunResult
run_in(const std::string &dir, std::vector<std::string> words,
    bool unprivileged, bool merged = false)
{
	std::vector<char *> argv;
	for (auto &w : words)
		argv.push_back(w.data());
	argv.push_back(nullptr);

	int out_pipe[2], err_pipe[2];
	if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0)
		throw std::runtime_error("pipe failed");
	pid_t pid = fork();
	if (pid < 0)
		throw std::runtime_error("fork failed");
	if (pid == 0) {
		int in = open("/dev/null", O_RDONLY);
		dup2(in, 0);
		dup2(out_pipe[1], 1);
		dup2(merged ? out_pipe[1] : err_pipe[1], 2);
		close(out_pipe[0]);
		close(err_pipe[0]);
		// No controlling terminal: the run must not wait for keys.
		setsid();
		if (unprivileged && (setgid(nobody) != 0 ||
		    setuid(nobody) != 0))
			_exit(125);
		if (chdir(dir.c_str()) != 0)
			_exit(126);
		execvp(argv[0], argv.data());
		_exit(127);
	}
	close(out_pipe[1]);
	close(err_pipe[1]);
	RunResult result;
	drain(out_pipe[0], err_pipe[0], result.out, result.err);
	int status;
	while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
		;
	result.status = WIFEXITED(status) ? WEXITSTATUS(status) :
	    128 + WTERMSIG(status);
	return result;
}

bool
can_drop_privileges()
{
	if (getuid() != 0)
		return true;
	pid_t pid = fork();
	if (pid == 0)
		_exit(setgid(nobody) == 0 && setuid(nobody) == 0 ? 0 : 1);
	int status;
	while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
		;
	return pid > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

RunResult
run_command_in(const std::string &dir, const std::vector<std::string> &words)
{
	return run_in(dir, words, false);
}

std::string
lf_lines(const std::string &text)
{
	std::string lf;
	for (size_t i = 0; i < text.size(); i++)
		if (!(text[i] == '\r' && i + 1 < text.size() &&
		    text[i + 1] == '\n'))
			lf += text[i];
	return lf;
}

// A Windows build writes text with CR LF; the tests expect the lines of
// POSIX, and the data forms as they are.
static RunResult
as_posix(RunResult r, bool data)
{
	if (walk_separator() != "\\")
		return r;
	if (!data)
		r.out = lf_lines(r.out);
	r.err = lf_lines(r.err);
	return r;
}

static bool
asks_for_data(const std::string &words)
{
	return words.find("--csv") != std::string::npos ||
	    words.find("--json") != std::string::npos;
}

static RunResult
as_posix(RunResult r, const std::vector<std::string> &args)
{
	bool data = false;
	for (const auto &a : args)
		data = data || a == "--csv" || a == "--json";
	return as_posix(r, data);
}

// Runs nomsek under a runner (Wine).  nomsek never ends with status 1 in
// silence: its usage text and Esc, which alone give 1, say so.  Such an
// end is the runner's failing to start it, which Wine does now and then,
// and the run is made again, twice at most.
static RunResult
run_by_runner(const std::string &dir, const std::vector<std::string> &words,
    bool unprivileged, bool merged)
{
	RunResult r = run_in(dir, words, unprivileged, merged);
	for (int again = 0; again < 2 && r.status == 1 && r.out.empty() &&
	    r.err.empty(); again++)
		r = run_in(dir, words, unprivileged, merged);
	return r;
}

static RunResult
run_nomsek(const std::string &dir, const std::vector<std::string> &args,
    bool unprivileged, bool merged)
{
	std::vector<std::string> words = nomsek_command();
	words.insert(words.end(), args.begin(), args.end());
	bool runner = words.size() > args.size() + 1;  // Wine
	if (runner)
		return as_posix(run_by_runner(dir, words,
		    unprivileged && getuid() == 0, merged), args);
	if (!unprivileged || getuid() != 0)
		return as_posix(run_in(dir, words, false, merged), args);
	// The user nobody may not reach the build folder (a clone in a home
	// folder of mode 0700), so the binary, the plain build's or the one
	// NOMSEK_COMMAND names, runs from a copy that anyone may read.
	std::string binary = words[0];
	TempDir copy;
	namespace fs = std::filesystem;
	const fs::perms anyone = fs::perms::owner_all |
	    fs::perms::group_read | fs::perms::group_exec |
	    fs::perms::others_read | fs::perms::others_exec;
	words[0] = copy.at("nomsek");
	fs::copy_file(binary, words[0]);
	fs::permissions(copy.path, anyone);
	fs::permissions(words[0], anyone);
	return as_posix(run_in(dir, words, true, merged), args);
}

RunResult
run_nomsek_in(const std::string &dir, const std::vector<std::string> &args,
    bool unprivileged)
{
	return run_nomsek(dir, args, unprivileged, false);
}

RunResult
run_nomsek_merged_in(const std::string &dir,
    const std::vector<std::string> &args, bool unprivileged)
{
	return run_nomsek(dir, args, unprivileged, true);
}

// A word quoted for the shell, whatever it holds.
static std::string
quoted(const std::string &word)
{
	std::string q = "'";
	for (char c : word)
		q += c == '\'' ? std::string("'\\''") : std::string(1, c);
	return q + "'";
}

RunResult
run_shell_in(const std::string &dir, const std::string &script)
{
	// $NOMSEK names a shell function that runs the command's words as
	// they are.
	std::string words;
	for (const auto &w : nomsek_command())
		words += quoted(w) + " ";
	RunResult r = run_in(dir, {"/bin/sh", "-c", "nomsek_command() { " +
	    words + "\"$@\"; }; NOMSEK=nomsek_command; " + script}, false);
	// A Windows build's text ends its lines in CR LF.
	return as_posix(r, asks_for_data(script));
}

std::vector<ShownCommand>
readme_commands(const std::string &heading)
{
	std::ifstream file(NOMSEK_SOURCE_DIR "/README.md");
	std::stringstream text;
	text << file.rdbuf();
	std::string readme = text.str();
	size_t start = readme.find(heading);
	if (start == std::string::npos)
		return {};
	std::istringstream section(readme.substr(start,
	    readme.find("\n## ", start + 1) - start));
	std::vector<ShownCommand> commands;
	bool open = false;
	std::string line;
	while (std::getline(section, line)) {
		if (line.rfind("    $ ", 0) == 0) {
			commands.push_back({line.substr(6), ""});
			open = true;
		} else if (line.rfind("    ", 0) == 0 && open) {
			commands.back().output += line.substr(4) + "\n";
		} else {
			open = false;
		}
	}
	return commands;
}

int
run_readme_nomsek(const std::string &heading, const std::string &dir)
{
	int commands = 0;
	for (const ShownCommand &c : readme_commands(heading)) {
		if (c.command.rfind("nomsek ", 0) != 0)
			continue;
		RunResult r = run_shell_in(dir, "$NOMSEK " + c.command.substr(7));
		EXPECT_EQ(r.out, c.output) << c.command;
		EXPECT_EQ(r.status, 0) << c.command;
		commands++;
	}
	return commands;
}
