/*
 * A kind of container: a folder of the file system, a FAT volume, a
 * banked stick, a partition table, HFE tracks, an archive.  Each kind is
 * one record, defined in a file of its own, and volume/kinds.cc holds the
 * order in which the kinds of disk image are tried and every name list,
 * once; a new kind is one file and one line there.
 *
 * A place is a kind, an open volume of it and a key (a directory's first
 * cluster, an archive folder's number): what the walk stands in.  A kind
 * lists a place once, when it is opened; the walk then asks it through
 * volume/place.h, which never asks which kind a place is.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/source.h"
#include "platform/dir.h"

struct Kind;
struct Place;

// An open volume: a folder of the file system, a disk image or a part of
// one, an archive; shared by the places inside it, and kept open by the
// volumes that lie in it.
struct Volume {
	const Kind *kind = nullptr;
	std::shared_ptr<Volume> outer;  // the volume it lies in, or none
	Source bytes{};                 // what it holds, where it has bytes
	std::shared_ptr<void> keep;     // what holds those bytes
	// Where its files' runs are read, when not from bytes: HFE tracks,
	// whose reads of a file end where a sector cannot be read (tracks).
	Source runs_from{};
	bool tracks = false;
	uint64_t serial = 0;  // which volume of the run, counted from 1
	int images = 0;    // how many disk images it lies in, and itself
	int archives = 0;  // how many archives it lies in, and itself
	virtual ~Volume();
};

// What a kind keeps of a place it lists.
struct Listing {
	virtual ~Listing();
};

// What a place's file is, once asked.
struct PlaceFile {
	const char *name;
	int64_t size;  // -1 when not known yet
	uint32_t cluster;  // inside an image its first cluster, else 0
};

// Where the bytes of a place's file are, for streams to read.  What the
// source reads must stay in place while streams use it: the record is
// filled where it stays.
struct FileBytes {
	Source source{};   // none (no read) for a file opened by its path
	Extents runs;      // the runs of an image that source reads, if any
	std::shared_ptr<void> keep;  // what else the source reads through
	int64_t held = -1;    // the bytes its runs hold before the image
	                      // ends, or -1 where it lies in no image
	bool tracks = false;  // a read ends where a sector of HFE tracks
	                      // cannot be read
};

// Why a place could not be entered: an error number, or the reason a
// file with an image's name holds no volume that is read.
struct PlaceTrouble {
	int error = 0;
	const char *why = nullptr;
	std::string reason;     // an archive's reason, when not empty
	bool archive = false;   // an archive, not a disk image
	bool probed = false;    // a file read as an image for its name only
	bool too_deep = false;  // an archive nested deeper than the limit
};

// No: neither a folder nor a disk image.  Unreadable: a folder that
// cannot be read.  BadImage: a file with an image's name that cannot be
// opened or holds no volume that is read.  TooDeep: an image inside more
// images than image_depth_limit.
enum class Entered { No, Yes, Unreadable, BadImage, TooDeep };

constexpr int image_depth_limit = 4;
// How much of a disk image is read first, for the bids and then for the
// kind that opens it: the boot sector, the FATs and the root directory of
// every floppy format.
constexpr size_t image_head_length = 17408;
constexpr int archive_depth_limit = 4;

// What a place is opened for: its path, and whether it lists its files
// and its folders.  named: a file opened as a disk image whatever its
// name, as the mask names it whole.
struct Opening {
	std::string path;
	bool want_files;
	bool want_folders;
	bool named = false;
};

// Where the bytes of a volume about to be opened come from: a file of the
// file system by its path, a source inside another volume, or a member of
// an archive.
struct Origin {
	std::shared_ptr<Volume> outer;  // the volume it lies in, or none
	std::string path;     // on the file system, the file's path
	int64_t size = -1;    // there its size, when known
	Source bytes{};       // inside a volume, its bytes
	std::shared_ptr<void> keep;  // what holds them
	bool member = false;  // a member of outer, an archive, by its key
	uint32_t key = 0;
	bool again = false;   // opened before: its budget is allowed
	const char *name = "";  // the file's name
};

// Every entry is given by the kinds whose places need it; the walk's
// questions a kind leaves null have the answers place.cc gives.
struct Kind {
	const char *word = "";  // what messages call it
	const char *const *names = nullptr;  // the endings it answers to

	// A disk image's kind: whether the first bytes (n of them, of a
	// volume of size bytes, -1 when not known) may be its, and opening a
	// volume over bytes, or null with the reason in why; head holds what
	// the bids were read from, the first image_head_length bytes or as
	// many as there are, or nothing, so that the kind need not read them
	// again.  A kind whose volume holds another's bytes (decoded tracks)
	// is tried again over them.
	bool (*bid)(const unsigned char *head, size_t n,
	    int64_t size) = nullptr;
	std::shared_ptr<Volume> (*open_bytes)(const Source &bytes,
	    const SourceHead &head, const char **why,
	    const char **note) = nullptr;
	// Another kind, opened by its name: the place at the top of what
	// origin holds, as child.
	Entered (*open)(Origin &origin, Place &child, const Opening &opening,
	    PlaceTrouble &trouble) = nullptr;

	// Lists the place at place.key of place.volume.  False, with the
	// error number, when it cannot be read.
	bool (*list)(Place &place, const Opening &opening,
	    PlaceTrouble &trouble) = nullptr;
	void (*close)(Place &place) = nullptr;

	size_t (*file_count)(const Place &place) = nullptr;
	const char *(*file_name)(const Place &place, size_t i) = nullptr;
	// Whether name names file i, where the kind finds names in a way of
	// its own (by an 8.3 name too, say); null where a name without
	// wildcards is matched as the mask matches names.
	bool (*file_named)(const Place &place, size_t i,
	    const char *name) = nullptr;
	// Readies files, about to be read in their turn, to be read together
	// where that is cheaper than one at a time.
	void (*read_ahead)(Place &place,
	    const std::vector<size_t> &files) = nullptr;
	bool (*file)(Place &place, size_t i, PlaceFile &file) = nullptr;
	int64_t (*file_size)(Place &place, size_t i) = nullptr;
	void (*file_bytes)(Place &place, size_t i,
	    FileBytes &bytes) = nullptr;
	// Copies the bytes of file i of the place's files (of its folders,
	// with folder), for another thread to open: where they lie whole in
	// the volume and are no more than most.
	bool (*copy)(Place &place, size_t i, bool folder, size_t most,
	    std::vector<unsigned char> &bytes) = nullptr;
	// Whether another thread may open the place's volume again by itself,
	// to list alike: an archive of the file system, by its file's path
	// and size, named as a place by top, of so many members.
	bool (*again)(const Place &place, std::string &file, int64_t &size,
	    std::string &top, size_t &members) = nullptr;
	// Opens the file called name among the place's files as the image or
	// archive its name says, as child.
	Entered (*open_file)(Place &place, const std::string &name,
	    Place &child, const Opening &opening, PlaceTrouble &trouble,
	    int64_t size) = nullptr;
	FolderId (*file_id)(const Place &place,
	    const std::string &name) = nullptr;
	// Whether file i of the place's files (of its folders, with folder)
	// is read through no cluster that a file met before it in the volume
	// is, other than one with its own first cluster; claims its clusters.
	// Null: every file is.
	bool (*claim)(Place &place, size_t i, bool folder) = nullptr;

	size_t (*folder_count)(const Place &place) = nullptr;
	const char *(*folder_name)(const Place &place, size_t i) = nullptr;
	bool (*folder_named)(const Place &place, size_t i,
	    const char *name) = nullptr;
	bool (*folder_enterable)(Place &place, size_t i) = nullptr;
	// On the file system: whether entry i is a file, to be opened as an
	// image or archive by its path, with its size (-1: not known).
	bool (*folder_file)(Place &place, size_t i, int64_t &size) = nullptr;
	FolderId (*folder_id)(const Place &place, size_t i) = nullptr;
	Entered (*enter)(Place &place, size_t i, Place &child,
	    const Opening &opening, PlaceTrouble &trouble) = nullptr;
	// As enter, for the folder called name (found as the kind finds
	// names); child_path null means the place's path and the name found.
	Entered (*enter_name)(Place &place, const std::string &name,
	    Place &child, const std::string *child_path,
	    const Opening &opening, PlaceTrouble &trouble) = nullptr;
	int (*lookup_error)(const Place &place,
	    const std::string &name) = nullptr;

	// The problems met since the last call, as lines to say; what was
	// decompressed since the last call; the bytes read as directories
	// since the volume was opened.
	std::vector<std::string> (*problems)(Place &place) = nullptr;
	void (*take_work)(Place &place, uint64_t &decompressed,
	    uint64_t &again) = nullptr;
	uint64_t (*directory_bytes)(const Place &place) = nullptr;
	// Of a volume of this kind: the sectors that reads of its bytes met
	// since the last call and could not read (of HFE tracks).
	uint64_t (*take_missing)(Volume &volume) = nullptr;

	// Its places lie inside a volume, not on the file system: names are
	// looked up in its listing.
	bool in_volume = false;
	// Its folders are its parts, searched whole when it is.
	bool table = false;
	// Its folders' identities are known before they are read, and its
	// files may share clusters (cross-links).
	bool ids_known = false;
};

// A place: a kind, an open volume of it and a key, with what the kind
// read of it.
struct Place {
	std::string path;  // where its entries' paths begin
	const Kind *kind = nullptr;
	std::shared_ptr<Volume> volume;
	uint64_t key = 0;
	std::unique_ptr<Listing> listing;
	FolderId id{};               // to see a walk come back to it
	const char *note = nullptr;  // damage found in opening it
};

// The next serial of the run's volumes.
uint64_t next_volume_serial();
