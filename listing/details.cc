/*
 * The detail builders.
 *
 * The text is built from the entry's record (listing/records.h): what
 * depends on a record that could not be read in full is left out.  A text
 * never outgrows its buffer: the longest the rules can build is 73
 * characters.
 */
#include "listing/details.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "files/keyboard_files.h"
#include "listing/labels.h"
#include "listing/records.h"

static const char empty_mark[] = "empty";

// Appends text, cut short rather than overrun the buffer.
static void
append(EntryDetail &detail, const char *text)
{
	size_t used = std::strlen(detail.text);
	size_t room = sizeof detail.text - 1 - used;
	size_t n = std::strlen(text);
	if (n > room)
		n = room;
	std::memcpy(detail.text + used, text, n);
	detail.text[used + n] = '\0';
}

// A label the uses list names: bank D programs and the drum kits from Dr7.
static bool
listed_label(const char *label)
{
	return label[0] == 'D' && (label[1] != 'r' || label[2] >= '7');
}

// Adds a label to the uses list unless the text already holds it.
static void
add_use(EntryDetail &detail, const char *label)
{
	if (!listed_label(label) || std::strstr(detail.text, label) != nullptr)
		return;
	append(detail, detail.text[0] == '\0' ? "uses " : ",");
	append(detail, label);
}

static int16_t
signed_word(const EntryRecord &record, size_t offset)
{
	return static_cast<int16_t>(record_word(record, offset));
}

static void
arrangement_text(const EntryRecord &record, EntryDetail &detail,
    LabelMemory &labels)
{
	const char *style = style_label(labels,
	    signed_word(record, arrangement_style_field));
	if (style[0] != 'P') {
		append(detail, "uses ");
		append(detail, style);
	}
	for (size_t field : arrangement_program_fields)
		add_use(detail, program_label(labels,
		    signed_word(record, field)));
}

static void
style_text(const EntryRecord &record, EntryDetail &detail,
    LabelMemory &labels)
{
	for (size_t field : style_program_fields)
		add_use(detail, program_label(labels,
		    signed_word(record, field)));
}

static void
backing_sequence_text(const EntryRecord &record, EntryDetail &detail,
    LabelMemory &labels)
{
	unsigned w = record_word(record, bsq_arrangement_field);
	std::snprintf(detail.text, sizeof detail.text, "uses A%u%u, %s",
	    (w >> 3) + 1, (w & 7) + 1,
	    style_label(labels, signed_word(record, bsq_style_field)));
}

static void
song_text(const EntryRecord &record, EntryDetail &detail,
    LabelMemory &labels)
{
	for (int t = 0; t < song_tracks; t++) {
		const unsigned char *track = record.bytes + song_track_field +
		    song_track_length * t;
		add_use(detail, track_program_label(labels,
		    track[track_program_byte], track[track_flags_byte]));
	}
}

void
entry_detail(const EntryRecord &record, EntryDetail &detail,
    LabelMemory &labels)
{
	detail.text[0] = '\0';
	if (record.whole) {
		switch (record.kind) {
		case FileKind::Style:
			style_text(record, detail, labels);
			break;
		case FileKind::Arrangement:
			arrangement_text(record, detail, labels);
			break;
		case FileKind::BackingSequence:
			backing_sequence_text(record, detail, labels);
			break;
		case FileKind::Song:
			song_text(record, detail, labels);
			break;
		default:
			break;
		}
	}
	// An empty backing sequence says only that; the others add the mark.
	if (record.empty && record.kind == FileKind::BackingSequence)
		detail.text[0] = '\0';
	if (record.empty)
		append(detail, empty_mark);
}

static void
detail_of(FileKind kind, const char *path, int index, EntryDetail &detail)
{
	EntryRecord record;
	read_entry_record(kind, path, index, record);
	LabelMemory labels;
	entry_detail(record, detail, labels);
}

void
style_detail(const char *path, int index, EntryDetail &detail)
{
	detail_of(FileKind::Style, path, index, detail);
}

void
arrangement_detail(const char *path, int index, EntryDetail &detail)
{
	detail_of(FileKind::Arrangement, path, index, detail);
}

void
backing_sequence_detail(const char *path, int index, EntryDetail &detail)
{
	detail_of(FileKind::BackingSequence, path, index, detail);
}

void
song_detail(const char *path, int index, EntryDetail &detail)
{
	detail_of(FileKind::Song, path, index, detail);
}
