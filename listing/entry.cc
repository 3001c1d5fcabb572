/*
 * Entries: the record of a hit read once, its detail and its calls.
 */
#include "listing/entry.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "common/output.h"
#include "common/screen_text.h"
#include "platform/process.h"

// Where the entry sits on the keyboard: U2, A45, D23, Dr7, BSQ0, S9.
void
location_label(FileKind kind, int index, char (&label)[24])
{
	label[0] = '\0';
	switch (kind) {
	case FileKind::Style:
		std::snprintf(label, sizeof label, "U%d", index + 1);
		break;
	case FileKind::Arrangement:
		std::snprintf(label, sizeof label, "A%d%d", index / 8 + 1,
		    index % 8 + 1);
		break;
	case FileKind::ProgramSet:
		if (index < bank_d_entries)
			std::snprintf(label, sizeof label, "D%d%d",
			    index / 8 + 1, index % 8 + 1);
		else
			std::snprintf(label, sizeof label, "Dr%d",
			    index - bank_d_entries + first_drum_kit);
		break;
	case FileKind::BackingSequence:
		std::snprintf(label, sizeof label, "BSQ%d", index);
		break;
	case FileKind::Song:
		std::snprintf(label, sizeof label, "S%d", index);
		break;
	default:
		break;
	}
}

const char *
kind_word(FileKind kind)
{
	switch (kind) {
	case FileKind::ProgramSet:
		return "program set";
	case FileKind::Style:
		return "style";
	case FileKind::Arrangement:
		return "arrangement";
	case FileKind::BackingSequence:
		return "backing sequence";
	case FileKind::Song:
		return "song";
	default:
		return "";
	}
}

// The name as data: up to a zero byte, without the padding.
static std::string_view
bare_name(const char *name, long length)
{
	size_t n = 0;
	while (n < static_cast<size_t>(length) && name[n] != '\0')
		n++;
	while (n > 0 && name[n - 1] == ' ')
		n--;
	return {name, n};
}

// Builds the entry of a hit from its record.
static bool
build_from_record(FileKind kind, const char *path, const NameHit &hit,
    const EntryRecord &record, const std::vector<CallPattern> &uses,
    Entry &entry, LabelMemory &labels)
{
	entry_detail(record, entry.detail, labels);
	entry_calls(record, entry.calls, labels);
	entry.kind = kind;
	entry.index = hit.index;
	entry.path = path;
	entry.slot = hit.slot;
	entry.name = bare_name(hit.slot, hit.length);
	entry.match = {hit.slot, static_cast<size_t>(hit.length > 0 ?
	    hit.length : 0)};
	entry.empty = record.empty;
	location_label(kind, hit.index, entry.location);
	if (kind == FileKind::Style &&
	    std::strstr(entry.detail.text, "empty") != nullptr)
		return false;
	return uses.empty() || calls_fit(uses, entry.calls);
}

bool
build_entry(FileKind kind, const FileRef &file, const NameHit &hit,
    const std::vector<CallPattern> &uses, Entry &entry, LabelMemory &labels)
{
	EntryRecord record;
	read_entry_record(kind, file, hit.index, record);
	return build_from_record(kind, file.path, hit, record, uses, entry,
	    labels);
}

namespace {

// A hit with its record, read on the thread that searched its file, with
// its own copies of what it points to.  Its entry is built when it is
// written, by the form that writes it.  Its file's path and the record's
// bytes, as far as the file holds them and the detail and calls read
// them, follow it in the same allocation: one small block an entry, which
// the writer on another thread reads through once.
struct BuiltEntry : PreparedEntry {
	FileKind kind;
	NameHit hit;
	char slot[name_width];
	size_t path_length;  // then a zero byte
	size_t kept;         // the record's bytes after the path
	bool whole, empty;
	size_t held;

	char *path() { return reinterpret_cast<char *>(this + 1); }
	unsigned char *
	bytes()
	{
		return reinterpret_cast<unsigned char *>(path() + path_length +
		    1);
	}
	// Made by made_entry, longer than the struct: let go of unsized, as
	// it was allocated, and never as sizeof(BuiltEntry) bytes.
	static void operator delete(void *p) { ::operator delete(p); }
};

std::unique_ptr<BuiltEntry>
made_entry(size_t path_length, size_t kept)
{
	size_t size = sizeof(BuiltEntry) + path_length + 1 + kept;
	std::unique_ptr<BuiltEntry> built(new (::operator new(size))
	    BuiltEntry);
	built->path_length = path_length;
	built->kept = kept;
	built->PreparedEntry::bytes = size;
	return built;
}

}  // namespace

std::unique_ptr<PreparedEntry>
prepare_entry(FileKind kind, const FileRef &file, const NameHit &hit)
{
	EntryRecord record;
	read_entry_record(kind, file, hit.index, record);
	std::unique_ptr<BuiltEntry> built = made_entry(std::strlen(file.path),
	    std::min({record.held, sizeof record.bytes, calls_end(kind)}));
	built->kind = kind;
	std::memcpy(built->slot, hit.slot, sizeof built->slot);
	built->hit = hit;
	built->hit.slot = built->slot;
	std::memcpy(built->path(), file.path, built->path_length + 1);
	std::memcpy(built->bytes(), record.bytes, built->kept);
	built->whole = record.whole;
	built->held = record.held;
	built->empty = record.empty;
	return built;
}

bool
build_prepared(PreparedEntry &prepared, const std::vector<CallPattern> &uses,
    Entry &entry, LabelMemory &labels)
{
	BuiltEntry &built = static_cast<BuiltEntry &>(prepared);
	EntryRecord record;
	record.kind = built.kind;
	record.whole = built.whole;
	record.held = built.held;
	record.empty = built.empty;
	// Its detail and calls read no byte past calls_end: of those, the
	// ones the file did not hold are cleared, and no more.
	std::memcpy(record.bytes, built.bytes(), built.kept);
	std::memset(record.bytes + built.kept, 0,
	    calls_end(built.kind) - built.kept);
	return build_from_record(built.kind, built.path(), built.hit, record,
	    uses, entry, labels);
}

void
tell_cut_calls(CutCalls &cut, const Entry &entry, RunCounts &counts,
    std::vector<std::string> *held_back)
{
	if (entry.calls.known)
		return;
	if (cut.file != entry.path) {
		cut.file = entry.path;
		cut.told.clear();
	}
	if (std::find(cut.told.begin(), cut.told.end(), entry.index) !=
	    cut.told.end())
		return;
	cut.told.push_back(entry.index);
	std::string line = cut.file + ": damaged: ";
	line += entry.name;
	line += " (";
	line += entry.location;
	line += ") is cut short, its calls are not known";
	std::string shown = "nomsek: ";
	if (errors_are_terminal())
		append_for_terminal(shown, line, false);
	else
		shown += line;
	shown += '\n';
	if (held_back != nullptr) {
		held_back->push_back(std::move(shown));
		return;
	}
	out_flush();
	std::fputs(shown.c_str(), stderr);
	counts.trouble = true;
}
