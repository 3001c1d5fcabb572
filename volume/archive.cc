/*
 * The archive reader: libarchive reads the formats, fed the archive's
 * bytes by volume/archive_feed.h; this file builds the tree of folders
 * from the member names (volume/archive_names.h), keeps what was
 * decompressed of each member, and keeps count against the limits.
 *
 * One libarchive reader, the cursor, walks the archive's members in their
 * order; a member asked for before the cursor's place opens the archive
 * again and walks up to it (cheap where headers are reached directly).
 * Opened again, it is opened for the format found the first time, and
 * the chunks of the archive's bytes read last serve it still, so going
 * back costs little more than the headers passed.  What was decompressed
 * of a member is kept until it is released; a member is decompressed
 * again only when asked for once more after that, or after the cursor
 * left it to read another member.
 */
#include "volume/archive.h"

#include <algorithm>
#include <archive.h>
#include <archive_entry.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <utility>

#include "common/ascii.h"
#include "platform/archive_library.h"
#include "platform/archive_text.h"
#include "volume/archive_7z.h"
#include "volume/archive_feed.h"
#include "volume/archive_names.h"
#include "volume/budget.h"
#include "volume/kinds.h"

namespace {

constexpr size_t block_length = 65536;  // what a member grows by at most
constexpr size_t step_length = 2048;    // members decompress in such steps
// What a one-pass listing keeps of the members at most, in bytes.
constexpr uint64_t pass_kept_limit = uint64_t{32} << 20;
// The costs, in bytes of the limit, of walking the cursor back: opening
// the archive again reads its directory, and each header passed.
constexpr uint64_t reopen_cost_per_member = 64;
constexpr uint64_t header_cost = 512;

// How the archive is read: its members reached by headers alone, or in one
// pass that decompresses everything before a member.
enum class Reach { Direct, Stream };

// The formats a reader is opened with: all, with ZIP through its central
// directory; or ZIP alone, read from its start (a ZIP cut short, or one
// whose directory is lost).
enum class Formats { All, ZipFromStart };

enum class Trouble { None, Encrypted, TooLarge, Damaged };

struct Member {
	std::string path;  // for messages
	int64_t size = -1;
	bool file = false;
	bool kept = false;  // read whole by a one-pass listing
	bool complete = false;
	Trouble trouble = Trouble::None;
	bool said = false;  // its trouble was reported
	bool started = false;  // some of it was decompressed once
	std::vector<unsigned char> bytes;
};

struct Cursor {
	struct archive *handle = nullptr;
	std::unique_ptr<ArchiveReader> reader;
	uint32_t next = 0;     // the number of headers read
	bool on_data = false;  // member next - 1's data is being read
	uint64_t data_at = 0;  // how much of it
	std::vector<unsigned char> scratch;  // where passed-over data goes
	bool decompressed_any = false;  // since it was opened
};

} // namespace

struct Archive {
	FileHandle file = no_file;  // the file its bytes are, when one is
	ArchiveBytes in;            // its bytes, as libarchive is fed them
	Formats formats = Formats::All;
	int format = 0;  // the format found at the first open, once found
	Reach reach = Reach::Direct;
	std::vector<Member> members;  // in the archive's order
	std::vector<ArchiveFolder> folders;
	uint64_t kept_bytes = 0;  // what a one-pass listing kept
	uint64_t name_bytes = 0;  // of the names it keeps
	bool said_deep = false;   // a member too deep was said
	bool listed_quietly = false;  // reached directly, nothing said
	// In a CAB's file table, the next entry's place and number.
	int64_t raw_at = -1;
	uint32_t raw_next = 0;
	Cursor cursor;
	std::vector<ArchiveProblem> problems;
	ArchiveWork work;
	void *locale = archive_text_locale();  // what names are read in
	Archive() = default;
	~Archive();
	Archive(const Archive &) = delete;
	Archive &operator=(const Archive &) = delete;
};

