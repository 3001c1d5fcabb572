/*
 * Archives as places: an archive (ZIP, 7z, tar, CAB, LHA, a DOS
 * self-extractor) is a folder whose folders are its folders, and whose
 * member archives are entered as folders too, up to archive_depth_limit
 * levels.  Only volume/place.cc calls this; the walk sees places.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "volume/archive.h"
#include "platform/stream.h"
#include "common/source.h"

constexpr int archive_depth_limit = 4;

struct Image;

// An open archive, shared by the places inside it.  A member archive
// keeps its parent open, and lets go of its bytes in the parent when it
// is closed; an archive inside a disk image keeps the image open.
struct OpenArchive {
	ArchiveHandle handle;
	FileHandle file = no_file;  // the archive's own file, when it is one
	std::shared_ptr<OpenArchive> parent;
	uint32_t member = 0;  // which member of parent it is
	std::shared_ptr<Image> image;  // or the image it lies in,
	Extents runs;                  // at these runs of the image's bytes
	int depth = 1;   // how many archives it lies in, and itself
	int images = 0;  // how many disk images it lies in
	std::string path;     // where its members' paths begin
	std::string name;     // that without the separator that ends it
	~OpenArchive();
};

// An entry among an archive place's folders: a folder, or a member that
// is an archive or a disk image by its name.
struct ArchiveItem {
	std::string name;
	uint32_t key;  // the folder's key or the member's number
	bool folder;
};

// The member a stream is reading, as a byte source's context.
struct ArchiveReading {
	Archive *archive = nullptr;
	uint32_t member = 0;
};

// What a place inside an archive holds.
struct ArchiveAt {
	std::shared_ptr<OpenArchive> archive;
	uint32_t key = 0;
	std::vector<ArchiveEntry> files;  // those that fit the file part
	std::vector<ArchiveItem> folders;
	ArchiveReading reading;
};

// Whether a name is one an archive place is opened for: an archive's,
// or a self-extractor's (.EXE), which only a folder component meets.
bool archive_place_name(const char *name);

// Why an archive cannot be opened or entered.
struct ArchiveRefusal {
	std::string reason;  // libarchive's, or empty
	bool too_deep = false;
};

// Opens the archive file at path (of size bytes, -1 when not known) at its
// top.  False with the reason; a self-extractor that is no archive gives
// false without one.
bool archive_at_open_file(ArchiveAt &at, const std::string &path,
    int64_t size, const std::string &place_path, const char *file_part,
    bool want_folders, ArchiveRefusal &refusal);

// Opens folder key of the archive.
void archive_at_open_folder(ArchiveAt &at,
    const std::shared_ptr<OpenArchive> &archive, uint32_t key,
    const char *file_part, bool want_folders);

// Opens archive, whose place in images and archives is set, over source
// (a file inside a disk image), at its top; name is the file's.  As
// archive_at_open_file otherwise.
bool archive_at_open_source(ArchiveAt &at,
    const std::shared_ptr<OpenArchive> &archive, const Source &source,
    const char *name, const std::string &place_path, const char *file_part,
    bool want_folders, ArchiveRefusal &refusal);

// Opens member archive member of parent, at its top.
bool archive_at_open_member(ArchiveAt &at, const ArchiveAt &parent,
    uint32_t member, const std::string &place_path, const char *file_part,
    bool want_folders, ArchiveRefusal &refusal);

// Lets go of what was read of the place's files.
void archive_at_close(ArchiveAt &at);

// A source over file i's bytes, decompressed as they are read.
Source archive_at_source(ArchiveAt &at, size_t i);

// The entry among the folders called name, exactly or else ignoring case;
// -1 where there is none.
long archive_at_find_folder(const ArchiveAt &at, const std::string &name);

// Whether entry i among the folders is called name, ignoring case as the
// systems the archives come from do.
bool archive_at_folder_named(const ArchiveAt &at, size_t i, const char *name);

// Whether anything called name stands in the place, as above.
bool archive_at_has(const ArchiveAt &at, const std::string &name);

// The problems met since the last call, as lines to say: of the archive
// the place lies in and of its parents.
std::vector<std::string> archive_at_problems(const ArchiveAt &at,
    char separator);
