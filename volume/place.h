/*
 * Places a walk stands in: folders of the file system, directories
 * inside disk images, the parts of sticks and partition tables, folders
 * inside archives, behind one interface (each a kind, volume/kind.h).  A
 * place is read once when it is opened: its files that fit a file part
 * and, when wanted, the entries that may be folders, each list in byte
 * order of the names.  An entry among the folders is entered as a place
 * of its own when it is a folder, or a file with a disk image's or an
 * archive's name (volume/kinds.h) whose bytes hold one, wherever it lies.
 * Everything is opened read-only.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/dir.h"
#include "volume/kind.h"

// Whether the place lies inside an image or an archive, where names are
// looked up in its own listing rather than on the file system.
bool place_in_volume(const Place &place);

// Whether the identities of the place's folders are known before they
// are read (inside an image, by their clusters), and its files may share
// clusters.
bool place_ids_known(const Place &place);

// Which volume of the run the place lies in, counted from 1; 0 on the
// file system.
uint64_t place_serial(const Place &place);

// Whether the place is the top of the volume it lies in.
bool place_at_top(const Place &place);

// The bytes read as directories of the place's volume since it was
// opened; 0 outside images.
uint64_t place_directory_bytes(const Place &place);

const char *trouble_text(const PlaceTrouble &trouble);

// Opens the folder at path (as for folder_open), listing its files when
// want_files and its folders when want_folders.  False, with the error
// number, when it cannot be read.
bool place_open(Place &place, const std::string &path, bool want_files,
    bool want_folders, PlaceTrouble &trouble);
void place_close(Place &place);

// The place's files, as its kind lists them when it is opened for its
// files: all of them, in byte order of their names.
size_t place_file_count(const Place &place);
const char *place_file_name(const Place &place, size_t i);

// Whether the place's kind finds its files by names in a way of its own
// (a PC's, in an image), and then whether name names file i so.
bool place_finds_names(const Place &place);
bool place_file_named(const Place &place, size_t i, const char *name);

// Readies the files, about to be read in their turn, to be read together
// where the kind reads that way (members of an archive).
void place_read_ahead(Place &place, const std::vector<size_t> &files);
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

// Whether entry i among the place's folders is a file of the file system,
// which enters as an image or archive opened by its path (the place's
// path and the entry's name), with its size in bytes (-1: not known).
bool place_folder_file(Place &place, size_t i, int64_t &size);

// File i of the place; false when it is no regular file after all.
bool place_file(Place &place, size_t i, PlaceFile &file);

// Whether file i of the place's files (of its folders, with folder) is
// read through clusters of its own: inside an image, none that a file met
// before it there is read through, unless that file starts at the same
// cluster (which the walk tells by the first clusters).  It claims them:
// a file that runs into another's stops there, having claimed those
// before, so that no cluster is walked for more than one file.  A folder
// is always read; so is every file outside images.
bool place_claim(Place &place, size_t i, bool folder);

// File i's size in bytes when the listing did not give it, or -1.
int64_t place_file_size(Place &place, size_t i);

// Where file i's bytes are, for streams to read it: bytes.source where
// they lie in an image (bytes.held then says how many of its bytes its
// clusters hold before the image ends, and in HFE tracks, bytes.tracks,
// a read ends where a sector that cannot be read begins: bytes.runs'
// short_at tells where) or are decompressed from an archive; none for a
// file of a folder, which is opened by its path.
void place_file_bytes(Place &place, size_t i, FileBytes &bytes);

// The problems the place's archive met since the last call, as lines to
// say; none outside archives.
std::vector<std::string> place_problems(Place &place);

// The sectors of HFE tracks that reads met since the last call and could
// not read, in the volume the place lies in or any it lies in: read as
// zeros, which end a directory, a FAT's chains and a table there.
uint64_t place_take_missing(Place &place);

// What the place's archive decompressed since the last call, and how
// many times a member was decompressed again; nothing outside archives.
void place_take_work(Place &place, uint64_t &decompressed, uint64_t &again);

// Whether the place is a banked stick or a partition table: its folders
// are its parts, and an image searched whole is searched in all of them.
bool place_is_table(const Place &place);

// Enters entry i among the place's folders as child, whose path is
// child_path.
Entered place_enter(Place &place, size_t i, Place &child,
    const std::string &child_path, bool want_files, bool want_folders,
    PlaceTrouble &trouble);

// Enters the folder or disk image called name, found in the place as a
// PC finds it (by its name or 8.3 name, ignoring case, inside an image).
// On the file system name is looked up as it stands.  The child's path
// is child_path or, where that is null, the place's path, the name as
// found and a separator.  Unreadable with ENOENT or ENOTDIR when there is
// no folder of that name.
Entered place_enter_name(Place &place, const std::string &name, Place &child,
    const std::string *child_path, bool want_files, bool want_folders,
    PlaceTrouble &trouble);

// The error number of looking name up in the place: 0 when anything of
// that name stands there.
int place_lookup_error(const Place &place, const std::string &name);

// Opens path as a disk image when it names a file with an image's name,
// or any name where named (the mask names it), or as an archive by its
// name.  No when the name is neither's, BadImage when it cannot be read
// or holds no volume that is read.  size is the file's, or -1 when not
// known.
Entered place_open_image(Place &place, const std::string &path,
    const std::string &place_path, bool want_files, bool want_folders,
    PlaceTrouble &trouble, int64_t size = -1, bool named = false);

// Opens the file called name of the place as a disk image or archive, as
// place_open_image does: on the file system by its path, inside an image
// or archive the file of that name there; where named, as a disk image
// whatever its name.
Entered place_open_file_image(Place &place, const std::string &name,
    Place &child, const std::string &child_path, bool want_files,
    bool want_folders, PlaceTrouble &trouble, int64_t size,
    bool named = false);

// A file of a disk image copied whole, with its name there and how many
// images and archives it lay in: to be opened on another thread, which
// reads nothing of the volumes it lay in.
struct FileCopy {
	std::vector<unsigned char> bytes;
	std::string name;
	int images = 0;
	int archives = 0;
};

// Copies file i of the place's files (of its folders, with folder), an
// image or archive about to be opened, into copy: where it lies whole in
// a disk image whose sectors are read as they stand (not from HFE
// tracks), inside fewer images than the limit, and is no more than most
// bytes.  False otherwise: it is opened where it lies.
bool place_copy_file(Place &place, size_t i, bool folder, size_t most,
    FileCopy &copy);

// Opens the copy as place_open_file_image or place_enter would have
// opened the file it copies.
Entered place_open_copy(const std::shared_ptr<FileCopy> &copy,
    Place &child, const std::string &child_path, bool want_files,
    bool want_folders, PlaceTrouble &trouble, bool named);

// How another thread opens a place again, by itself: its archive's file,
// and the place's key and path there.
struct PlaceAgain {
	std::string file;
	int64_t size = -1;
	std::string top;  // the archive's path as a place
	uint64_t key = 0;
	std::string path;
	size_t members = 0;  // what opening it again lists
};

// Whether the place may be opened again so, by another thread, and
// listed alike: a place in an archive of the file system whose members
// are reached directly, and which said nothing in listing them.
bool place_again(const Place &place, PlaceAgain &again);

// Opens the place again, listing its files when want_files and its
// folders when want_folders; false, with trouble, where it cannot be.
bool place_open_again(const PlaceAgain &again, Place &place, bool want_files,
    bool want_folders, PlaceTrouble &trouble);

// For the kinds: opens what origin holds as a disk image (image) or else
// an archive, at its top, as child.  An image inside more images than
// image_depth_limit is for the caller to refuse first, as
// image_too_deep() tells, before it reads the image's bytes.
Entered place_open_volume(Origin &origin, bool image, Place &child,
    const Opening &opening, PlaceTrouble &trouble);
bool image_too_deep(const Volume &outer);

// For the kinds whose places lie in volumes: enters entry i among the
// folders, which the kind found called name (-1: none is), as
// enter_name does.
Entered place_enter_found(Place &place, long i, const std::string &name,
    Place &child, const std::string *child_path, const Opening &opening,
    PlaceTrouble &trouble);

// For the kinds: opens the place at key of volume, of kind, as place.
bool place_list(Place &place, const Kind &kind,
    const std::shared_ptr<Volume> &volume, uint64_t key,
    const Opening &opening, PlaceTrouble &trouble);