namespace {

// Damage is said as what it is: the archive cut short, where libarchive
// wanted bytes past its end, or otherwise damaged; with libarchive's own
// words after.
std::string
damage_text(const Archive &a, const std::string &words)
{
	bool cut = a.in.at_end ||
	    words.find("runcated") != std::string::npos;
	std::string text = cut ? "damaged (cut short)" : "damaged";
	return words.empty() || words == "damaged" ? text :
	    text + " (" + words + ")";
}

void
say(Archive &a, ArchiveTrouble trouble, const std::string &member,
    const std::string &reason)
{
	a.problems.push_back(ArchiveProblem{trouble, member,
	    trouble == ArchiveTrouble::Damaged ? damage_text(a, reason) :
	    reason});
}

std::string
error_of(struct archive *handle)
{
	const char *e = archive_error_string(handle);
	return e != nullptr && *e != '\0' ? e : "damaged";
}

// Counts n bytes of work against the run's budget; false once it is met,
// which the archive that meets it says.
bool
charge(Archive &a, uint64_t n)
{
	if (budget_charge(n))
		return true;
	if (budget_to_say())
		say(a, ArchiveTrouble::Bomb, "", "more than " +
		    std::to_string(run_budget().allowed) +
		    " bytes decompressed, read no further");
	return false;
}

bool
spent()
{
	return run_budget().met;
}

// Lets go of a member's bytes, their memory too.
void
drop_bytes(Member &m)
{
	std::vector<unsigned char>().swap(m.bytes);
}

void
close_cursor(Cursor &c)
{
	if (c.handle != nullptr)
		archive_read_free(c.handle);
	c.handle = nullptr;
	c.reader.reset();
	c.next = 0;
	c.on_data = false;
	c.data_at = 0;
	c.decompressed_any = false;
}

// Readies h for the format found at the first open alone, which spares
// the others' bids and their setting up; false for a format not known
// here.
bool
support_found_format(const Archive &a, struct archive *h)
{
	switch (a.format) {
	case ARCHIVE_FORMAT_7ZIP:
		return archive_read_support_format_7zip(h) == ARCHIVE_OK;
	case ARCHIVE_FORMAT_CAB:
		return archive_read_support_format_cab(h) == ARCHIVE_OK;
	case ARCHIVE_FORMAT_CPIO:
		return archive_read_support_format_cpio(h) == ARCHIVE_OK;
	case ARCHIVE_FORMAT_ISO9660:
		return archive_read_support_format_iso9660(h) == ARCHIVE_OK;
	case ARCHIVE_FORMAT_LHA:
		return archive_read_support_format_lha(h) == ARCHIVE_OK;
	case ARCHIVE_FORMAT_RAR:
		return archive_read_support_format_rar(h) == ARCHIVE_OK;
	case ARCHIVE_FORMAT_RAR_V5:
		return archive_read_support_format_rar5(h) == ARCHIVE_OK;
	case ARCHIVE_FORMAT_TAR:
		return archive_read_support_format_tar(h) == ARCHIVE_OK;
	case ARCHIVE_FORMAT_ZIP:
		return (a.formats == Formats::All ?
		    archive_read_support_format_zip_seekable(h) :
		    archive_read_support_format_zip_streamable(h)) ==
		    ARCHIVE_OK;
	default:
		return false;
	}
}

// Opens the cursor at the archive's start; false with libarchive's reason.
bool
open_cursor(Archive &a, std::string &reason)
{
	Cursor &c = a.cursor;
	close_cursor(c);
	struct archive *h = archive_read_new();
	if (h == nullptr) {
		reason = "out of memory";
		return false;
	}
	// Names without the UTF-8 mark are in code page 437 in the formats
	// of DOS.
	if (support_found_format(a, h)) {
		const char *module = a.format == ARCHIVE_FORMAT_ZIP ? "zip" :
		    a.format == ARCHIVE_FORMAT_LHA ? "lha" :
		    a.format == ARCHIVE_FORMAT_CAB ? "cab" : nullptr;
		if (module != nullptr)
			archive_read_set_format_option(h, module, "hdrcharset",
			    "CP437");
	} else if (a.formats == Formats::All) {
		archive_read_support_format_7zip(h);
		archive_read_support_format_cab(h);
		archive_read_support_format_cpio(h);
		archive_read_support_format_iso9660(h);
		archive_read_support_format_lha(h);
		archive_read_support_format_rar(h);
		archive_read_support_format_rar5(h);
		archive_read_support_format_tar(h);
		archive_read_support_format_zip_seekable(h);
		for (const char *module : {"zip", "lha", "cab"})
			archive_read_set_format_option(h, module, "hdrcharset",
			    "CP437");
	} else {
		archive_read_support_format_zip_streamable(h);
		archive_read_set_format_option(h, "zip", "hdrcharset", "CP437");
	}
	// Only the compressions built in: none that runs a program.
	archive_read_support_filter_gzip(h);
	archive_read_support_filter_bzip2(h);
	archive_read_support_filter_xz(h);
	archive_read_support_filter_lzma(h);
	archive_read_support_filter_compress(h);
	c.reader = std::make_unique<ArchiveReader>();
	c.reader->bytes = &a.in;
	archive_feed(h, *c.reader);
	if (archive_read_open1(h) != ARCHIVE_OK) {
		reason = error_of(h);
		archive_read_free(h);
		c.reader.reset();
		return false;
	}
	c.handle = h;
	return true;
}

// Reads the next header; false at the end or where the archive is
// damaged (then with libarchive's reason, and the cursor closed).
bool
next_header(Archive &a, archive_entry *&entry, std::string &reason)
{
	Cursor &c = a.cursor;
	reason.clear();
	int r = archive_read_next_header(c.handle, &entry);
	if (r == ARCHIVE_OK || r == ARCHIVE_WARN) {
		c.next++;
		c.on_data = true;
		c.data_at = 0;
		return true;
	}
	if (r != ARCHIVE_EOF)
		reason = error_of(c.handle);
	close_cursor(c);
	return false;
}

// The member's trouble, said once, when it is asked for.
void
say_trouble(Archive &a, Member &m)
{
	if (m.said || m.trouble == Trouble::None)
		return;
	m.said = true;
	if (m.trouble == Trouble::Encrypted)
		say(a, ArchiveTrouble::Encrypted, m.path,
		    "encrypted, not read");
	else if (m.trouble == Trouble::TooLarge)
		say(a, ArchiveTrouble::TooLarge, m.path,
		    "larger than 64 MiB, not read");
}

// Decompresses the member on which the cursor stands until it holds want
// bytes or is complete.
void
fill(Archive &a, Member &m, uint64_t want)
{
	Cursor &c = a.cursor;
	while (!m.complete && m.bytes.size() < want) {
		if (spent())
			return;
		size_t have = m.bytes.size();
		size_t n = static_cast<size_t>(
		    std::min<uint64_t>(want - have, block_length));
		m.bytes.resize(have + n);
		c.decompressed_any = true;
		la_ssize_t got = archive_read_data(c.handle,
		    m.bytes.data() + have, n);
		m.bytes.resize(have +
		    static_cast<size_t>(std::max<la_ssize_t>(got, 0)));
		if (got < 0) {
			m.trouble = Trouble::Damaged;
			say(a, ArchiveTrouble::Damaged, m.path,
			    error_of(c.handle));
			close_cursor(c);
			return;
		}
		c.data_at += static_cast<uint64_t>(got);
		a.work.decompressed += static_cast<uint64_t>(got);
		m.started = true;
		if (got == 0) {
			m.complete = true;
			m.bytes.shrink_to_fit();
			return;
		}
		if (m.bytes.size() > archive_member_limit) {
			m.trouble = Trouble::TooLarge;
			drop_bytes(m);
			return;
		}
		charge(a, static_cast<uint64_t>(got));
	}
}

// Passes over the rest of the member on which the cursor stands, counting
// what that decompresses in a one-pass archive.  False where that fails.
bool
pass_over(Archive &a, bool encrypted)
{
	Cursor &c = a.cursor;
	if (!c.on_data)
		return true;
	c.on_data = false;
	if (a.reach == Reach::Direct || encrypted)
		return true;  // the next header skips it, seeking where it can
	// Before anything of a 7z was decompressed, libarchive passes over
	// members without decompressing them.
	if (a.format == ARCHIVE_FORMAT_7ZIP && !c.decompressed_any)
		return true;
	c.decompressed_any = true;
	c.scratch.resize(block_length);
	for (;;) {
		if (spent())
			return false;
		la_ssize_t got = archive_read_data(c.handle, c.scratch.data(),
		    c.scratch.size());
		if (got == 0)
			return true;
		if (got < 0) {
			say(a, ArchiveTrouble::Damaged, "", error_of(c.handle));
			close_cursor(c);
			return false;
		}
		a.work.decompressed += static_cast<uint64_t>(got);
		charge(a, static_cast<uint64_t>(got));
	}
}

// Where the listing puts what it meets.
struct Tree {
	std::map<std::pair<uint32_t, std::string>, uint32_t> folders;
	std::map<std::pair<uint32_t, std::string>, size_t> files;
};

uint32_t
child_folder(Archive &a, Tree &tree, uint32_t parent, const std::string &name)
{
	auto [at, added] = tree.folders.try_emplace({parent, name},
	    static_cast<uint32_t>(a.folders.size()));
	if (added) {
		a.folders[parent].folders.push_back(
		    ArchiveEntry{name, at->second, -1});
		a.folders.emplace_back();
	}
	return at->second;
}

// Puts the member into the tree; false when its name leaves nothing.
bool
place(Archive &a, Tree &tree, uint32_t member,
    const std::vector<std::string> &parts, bool folder)
{
	if (parts.empty())
		return false;
	uint32_t dir = 0;
	size_t folders = folder ? parts.size() : parts.size() - 1;
	for (size_t i = 0; i < folders; i++)
		dir = child_folder(a, tree, dir, parts[i]);
	if (folder)
		return true;
	// A later member of the same path stands for it, as tar has it.
	ArchiveEntry entry{parts.back(), member, a.members[member].size};
	auto [at, added] = tree.files.try_emplace({dir, parts.back()},
	    a.folders[dir].files.size());
	if (added)
		a.folders[dir].files.push_back(entry);
	else
		a.folders[dir].files[at->second] = entry;
	return true;
}

// The bytes of the name of the archive's member n, where libarchive
// could not convert them: a CAB marks names as UTF-8 that are not (gcab
// marks any name beyond ASCII), so they are found in its file table,
// whose entries stand in the order libarchive gives them.
bool
raw_name(Archive &a, uint32_t n, std::string &name)
{
	if (a.format != ARCHIVE_FORMAT_CAB)
		return false;
	unsigned char head[36];
	if (archive_bytes_read(a.in, 0, head, sizeof head) != sizeof head)
		return false;
	auto word = [](const unsigned char *p) {
		return static_cast<uint32_t>(p[0] | p[1] << 8);
	};
	if (n >= word(head + 28))
		return false;
	// The table is walked once: the place of the next entry is kept.
	if (a.raw_at < 0 || n < a.raw_next) {
		a.raw_at = static_cast<int64_t>(word(head + 16) |
		    word(head + 18) << 16);
		a.raw_next = 0;
	}
	constexpr size_t entry_length = 16, longest = 256;
	for (;;) {
		unsigned char entry[entry_length + longest];
		size_t got = archive_bytes_read(a.in, a.raw_at, entry,
		    sizeof entry);
		const void *end = got > entry_length ? std::memchr(entry +
		    entry_length, 0, got - entry_length) : nullptr;
		if (end == nullptr)
			return false;
		size_t length = static_cast<size_t>(
		    static_cast<const unsigned char *>(end) - entry) -
		    entry_length;
		a.raw_at += static_cast<int64_t>(entry_length + length + 1);
		if (a.raw_next++ == n) {
			name.assign(reinterpret_cast<char *>(entry) +
			    entry_length, length);
			return true;
		}
	}
}

// Whether the archive's names without the UTF-8 mark are read as code
// page 437.
bool
dos_names(const Archive &a)
{
	int format = archive_format(a.cursor.handle) & ARCHIVE_FORMAT_BASE_MASK;
	return format == ARCHIVE_FORMAT_ZIP || format == ARCHIVE_FORMAT_LHA ||
	    format == ARCHIVE_FORMAT_CAB;
}

// Whether the members are reached by their headers alone: ZIP through its
// central directory, and formats that store members as they are unless
// the whole is compressed.
Reach
reach_of(const Archive &a)
{
	struct archive *h = a.cursor.handle;
	int format = archive_format(h) & ARCHIVE_FORMAT_BASE_MASK;
	bool plain = archive_filter_count(h) == 1;
	if (a.formats == Formats::All && (format == ARCHIVE_FORMAT_ZIP ||
	    (plain && (format == ARCHIVE_FORMAT_TAR ||
	    format == ARCHIVE_FORMAT_CPIO || format == ARCHIVE_FORMAT_ISO9660 ||
	    format == ARCHIVE_FORMAT_LHA))))
		return Reach::Direct;
	return Reach::Stream;
}

// Whether a one-pass listing keeps the member called name: a keyboard
// file or an archive, while what it keeps stays under pass_kept_limit.
// Disk images are not kept: the walk reads them in the archive's order,
// as far as it needs, and one at a time; so is any member not kept.
bool
kept_in_pass(const Archive &a, const Member &m, const std::string &name)
{
	return kept_name(name.c_str()) && !image_name(name.c_str()) &&
	    m.size >= 0 && static_cast<uint64_t>(m.size) <=
	    pass_kept_limit - std::min(a.kept_bytes, pass_kept_limit);
}

bool
type_is_folder(archive_entry *e)
{
	return archive_entry_filetype(e) == AE_IFDIR;
}

// The bytes of names a listing keeps at most: in proportion to the
// archive's size, since a compressed name of many folders may stand for
// far more.
uint64_t
name_limit(const Archive &a)
{
	return (uint64_t{1} << 20) + 64 * static_cast<uint64_t>(a.in.size);
}

// Whether the listing goes on to another member: not past the first
// archive_member_count members nor past name_limit; said when it stops.
bool
room_for_more(Archive &a)
{
	if (a.members.size() >= archive_member_count) {
		say(a, ArchiveTrouble::Bound, "", "more than " +
		    std::to_string(archive_member_count) +
		    " members, the rest not read");
		return false;
	}
	if (a.name_bytes > name_limit(a)) {
		say(a, ArchiveTrouble::Bound, "",
		    "names longer than its size allows, the rest not read");
		return false;
	}
	return true;
}

// Whether a member of these parts is listed: no deeper than
// archive_depth_folders folders; the first deeper one is said, its
// folders cut there.
bool
shallow_enough(Archive &a, std::vector<std::string> &parts, bool folder)
{
	size_t folders = folder || parts.empty() ? parts.size() :
	    parts.size() - 1;
	if (folders <= archive_depth_folders)
		return true;
	if (!a.said_deep) {
		a.said_deep = true;
		parts.resize(archive_depth_folders + 1);
		say(a, ArchiveTrouble::Bound, joined(parts), "deeper than " +
		    std::to_string(archive_depth_folders) +
		    " folders, not entered");
	}
	return false;
}

// Adds the member under the cursor; in a one-pass archive it reads what a
// search will read.  False when the listing cannot go on.
bool
add_member(Archive &a, Tree &tree, archive_entry *e)
{
	uint32_t index = static_cast<uint32_t>(a.members.size());
	a.members.emplace_back();
	Member &m = a.members.back();
	std::string name;
	if (archive_text_name(e, name)) {
		if (dos_names(a))
			name = name_as_meant(name);
	} else if (raw_name(a, a.cursor.next - 1, name)) {
		name = raw_name_as_meant(name);
	} else {
		say(a, ArchiveTrouble::Damaged, "",
		    error_of(a.cursor.handle));
		return pass_over(a, false);
	}
	std::vector<std::string> parts = name_parts(name);
	if (!shallow_enough(a, parts, type_is_folder(e)))
		return pass_over(a, archive_entry_is_encrypted(e) != 0);
	m.path = joined(parts);
	a.name_bytes += m.path.size();
	auto type = archive_entry_filetype(e);
	bool encrypted = archive_entry_is_encrypted(e) != 0;
	m.file = type == AE_IFREG && archive_entry_hardlink(e) == nullptr;
	if (archive_entry_size_is_set(e))
		m.size = archive_entry_size(e);
	if (m.file && encrypted)
		m.trouble = Trouble::Encrypted;
	else if (m.file && m.size > static_cast<int64_t>(archive_member_limit))
		m.trouble = Trouble::TooLarge;
	if (m.file || type == AE_IFDIR)
		place(a, tree, index, parts, !m.file);
	if (a.reach == Reach::Stream && m.file && m.trouble == Trouble::None &&
	    !parts.empty() && kept_in_pass(a, m, parts.back())) {
		m.kept = true;
		a.kept_bytes += static_cast<uint64_t>(m.size);
		fill(a, m, archive_member_limit + 1);
		if (a.cursor.handle == nullptr)
			return false;
	}
	return pass_over(a, encrypted);
}

void
sort_folders(Archive &a)
{
	auto by_name = [](const ArchiveEntry &x, const ArchiveEntry &y) {
		return x.name < y.name;
	};
	for (ArchiveFolder &f : a.folders) {
		std::sort(f.files.begin(), f.files.end(), by_name);
		std::sort(f.folders.begin(), f.folders.end(), by_name);
	}
}

// Reads the archive's headers into the tree, from the cursor's first.
void
list_members(Archive &a, archive_entry *first)
{
	Tree tree;
	a.folders.emplace_back();
	a.format = archive_format(a.cursor.handle) & ARCHIVE_FORMAT_BASE_MASK;
	a.reach = reach_of(a);
	archive_entry *e = first;
	std::string reason;
	while (add_member(a, tree, e)) {
		if (!next_header(a, e, reason)) {
			// libarchive cannot pass over an encrypted member of
			// a 7z; that member's trouble is said when asked for.
			if (!reason.empty() &&
			    a.members.back().trouble != Trouble::Encrypted)
				say(a, ArchiveTrouble::Damaged, "", reason);
			break;
		}
		if (!room_for_more(a))
			break;
	}
	sort_folders(a);
}

// Opens the cursor with the given formats and reads the first header.
// False with the reason when there is no first header.
bool
start(Archive &a, Formats formats, archive_entry *&first,
    std::string &reason, bool &empty)
{
	a.formats = formats;
	empty = false;
	if (!open_cursor(a, reason))
		return false;
	if (next_header(a, first, reason))
		return true;
	empty = reason.empty();
	return false;
}

ArchiveHandle
open_archive(std::unique_ptr<Archive> a, std::string &reason)
{
	ArchiveText text(a->locale);
	archive_entry *first = nullptr;
	bool empty = false;
	auto read = [&a](int64_t at, unsigned char *buffer, size_t n) {
		return archive_bytes_read(a->in, at, buffer, n);
	};
	std::string why;
	if (!archive_library_ready(why)) {
		a->folders.emplace_back();
		a->problems.push_back(ArchiveProblem{ArchiveTrouble::Damaged,
		    "", "libarchive cannot be loaded (" + why + ")"});
		return ArchiveHandle(a.release());
	}
	if (seven_zip_header_length(read) > archive_7z_header_limit) {
		a->folders.emplace_back();
		say(*a, ArchiveTrouble::Bound, "", "a 7z header of more than " +
		    std::to_string(archive_7z_header_limit >> 20) +
		    " MiB, not read");
		return ArchiveHandle(a.release());
	}
	if (!start(*a, Formats::All, first, reason, empty)) {
		if (empty) {
			a->folders.emplace_back();
			return ArchiveHandle(a.release());
		}
		// What libarchive could not read is damaged, unless it knew
		// no such format at all.
		if (reason != "Unrecognized archive format")
			reason = damage_text(*a, reason);
		std::string other;
		bool none;
		if (!start(*a, Formats::ZipFromStart, first, other, none))
			return nullptr;
		// A ZIP whose directory is lost is damaged, though what its
		// local headers give is read; libarchive's reason then is that
		// it knows no such format, which would mislead.  The directory
		// stands at its end: without it, the end is missing.
		a->problems.push_back(ArchiveProblem{ArchiveTrouble::Damaged,
		    "", "damaged (cut short) (its ZIP directory is missing, "
		    "read from its start)"});
	}
	list_members(*a, first);
	a->listed_quietly = a->problems.empty() && a->reach == Reach::Direct;
	return ArchiveHandle(a.release());
}

// Puts the cursor on the member with its data read as far as the member
// holds; false when the archive cannot be read that far.
bool
reach_member(Archive &a, uint32_t index)
{
	Cursor &c = a.cursor;
	Member &m = a.members[index];
	if (c.handle != nullptr && c.on_data && c.next == index + 1 &&
	    c.data_at == m.bytes.size())
		return true;
	std::string reason;
	if (c.handle == nullptr || c.next > index) {
		if (!charge(a, reopen_cost_per_member * a.members.size()))
			return false;
		if (!open_cursor(a, reason)) {
			say(a, ArchiveTrouble::Damaged, "", reason);
			return false;
		}
	}
	while (c.next <= index) {
		bool encrypted = c.next > 0 &&
		    a.members[c.next - 1].trouble == Trouble::Encrypted;
		if (!pass_over(a, encrypted) || !charge(a, header_cost))
			return false;
		archive_entry *e;
		if (!next_header(a, e, reason)) {
			say(a, ArchiveTrouble::Damaged, "",
			    reason.empty() ? "member not found again" : reason);
			return false;
		}
	}
	// What was kept of it is read again from its start.
	if (m.started)
		a.work.again++;
	m.bytes.clear();
	m.complete = false;
	return true;
}

// Makes the member hold want bytes where it has them; false when it
// cannot be read at all.
bool
ensure(Archive &a, uint32_t index, uint64_t want)
{
	if (index >= a.members.size() || !a.members[index].file)
		return false;
	Member &m = a.members[index];
	if (m.trouble == Trouble::Encrypted || m.trouble == Trouble::TooLarge) {
		say_trouble(a, m);
		return false;
	}
	want = std::min(want, archive_member_limit + 1);
	if (m.complete || m.bytes.size() >= want ||
	    m.trouble == Trouble::Damaged || spent())
		return true;
	want = std::min((want + step_length - 1) / step_length * step_length,
	    archive_member_limit + 1);
	ArchiveText text(a.locale);
	if (!reach_member(a, index))
		return true;
	fill(a, m, want);
	say_trouble(a, m);
	return m.trouble != Trouble::TooLarge;
}

} // namespace

