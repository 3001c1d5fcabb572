/*
 * The calls of an entry: the programs (drum kits included), the style and
 * the arrangement that it calls up, read from its record, as labels of
 * slots the keyboard has.  And the --uses patterns that choose entries,
 * or the things of --links, by what they call.
 */
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "common/file_kinds.h"
#include "files/keyboard_files.h"

struct EntryRecord;
struct LabelMemory;

// What a call calls: the kinds of thing an entry may call up.
enum class CallKind { Program, Style, Arrangement };

constexpr int most_program_calls = 16;  // a song's tracks

using CallLabel = char[4];  // "D11", "Dr7", "U2", "A45"; "" for none

struct EntryCalls {
	// Whether the file holds every call word of the entry; when not, the
	// calls are those of the words it holds, and others may be cut off.
	bool known;
	CallLabel style;
	CallLabel arrangement;
	int program_count;
	CallLabel programs[most_program_calls];  // each once, in record order
};

// A style calls its six programs; an arrangement its style, whatever its
// bank, and its six programs; a backing sequence its arrangement and its
// style; a song the programs of its 16 tracks.  Each call word that the
// file holds counts, wherever the record is cut after it.  Its labels
// are decoded in labels.
void entry_calls(const EntryRecord &record, EntryCalls &calls,
    LabelMemory &labels);

// Where the entry's call words end in its record: the file holds all its
// calls when it holds this much, and its detail and its calls read no
// byte of the record beyond it.
constexpr size_t
calls_end(FileKind kind)
{
	switch (kind) {
	case FileKind::Style:
		return style_program_fields[5] + 2;
	case FileKind::Arrangement:
		return arrangement_program_fields[5] + 2;
	case FileKind::BackingSequence:
		return bsq_style_field + 2;
	case FileKind::Song:
		return song_track_field + song_track_length * (song_tracks - 1) +
		    track_flags_byte + 1;
	default:
		return 0;
	}
}

// Where a label stands among the slots of its kind, in the keyboard's
// order (programs A11-D88 then Dr1-Dr8; styles P11-P68, U1-U4, C1-C4,
// D11-D68; arrangements A11-A88); -1 when it names no slot.
int slot_number(CallKind kind, const char *label);
constexpr int slot_count = 4 * 64 + 8;  // slot numbers are below it

// Whether files hold the slot, or the keyboard carries it itself:
// programs D11-D88, Dr7 and Dr8, user styles U1-U4 and the arrangements.
bool slot_held_by_files(CallKind kind, int slot);

// One --uses pattern: a kind, or any, and a label pattern with "*", "?"
// and "#", matched against the whole label ignoring case.
struct CallPattern {
	bool any_kind;
	CallKind kind;
	std::string label;
};

// Reads [KIND:]LABEL.  False, with what is wrong, for an unknown KIND or
// an empty LABEL.
bool parse_call_pattern(const char *text, CallPattern &pattern,
    std::string &error);

// Whether the thing fits the pattern.
bool call_fits(const CallPattern &pattern, CallKind kind, const char *label);

// Whether the label of some slot of the pattern's kind, or of any kind,
// fits the pattern: "D99", "U9", "a:A91" and "s:Dr*" fit none.
bool call_pattern_fits_a_slot(const CallPattern &pattern);

// Whether the entry calls a thing that fits one of the patterns.
bool calls_fit(const std::vector<CallPattern> &patterns,
    const EntryCalls &calls);

// "program", "style" or "arrangement".
const char *call_kind_word(CallKind kind);
