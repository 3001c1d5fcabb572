/*
 * The match listing.
 *
 * A style whose detail says "empty" holds no data and is dropped before
 * anything is printed for it.  The keyboard is looked at right after each
 * printed line: with -p, a full page waits for a key; otherwise a waiting
 * Esc ends the run.
 */
#include "listing/report.h"

#include <cstdio>
#include <cstring>

#include "common/output.h"
#include "common/state.h"
#include "listing/details.h"
#include "platform/keyboard.h"

static void
build_detail(FileKind kind, const char *path, int index, EntryDetail &detail)
{
	detail.text[0] = '\0';
	switch (kind) {
	case FileKind::Style:
		style_detail(path, index, detail);
		break;
	case FileKind::Arrangement:
		arrangement_detail(path, index, detail);
		break;
	case FileKind::BackingSequence:
		backing_sequence_detail(path, index, detail);
		break;
	case FileKind::Song:
		song_detail(path, index, detail);
		break;
	default:
		break;
	}
}

static void
print_location(FileKind kind, int index)
{
	switch (kind) {
	case FileKind::Style:
		out_printf("U%d", index + 1);
		break;
	case FileKind::Arrangement:
		out_printf("A%d%d", index / 8 + 1, index % 8 + 1);
		break;
	case FileKind::ProgramSet:
		if (index < bank_d_entries)
			out_printf("D%d%d", index / 8 + 1, index % 8 + 1);
		else
			out_printf("Dr%d", index - bank_d_entries +
			    first_drum_kit);
		break;
	case FileKind::BackingSequence:
		out_printf("BSQ%d", index);
		break;
	case FileKind::Song:
		out_printf("S%d", index);
		break;
	default:
		break;
	}
}

static void
count_lines(int n)
{
	search_state.lines_on_page =
	    static_cast<int16_t>(search_state.lines_on_page + n);
}

static void
page_prompt()
{
	out_flush();
	std::fputs("-- press any key to continue or <esc> to stop --", stderr);
	search_state.lines_on_page = 0;
	int key = read_key();
	if (key == 0)
		key = read_key();  // the second half of an extended key
	std::fputs("\n", stderr);
	if (key == key_escape)
		abort_on_escape();
}

static void
look_at_keyboard()
{
	if (search_state.pause_flag && search_state.lines_on_page >= page_lines)
		page_prompt();
	else if (key_waiting() && read_key() == key_escape)
		abort_on_escape();
}

void
report_match(FileKind kind, const char *path, int index, const char *name,
    long length)
{
	(void)length;
	EntryDetail detail;
	build_detail(kind, path, index, detail);
	if (kind == FileKind::Style &&
	    std::strstr(detail.text, "empty") != nullptr)
		return;

	if (search_state.matches_reported == 0) {
		out_printf("%-10.10s\tLoc\tFilename\n", "Name");
		out_printf("%-10.10s\t---\t--------\n", "--------");
		count_lines(2);
	}
	search_state.matches_reported++;
	count_lines(1);
	out_printf("%-10.10s\t", name);
	print_location(kind, index);
	out_printf("\t%s\t%s\n", path, detail.text);
	look_at_keyboard();
}

void
abort_on_escape()
{
	out_flush();
	std::fputs("program aborted by <esc>\n", stderr);
	finish(1);
}