Archive::~Archive()
{
	close_cursor(cursor);
	archive_text_free(locale);
}

void
ArchiveClose::operator()(Archive *archive) const
{
	delete archive;
}

ArchiveHandle
archive_reopen_file(FileHandle file, int64_t size, std::string &reason)
{
	auto a = std::make_unique<Archive>();
	a->file = file;
	a->in.size = size < 0 ? 0 : size;
	a->in.source = file_source(&a->file, a->in.size);
	return open_archive(std::move(a), reason);
}

ArchiveHandle
archive_open_file(FileHandle file, int64_t size, std::string &reason)
{
	budget_allow(size < 0 ? 0 : size);
	return archive_reopen_file(file, size, reason);
}

bool
archive_reopens_quietly(const Archive &archive)
{
	return archive.listed_quietly;
}

size_t
archive_members_listed(const Archive &archive)
{
	return archive.members.size();
}

ArchiveHandle
archive_open_source(const Source &source, std::string &reason)
{
	auto a = std::make_unique<Archive>();
	a->in.source = source;
	a->in.size = source.size < 0 ? 0 : source.size;
	return open_archive(std::move(a), reason);
}

ArchiveHandle
archive_open_bytes(const unsigned char *bytes, size_t length,
    std::string &reason)
{
	auto a = std::make_unique<Archive>();
	static const unsigned char nothing = 0;
	a->in.bytes = bytes != nullptr ? bytes : &nothing;
	a->in.size = bytes != nullptr ? static_cast<int64_t>(length) : 0;
	return open_archive(std::move(a), reason);
}

