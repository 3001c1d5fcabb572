/*
 * The folders of the file system as a kind: a place is an open folder,
 * its volume of its own.  Whether an entry among its folders is a folder
 * or a file is asked when its turn comes, after following links; a file
 * with a disk image's or an archive's name is entered as one.
 */
#include <cerrno>
#include <cstring>

#include "volume/kinds.h"
#include "volume/place.h"

namespace {

// Each place opened by open_folder gets one of these to itself, and every function here reaches
// its listing through folder_of.
struct FolderVolume : Volume {
	Folder folder{};
	~FolderVolume() override;
};

FolderVolume::~FolderVolume() = default;

// The cast is unchecked, so place must hold a volume that open_folder made; a null volume must be
// ruled out first, as close does. The result can be changed even through a const place, since the
// constness does not pass through the volume pointer.
Folder &
folder_of(const Place &place)
{
	return static_cast<FolderVolume &>(*place.volume).folder;
}

// Opens the folder of the file system at opening.path, whose identity is
// id, as place.
bool
open_folder(Place &place, const Opening &opening, const FolderId &id,
    PlaceTrouble &trouble)
{
	// Names are appended to this path as they are, so opening.path must already end in a
	// separator.
	place.path = opening.path;
	place.kind = &folder_kind;
	place.volume = std::make_shared<FolderVolume>();
	place.volume->kind = &folder_kind;
	place.key = 0;
	place.listing.reset();
	place.note = nullptr;
	place.id = id;
	// The place is filled in before this call, so on failure it already holds the new volume and
	// identity, not its former ones.
	return folder_open(folder_of(place), opening.path, opening.want_files,
	    opening.want_folders, trouble.error);
}

bool
list(Place &place, const Opening &opening, PlaceTrouble &trouble)
{
	FolderId id;
	// A missing identity does not stop the listing: zeros stand in, and folder_open alone decides
	// whether the call succeeds.
	if (!folder_id(opening.path, id))
		id = {0, 0};
	return open_folder(place, opening, id, trouble);
}

void
close(Place &place)
{
	if (place.volume != nullptr)
		folder_close(folder_of(place));
}

size_t
file_count(const Place &place)
{
	return folder_of(place).files.size();
}

const char *
file_name(const Place &place, size_t i)
{
	const Folder &folder = folder_of(place);
	return folder_name(folder, folder.files[i]);
}

bool
file(Place &place, size_t i, PlaceFile &file)
{
	Folder &folder = folder_of(place);
	const FolderEntry &e = folder.files[i];
	file.name = folder_name(folder, e);
	file.cluster = 0;
	return folder_file(folder, e, file.size);
}

int64_t
file_size(Place &place, size_t i)
{
	Folder &folder = folder_of(place);
	return folder_file_size(folder, folder.files[i]);
}

// Unlike enter, this hands on the caller's size and opening.named.
Entered
open_file(Place &place, const std::string &name, Place &child,
    const Opening &opening, PlaceTrouble &trouble, int64_t size)
{
	return place_open_image(child, place.path + name, opening.path,
	    opening.want_files, opening.want_folders, trouble, size,
	    opening.named);
}

size_t
folder_count(const Place &place)
{
	return folder_of(place).folders.size();
}

const char *
name_of_folder(const Place &place, size_t i)
{
	const Folder &folder = folder_of(place);
	return folder_name(folder, folder.folders[i]);
}

bool
folder_named(const Place &place, size_t i, const char *name)
{
	// The match is byte for byte, so "Readme" does not match "README".
	return std::strcmp(name_of_folder(place, i), name) == 0;
}

// The tests that need only the listing come first. A name that matches is enough for true, so
// enter may still turn the entry down once its content is looked at.
bool
folder_enterable(Place &place, size_t i)
{
	Folder &folder = folder_of(place);
	const FolderEntry &e = folder.folders[i];
	if (e.known)
		return true;
	const char *name = folder_name(folder, e);
	if (image_name(name) || archive_place_name(name))
		return true;
	FolderId id;
	int64_t size;
	// An entry already listed as a file ends here without its type being asked.
	return !e.file && folder_entry_type(folder, e, id, size) ==
	    FolderEntryType::Folder;
}

bool
folder_file(Place &place, size_t i, int64_t &size)
{
	Folder &folder = folder_of(place);
	const FolderEntry &e = folder.folders[i];
	// This stays -1 when the listing already says file, as no query is made that could give a
	// size.
	size = -1;
	if (e.file)
		return true;
	FolderId id;
	return folder_entry_type(folder, e, id, size) == FolderEntryType::File;
}

Entered
enter(Place &place, size_t i, Place &child, const Opening &opening,
    PlaceTrouble &trouble)
{
	Folder &folder = folder_of(place);
	const FolderEntry &e = folder.folders[i];
	std::string path = place.path + folder_name(folder, e);
	// A regular file, as the listing says: an image by its name and its
	// boot sector, with no need to ask more.
	if (e.file)
		return place_open_image(child, path, opening.path,
		    opening.want_files, opening.want_folders, trouble);
	FolderId id;
	int64_t size;
	// One query gives the type along with the identity or size, which are passed on to the opening
	// call.
	switch (folder_entry_type(folder, e, id, size)) {
	case FolderEntryType::Folder:
		return open_folder(child, opening, id, trouble) ? Entered::Yes :
		    Entered::Unreadable;
	case FolderEntryType::File:
		return place_open_image(child, path, opening.path,
		    opening.want_files, opening.want_folders, trouble, size);
	default:
		// Neither folder nor file: trouble is left as it was.
		return Entered::No;
	}
}

Entered
enter_name(Place &place, const std::string &name, Place &child,
    const std::string *child_path, const Opening &opening,
    PlaceTrouble &trouble)
{
	// With "/" as separator, place.path "/a/" and name "b" give "/a/b/" here, the child's own
	// path, and "/a/b" below, the path looked up.
	std::string at = child_path != nullptr ? *child_path :
	    place.path + name + path_separator;
	std::string path = place.path + name;
	switch (path_type(path)) {
	case FolderEntryType::Folder:
		return place_open(child, at, opening.want_files,
		    opening.want_folders, trouble) ? Entered::Yes :
		    Entered::Unreadable;
	case FolderEntryType::File: {
		Entered entered = place_open_image(child, path, at,
		    opening.want_files, opening.want_folders, trouble);
		if (entered != Entered::No)
			return entered;
		// Here a file that is no image is an error, where enter would return Entered::No.
		trouble.error = ENOTDIR;
		return Entered::Unreadable;
	}
	default:
		trouble.error = ENOENT;
		return Entered::Unreadable;
	}
}

int
lookup_error(const Place &place, const std::string &name)
{
	return path_lookup_error(place.path + name);
}

}  // namespace

// The initializers must keep the order in which Kind declares its members; a member left out takes
// its default value.
const Kind folder_kind = {
	.word = "folder",
	.list = list,
	.close = close,
	.file_count = file_count,
	.file_name = file_name,
	.file = file,
	.file_size = file_size,
	.open_file = open_file,
	.folder_count = folder_count,
	.folder_name = name_of_folder,
	.folder_named = folder_named,
	.folder_enterable = folder_enterable,
	.folder_file = folder_file,
	.enter = enter,
	.enter_name = enter_name,
	.lookup_error = lookup_error,
};
