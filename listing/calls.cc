/*
 * The calls of an entry, and the --uses patterns.
 *
 * The labels come from the same decoders as the detail column, but only a
 * label that names a slot is a call: "style??", an arrangement A91 or a
 * program label beginning with "?" is not.  Each label is called once per
 * entry; an arrangement whose style is D11 still calls program D11.
 */
#include "listing/calls.h"

#include <cstring>

#include "common/ascii.h"
#include "files/keyboard_files.h"
#include "listing/labels.h"
#include "listing/records.h"
#include "search/match.h"

static int
digit(char c, char last)
{
	return c >= '1' && c <= last ? c - '1' : -1;
}

// A bank's two digits, first 1 to first_last and second 1 to 8, as
// 0 to 8 * first_last - 1; -1 when they are not.
static int
two_digits(const char *text, char first_last)
{
	int a = digit(text[0], first_last), b = digit(text[1], '8');
	return a < 0 || b < 0 || text[2] != '\0' ? -1 : a * 8 + b;
}

// One digit 1 to last, as 0 to last - 1.
static int
one_digit(const char *text, char last)
{
	int a = digit(text[0], last);
	return a < 0 || text[1] != '\0' ? -1 : a;
}

static int
program_slot(const char *label)
{
	if (label[0] == 'D' && label[1] == 'r') {
		int kit = one_digit(label + 2, '8');
		return kit < 0 ? -1 : 4 * 64 + kit;
	}
	const char *bank = std::strchr("ABCD", label[0]);
	if (label[0] == '\0' || bank == nullptr)
		return -1;
	int n = two_digits(label + 1, '8');
	return n < 0 ? -1 : static_cast<int>(bank - "ABCD") * 64 + n;
}

static int
style_slot(const char *label)
{
	int n;
	switch (label[0]) {
	case 'P':
		return two_digits(label + 1, '6');
	case 'U':
		n = one_digit(label + 1, '4');
		return n < 0 ? -1 : 48 + n;
	case 'C':
		n = one_digit(label + 1, '4');
		return n < 0 ? -1 : 52 + n;
	case 'D':
		n = two_digits(label + 1, '6');
		return n < 0 ? -1 : 56 + n;
	default:
		return -1;
	}
}

int
slot_number(CallKind kind, const char *label)
{
	switch (kind) {
	case CallKind::Program:
		return program_slot(label);
	case CallKind::Style:
		return style_slot(label);
	case CallKind::Arrangement:
		return label[0] == 'A' ? two_digits(label + 1, '8') : -1;
	}
	return -1;
}

bool
slot_held_by_files(CallKind kind, int slot)
{
	switch (kind) {
	case CallKind::Program:  // D11-D88, Dr7, Dr8
		return (slot >= 3 * 64 && slot < 4 * 64) ||
		    slot == 4 * 64 + 6 || slot == 4 * 64 + 7;
	case CallKind::Style:  // U1-U4
		return slot >= 48 && slot < 52;
	case CallKind::Arrangement:
		return slot >= 0;
	}
	return false;
}

// Copies a label that names a slot: at most three characters.
static void
copy_label(CallLabel &to, const char *label)
{
	std::memcpy(to, label, std::strlen(label) + 1);
}

// Copies the label when it names a slot of the kind.
static void
set_label(CallLabel &to, CallKind kind, const char *label)
{
	to[0] = '\0';
	if (slot_number(kind, label) >= 0)
		copy_label(to, label);
}

static void
add_program(EntryCalls &calls, const char *label)
{
	if (slot_number(CallKind::Program, label) < 0)
		return;
	for (int i = 0; i < calls.program_count; i++)
		if (std::strcmp(calls.programs[i], label) == 0)
			return;
	if (calls.program_count < most_program_calls)
		copy_label(calls.programs[calls.program_count++], label);
}

static int16_t
signed_word(const EntryRecord &record, size_t offset)
{
	return static_cast<int16_t>(record_word(record, offset));
}

// Whether the file holds the record's bytes from offset to offset +
// length.
static bool
holds(const EntryRecord &record, size_t offset, size_t length)
{
	return record.whole || offset + length <= record.held;
}

// Adds the programs of the words at fields that the file holds.
template <size_t N>
static void
add_programs(EntryCalls &calls, const EntryRecord &record,
    const size_t (&fields)[N], LabelMemory &labels)
{
	for (size_t field : fields)
		if (holds(record, field, 2))
			add_program(calls, program_label(labels,
			    signed_word(record, field)));
}