ArchiveHandle
archive_open_member(Archive &parent, uint32_t member, std::string &reason)
{
	size_t length;
	const unsigned char *bytes = archive_member_bytes(parent, member,
	    length);
	if (bytes == nullptr) {
		reason = "cannot be read whole";
		return nullptr;
	}
	auto a = std::make_unique<Archive>();
	a->in.bytes = bytes;
	a->in.size = static_cast<int64_t>(length);
	return open_archive(std::move(a), reason);
}

const ArchiveFolder &
archive_folder(const Archive &archive, uint32_t key)
{
	static const ArchiveFolder none;
	return key < archive.folders.size() ? archive.folders[key] : none;
}

size_t
archive_member_read(Archive &archive, uint32_t member, uint64_t at,
    void *buffer, size_t length)
{
	if (length == 0 || at > UINT64_MAX - length ||
	    !ensure(archive, member, at + length))
		return 0;
	const std::vector<unsigned char> &bytes = archive.members[member].bytes;
	if (at >= bytes.size())
		return 0;
	size_t n = std::min<size_t>(length, bytes.size() - at);
	std::memcpy(buffer, bytes.data() + at, n);
	return n;
}

void
archive_read_ahead(Archive &archive, std::vector<uint32_t> members,
    uint64_t length)
{
	std::sort(members.begin(), members.end());
	for (uint32_t m : members)
		ensure(archive, m, length);
}

const unsigned char *
archive_member_bytes(Archive &archive, uint32_t member, size_t &length)
{
	length = 0;
	if (!ensure(archive, member, archive_member_limit + 1))
		return nullptr;
	const Member &m = archive.members[member];
	if (!m.complete)
		return nullptr;
	static const unsigned char nothing = 0;
	length = m.bytes.size();
	return length == 0 ? &nothing : m.bytes.data();
}

void
archive_member_release(Archive &archive, uint32_t member)
{
	if (member >= archive.members.size())
		return;
	Member &m = archive.members[member];
	drop_bytes(m);
	m.complete = false;
}

std::vector<ArchiveProblem>
archive_take_problems(Archive &archive)
{
	return std::exchange(archive.problems, {});
}

ArchiveWork
archive_take_work(Archive &archive)
{
	return std::exchange(archive.work, {});
}
