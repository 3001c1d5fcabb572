/*
 * Places a walk stands in: folders of the file system, directories
 * inside disk images and folders inside archives, behind one interface.  A place is read once when it
 * is opened: its files that fit a file part and, when wanted, the entries
 * that may be folders, each list in byte order of the names.  An entry
 * among the folders is entered as a place of its own when it is a folder,
 * or a file with a disk image's name (.IMG, .IMA, .HFE) that holds a FAT
 * volume, a banked stick, a partition table or HFE tracks (see
 * volume/image_kinds.h), on the file system or inside another image, or
 * an archive by its name (volume/archive_place.h), there too.
 * Images are opened read-only and read through their FAT.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/dir.h"
#include "platform/stream.h"
#include "volume/archive_place.h"
#include "volume/fat.h"
#include "volume/hfe.h"

// A bank of a stick or a partition, a folder of the image named name.
struct ImagePart {
	char name[24];
	ByteRange range;
};

// An open disk image, shared by the places inside it: a FAT volume, or a
// banked stick or partition table whose parts are FAT volumes.
struct Image {
	// The archive member it was read from, held whole while it is open.
	std::shared_ptr<OpenArchive> member;
	FileHandle file = no_file;    // the file it was opened from, or
	std::shared_ptr<Image> outer;  // the image it lies in,
	Extents runs;                  // at these runs of outer's volume
	std::unique_ptr<HfeDisk> hfe;  // HFE tracks, decoded as bytes
	Source bytes{};                // what it holds
	std::vector<ImagePart> parts;  // a stick's banks, a disk's partitions
	FatVolume volume{};
	uint64_t serial;  // which image of the run this is, counted from 1
	int64_t size = -1;  // its bytes, once asked
	int depth = 1;      // how many images it lies in, and itself
	int archives = 0;   // how many archives it lies in
	~Image();
};

struct Place {
	std::string path;  // where its entries' paths begin
	bool in_image = false;
	Folder folder{};                  // a folder of the file system
	std::shared_ptr<Image> image;     // or a directory of an image,
	uint32_t cluster = 0;             // starting at this cluster
	FatDirectory directory;           // all of its entries
	std::vector<FatEntry> files;      // those that fit the file part
	ArchiveAt archive_at;             // or a folder of an archive
	FolderId id{};                    // to see a walk come back to it
	const char *note = nullptr;       // damage found in opening it
};

// Whether the place lies inside an image or an archive, where names are
// looked up in its own listing rather than on the file system.
bool place_in_volume(const Place &place);

// What a place's file is, once asked.
struct PlaceFile {
	const char *name;
	int64_t size;  // -1 when not known yet
	uint32_t cluster;  // inside an image its first cluster, else 0
};

// Why a place could not be entered: an error number, or the reason a
// file with an image's name holds no volume that is read.
struct PlaceTrouble {
	int error = 0;
	const char *why = nullptr;
	std::string reason;     // an archive's reason, when not empty
	bool archive = false;   // an archive, not a disk image
	bool too_deep = false;  // an archive nested deeper than the limit
};

const char *trouble_text(const PlaceTrouble &trouble);

// Opens the folder at path (as for folder_open).  False, with the error
// number, when it cannot be read.
bool place_open(Place &place, const std::string &path, const char *file_part,
    bool want_folders, PlaceTrouble &trouble);
void place_close(Place &place);

size_t place_file_count(const Place &place);
size_t place_folder_count(const Place &place);
const char *place_folder_name(const Place &place, size_t i);

// The identity that entry i among the place's folders will have when
// entered, known before it is read: inside an image its directory's
// cluster.  Zero on the file system, where it is known once entered.
FolderId place_folder_id(const Place &place, size_t i);

// The identity that the image file called name of a place in an image
// has as a folder, the same as place_folder_id gives its entry; zero on
// the file system.
FolderId place_image_file_id(const Place &place, const std::string &name);

// Whether entry i among the place's folders is called name: inside an
// image by its name or 8.3 name ignoring case, elsewhere byte for byte.
bool place_folder_named(const Place &place, size_t i, const char *name);

// Whether entry i among the place's folders would be entered: a folder,
// or a file with an image's name.
bool place_folder_enterable(Place &place, size_t i);

// File i of the place; false when it is no regular file after all.
bool place_file(Place &place, size_t i, PlaceFile &file);

// File i's size in bytes when the listing did not give it, or -1.
int64_t place_file_size(Place &place, size_t i);

// A source of file i's bytes where they are decompressed from an
// archive; false for a file that lies elsewhere.
bool place_file_source(Place &place, size_t i, Source &source);

// The problems the place's archive met since the last call, as lines to
// say; none outside archives.
std::vector<std::string> place_problems(Place &place);

// What the place's archive decompressed since the last call; nothing
// outside archives.
ArchiveWork place_take_work(Place &place);

// The runs of the image that make file i, for streams to read it where it
// lies; a file of a folder has none, and is opened by its path.  Returns
// how many of the file's bytes its clusters hold in the image before it
// ends, or -1 for a file of a folder.  In HFE tracks (tracks, when given,
// says so) a read ends where a sector that cannot be read begins, and
// runs.short_at tells where.
int64_t place_file_extents(Place &place, size_t i, Extents &runs,
    bool *tracks = nullptr);

// Whether the place is a banked stick or a partition table: its folders
// are its parts, and an image searched whole is searched in all of them.
bool place_is_table(const Place &place);

// No: neither a folder nor a disk image.  Unreadable: a folder that
// cannot be read.  BadImage: a file with an image's name that cannot be
// opened or holds no volume that is read.  TooDeep: an image inside more
// images than image_depth_limit.
enum class Entered { No, Yes, Unreadable, BadImage, TooDeep };

constexpr int image_depth_limit = 4;

// Enters entry i among the place's folders as child, whose path is
// child_path.
Entered place_enter(Place &place, size_t i, Place &child,
    const std::string &child_path, const char *file_part, bool want_folders,
    PlaceTrouble &trouble);

// Enters the folder or disk image called name, found in the place as a
// PC finds it (by its name or 8.3 name, ignoring case, inside an image).
// On the file system name is looked up as it stands.  The child's path
// is child_path or, where that is null, the place's path, the name as
// found and a separator.  Unreadable with ENOENT or ENOTDIR when there is
// no folder of that name.
Entered place_enter_name(Place &place, const std::string &name, Place &child,
    const std::string *child_path, const char *file_part, bool want_folders,
    PlaceTrouble &trouble);

// The error number of looking name up in the place: 0 when anything of
// that name stands there.
int place_lookup_error(const Place &place, const std::string &name);

// Opens path as a disk image when it names a file with an image's name,
// or any name where named (the mask names it).  No when the name is no
// image's, BadImage when it cannot be read or holds no FAT volume.  size
// is the file's, or -1 when not known.
Entered place_open_image(Place &place, const std::string &path,
    const std::string &place_path, const char *file_part, bool want_folders,
    PlaceTrouble &trouble, int64_t size = -1, bool named = false);

// Opens the file called name of the place as a disk image, as
// place_open_image does: on the file system by its path, inside an image
// the file of that name there.
Entered place_open_file_image(Place &place, const std::string &name,
    Place &child, const std::string &child_path, const char *file_part,
    bool want_folders, PlaceTrouble &trouble, int64_t size);

// Whether a name ends in .IMG, .IMA or .HFE, in any case.
bool image_name(const char *name);
