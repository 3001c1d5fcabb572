/*
 * Archives read through libarchive (ZIP, 7z, tar plain or compressed,
 * CAB, LHA and the rest it reads), read-only, as a tree of folders and
 * files whose bytes are decompressed only as far as a caller asks.
 *
 * Member names are UTF-8: a ZIP, LHA or CAB name without the archive's
 * UTF-8 mark is taken as UTF-8 where its bytes are UTF-8 with a character
 * beyond ASCII (Info-ZIP on Linux sets no mark), else as code page 437.  A name is split into folders at '/' and '\';
 * empty and "." parts are dropped and ".." takes back the part before it,
 * never more than there is, so "../x", "/etc/x" and "C:\x" are the files
 * x, etc/x and C:/x inside the archive.  Nothing is ever written.
 *
 * Where the format reaches members without decompressing the ones before
 * (ZIP by its central directory, uncompressed tar, LHA), the listing reads
 * headers only and a member is decompressed when asked, as far as asked,
 * and kept: read through from its start before another member is asked
 * for, as a search reads one file after another, it is decompressed
 * once.  Otherwise (a compressed tar, 7z, CAB, a ZIP without its
 * directory) the archive is read in one pass at open, keeping in memory
 * the members that a search reads: keyboard files, disk images and
 * archives, by their names.
 *
 * Limits, each said once as a problem when met: a member larger than
 * archive_member_limit is not read; every byte decompressed (of members,
 * of those passed over in one pass, and of the archives opened inside)
 * is charged to the run's budget (volume/budget.h), and once it is met
 * nothing more is read.  The listing keeps members no deeper than
 * archive_depth_folders folders and no more than archive_member_count
 * of them, with names in proportion to the archive's size; a 7z whose
 * header unpacks to more than archive_7z_header_limit bytes is not read,
 * since libarchive reads it whole, a record for each member.  An encrypted
 * member is not read.  A damaged
 * archive gives what could be read, and libarchive's reason.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/file.h"
#include "common/source.h"

constexpr uint64_t archive_member_limit = uint64_t{64} << 20;
// An archive's listing keeps members no deeper than this many folders,
// and no more than this many members.
constexpr size_t archive_depth_folders = 64;
constexpr size_t archive_member_count = 100000;
// The most a 7z's header may unpack to: about 100,000 members' names of
// 60 characters, their sizes, times and CRCs.
constexpr uint64_t archive_7z_header_limit = uint64_t{16} << 20;

struct Archive;
struct ArchiveClose {
	void operator()(Archive *archive) const;
};
using ArchiveHandle = std::unique_ptr<Archive, ArchiveClose>;

// Opens the archive in an open file of size bytes, which must stay open
// while the archive is; or in bytes, which must stay in place; or in a
// byte source of known size (a file inside a disk image), which must stay
// readable.  Null when it cannot be read as an archive, with libarchive's
// reason.
ArchiveHandle archive_open_file(FileHandle file, int64_t size,
    std::string &reason);
ArchiveHandle archive_open_source(const Source &source, std::string &reason);
ArchiveHandle archive_open_bytes(const unsigned char *bytes, size_t length,
    std::string &reason);

// Opens the archive in an open file again, as archive_open_file did,
// without allowing the run's budget for its bytes once more.
ArchiveHandle archive_reopen_file(FileHandle file, int64_t size,
    std::string &reason);

// Whether the archive, opened again from its bytes, lists alike and says
// nothing: its members are reached directly, and nothing was said in
// listing them.
bool archive_reopens_quietly(const Archive &archive);

// How many members the archive's listing holds.
size_t archive_members_listed(const Archive &archive);

// Opens file member of parent, which is itself an archive, read whole
// into memory.  The
// child must be closed before the parent, and before the member is
// released.
ArchiveHandle archive_open_member(Archive &parent, uint32_t member,
    std::string &reason);

struct ArchiveEntry {
	std::string name;  // one part of a path, UTF-8
	uint32_t key;      // a folder's key, or a file's member number
	int64_t size;      // a file's size as the archive states it, or -1
};

struct ArchiveFolder {
	std::vector<ArchiveEntry> files;    // in byte order of the names
	std::vector<ArchiveEntry> folders;  // likewise
};

// The folder with key (0 is the archive's top).
const ArchiveFolder &archive_folder(const Archive &archive, uint32_t key);

// Reads up to length bytes of file member from offset at, decompressing
// as far as that (in steps of a couple of KiB).  Fewer at its end, or
// where it cannot be read; a problem then says why.
size_t archive_member_read(Archive &archive, uint32_t member, uint64_t at,
    void *buffer, size_t length);

// Reads the first length bytes of each of the file members, in the
// archive's order, so that the archive is walked once; read in another
// order (of their names, say) it may be walked from its start for each.
void archive_read_ahead(Archive &archive, std::vector<uint32_t> members,
    uint64_t length);

// The whole of file member, decompressed into memory and kept there until
// it is released; null where it cannot be read whole.
const unsigned char *archive_member_bytes(Archive &archive, uint32_t member,
    size_t &length);

// Lets go of what was decompressed of member; it is read again if asked.
void archive_member_release(Archive &archive, uint32_t member);

enum class ArchiveTrouble {
	Damaged,    // the archive: libarchive's reason
	Encrypted,  // a member: "encrypted, not read"
	TooLarge,   // a member over archive_member_limit
	Bomb,       // the archive: the run's budget met, read no further
	Bound,      // the archive or a member: past the listing's bounds
};

struct ArchiveProblem {
	ArchiveTrouble trouble;
	std::string member;  // the member's path in the archive, or empty
	std::string reason;  // what to say
};

// The problems met since the last call, in the order met.
std::vector<ArchiveProblem> archive_take_problems(Archive &archive);

// What the archive decompressed: bytes of its members (and, read in one
// pass, of those passed over), and how many times a member was
// decompressed again from its start, having been decompressed before.
struct ArchiveWork {
	uint64_t decompressed = 0;
	uint64_t again = 0;
};

// The work done since the last call.
ArchiveWork archive_take_work(Archive &archive);
