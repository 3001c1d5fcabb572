/*
 * The walk's messages: each a line on standard error that names a place
 * and says what became of it.
 */
#include "files/walk_messages.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/output.h"
#include "common/screen_text.h"
#include "platform/dir.h"

// A folder as the messages name it: its path without the separator that
// ends it; the current folder is ".".
std::string
folder_text(const std::string &path)
{
	if (path.empty())
		return ".";
	if (path.size() > 1 && is_path_separator(path.back()))
		return path.substr(0, path.size() - 1);
	return path;
}

// Says one line of trouble on standard error, after what the listing
// wrote so far; the run ends with status 2.  The names in it come from
// folders, images and archives: at a terminal their control characters
// show as '?', as in the listing, instead of acting.
void
say(WalkReport &report, const char *format, const std::string &what,
    const char *reason)
{
	out_flush();
	int length = std::snprintf(nullptr, 0, format, what.c_str(), reason);
	std::string line(static_cast<size_t>(std::max(length, 0)), '\0');
	std::snprintf(line.data(), line.size() + 1, format, what.c_str(),
	    reason);
	std::string shown = "nomsek: ";
	if (report.errors_terminal)
		append_for_terminal(shown, line, false);
	else
		shown += line;
	shown += '\n';
	report.sink.message(shown);
	report.counts.trouble = true;
}

void
EntrySink::message(const std::string &line)
{
	out_flush();
	std::fputs(line.c_str(), stderr);
}

void
cannot_open(WalkReport &report, const std::string &path, int error)
{
	say(report, "cannot open folder %s: %s", folder_text(path),
	    std::strerror(error));
}

void
cannot_open_file(WalkReport &report, const std::string &path, int error)
{
	say(report, "cannot open %s: %s", path,
	    std::strerror(error != 0 ? error : EIO));
}

void
bad_image(WalkReport &report, const std::string &path, const PlaceTrouble &trouble)
{
	if (trouble.too_deep)
		say(report, "%s: %s", path, ("archives nested deeper than " +
		    std::to_string(archive_depth_limit) +
		    ", not entered").c_str());
	else if (trouble.probed)
		say(report, "cannot read %s: %s", path,
		    "not a keyboard file or disk image");
	else if (trouble.archive)
		say(report, "cannot read archive %s: %s", path,
		    trouble_text(trouble));
	else
		say(report, "cannot read disk image %s: %s", path,
		    trouble_text(trouble));
}

// Says what the archive the place lies in met since it was last asked;
// true when there was anything.
bool
say_problems(WalkReport &report, Place &place)
{
	std::vector<std::string> lines = place_problems(place);
	for (const std::string &line : lines)
		say(report, "%s%s", line, "");
	uint64_t missing = place_take_missing(place);
	if (missing != 0)
		say_missing(report, folder_text(place.path), missing);
	return !lines.empty() || missing != 0;
}

void
say_missing(WalkReport &report, const std::string &path, uint64_t missing)
{
	say(report, "%s: damaged: %s, read as far as it goes", path,
	    (missing == 1 ? std::string("a sector of its tracks is missing") :
	    std::to_string(missing) + " sectors of its tracks are missing").
	    c_str());
}

void
say_too_deep(WalkReport &report, const std::string &path, int limit)
{
	say(report, "%s: deeper than %s folders, not entered",
	    folder_text(path), std::to_string(limit).c_str());
}

// Says that the file at path reads only as far as held of its size
// bytes: its clusters end there, or a sector of its tracks is missing.
void
say_damaged(WalkReport &report, const std::string &path, bool tracks, int64_t held,
    int64_t size)
{
	say(report, tracks ? "%s: damaged: a sector of its tracks is missing "
	    "after %s bytes" : "%s: damaged: its clusters end after %s bytes",
	    path,
	    (std::to_string(held) + " of " + std::to_string(size)).c_str());
}