void
entry_calls(const EntryRecord &record, EntryCalls &calls, LabelMemory &labels)
{
	calls.known = holds(record, 0, calls_end(record.kind));
	calls.style[0] = '\0';
	calls.arrangement[0] = '\0';
	calls.program_count = 0;
	switch (record.kind) {
	case FileKind::Style:
		add_programs(calls, record, style_program_fields, labels);
		break;
	case FileKind::Arrangement:
		if (holds(record, arrangement_style_field, 2))
			set_label(calls.style, CallKind::Style, style_label(
			    labels, signed_word(record,
			    arrangement_style_field)));
		add_programs(calls, record, arrangement_program_fields,
		    labels);
		break;
	case FileKind::BackingSequence: {
		// The number is the arrangement's index; the detail's label
		// runs on past A88 (A91), which is no slot.
		if (holds(record, bsq_arrangement_field, 2)) {
			unsigned w = record_word(record, bsq_arrangement_field);
			char label[4] = {'A',
			    static_cast<char>('1' + (w >> 3 & 15)),
			    static_cast<char>('1' + (w & 7)), '\0'};
			if (w < 64)
				set_label(calls.arrangement,
				    CallKind::Arrangement, label);
		}
		if (holds(record, bsq_style_field, 2))
			set_label(calls.style, CallKind::Style, style_label(
			    labels, signed_word(record, bsq_style_field)));
		break;
	}
	case FileKind::Song:
		for (int t = 0; t < song_tracks; t++) {
			size_t at = song_track_field +
			    song_track_length * static_cast<size_t>(t);
			if (!holds(record, at, track_flags_byte + 1))
				break;
			add_program(calls, track_program_label(labels,
			    record.bytes[at + track_program_byte],
			    record.bytes[at + track_flags_byte]));
		}
		break;
	default:
		break;
	}
}

static bool
kind_named(const std::string &word, CallKind &kind)
{
	static const struct {
		const char *word, *letter;
		CallKind kind;
	} kinds[] = {
		{"program", "p", CallKind::Program},
		{"style", "s", CallKind::Style},
		{"arrangement", "a", CallKind::Arrangement},
	};
	std::string lower;
	for (char c : word)
		lower += ascii_lower(c);
	for (const auto &k : kinds)
		if (lower == k.word || lower == k.letter) {
			kind = k.kind;
			return true;
		}
	return false;
}

bool
parse_call_pattern(const char *text, CallPattern &pattern,
    std::string &error)
{
	const char *colon = std::strchr(text, ':');
	pattern.any_kind = colon == nullptr;
	pattern.kind = CallKind::Program;
	pattern.label = colon == nullptr ? text : colon + 1;
	if (colon != nullptr &&
	    !kind_named(std::string(text, colon), pattern.kind)) {
		error = "the kind before \":\" must be program, style or "
		    "arrangement (p, s, a)";
		return false;
	}
	if (pattern.label.empty()) {
		error = "the label is empty";
		return false;
	}
	return true;
}

bool
call_fits(const CallPattern &pattern, CallKind kind, const char *label)
{
	return (pattern.any_kind || pattern.kind == kind) &&
	    match_wild(label, static_cast<long>(std::strlen(label)),
	    pattern.label.data(), static_cast<long>(pattern.label.size())) != 0;
}

bool
call_pattern_fits_a_slot(const CallPattern &pattern)
{
	// Every label a slot may have is one of the banks' letters and one
	// or two digits, or a drum kit's; slot_number tells which are slots.
	const CallKind kinds[] = {CallKind::Program, CallKind::Style,
	    CallKind::Arrangement};
	for (CallKind kind : kinds) {
		if (!pattern.any_kind && pattern.kind != kind)
			continue;
		auto fits = [&pattern, kind](const char *label) {
			return slot_number(kind, label) >= 0 &&
			    call_fits(pattern, kind, label);
		};
		for (char a = '1'; a <= '8'; a++) {
			const char kit[] = {'D', 'r', a, '\0'};
			if (fits(kit))
				return true;
			for (const char *bank = "ABCDPU"; *bank != '\0'; bank++) {
				const char one[] = {*bank, a, '\0'};
				if (fits(one))
					return true;
				for (char b = '1'; b <= '8'; b++) {
					const char two[] = {*bank, a, b, '\0'};
					if (fits(two))
						return true;
				}
			}
		}
	}
	return false;
}

bool
calls_fit(const std::vector<CallPattern> &patterns, const EntryCalls &calls)
{
	for (const CallPattern &pattern : patterns) {
		if ((calls.style[0] != '\0' &&
		    call_fits(pattern, CallKind::Style, calls.style)) ||
		    (calls.arrangement[0] != '\0' && call_fits(pattern,
		    CallKind::Arrangement, calls.arrangement)))
			return true;
		for (int i = 0; i < calls.program_count; i++)
			if (call_fits(pattern, CallKind::Program,
			    calls.programs[i]))
				return true;
	}
	return false;
}

const char *
call_kind_word(CallKind kind)
{
	switch (kind) {
	case CallKind::Program:
		return "program";
	case CallKind::Style:
		return "style";
	case CallKind::Arrangement:
		return "arrangement";
	}
	return "";
}
