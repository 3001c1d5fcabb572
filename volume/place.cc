/*
 * Places: folders of the file system and directories of disk images.
 */
#include "volume/place.h"

#include <cerrno>
#include <cstring>

#include "common/ascii.h"

Image::~Image()
{
	if (volume.image != no_file)
		file_close(volume.image);
}

bool
image_name(const char *name)
{
	size_t n = std::strlen(name);
	if (n < 4 || name[n - 4] != '.')
		return false;
	const char *e = name + n - 3;
	return ascii_upper(e[0]) == 'I' && ascii_upper(e[1]) == 'M' &&
	    (ascii_upper(e[2]) == 'G' || ascii_upper(e[2]) == 'A');
}

// Takes, of a directory read whole, the files that fit file_part (none
// without one).
static void
select_files(Place &place, const char *file_part)
{
	place.files.clear();
	if (file_part != nullptr)
		for (const FatEntry &e : place.directory.files)
			if (mask_fits(fat_name(place.directory, e), file_part))
				place.files.push_back(e);
}

static void
open_image_directory(Place &place, const std::shared_ptr<Image> &image,
    uint32_t cluster, const std::string &path, const char *file_part,
    bool want_folders)
{
	place.path = path;
	place.in_image = true;
	place.image = image;
	place.cluster = cluster;
	// Device: the image in memory; node: the directory's cluster.
	place.id = {reinterpret_cast<uintptr_t>(image.get()),
	    uint64_t{cluster} + 1};
	fat_read_directory(image->volume, cluster, place.directory);
	select_files(place, file_part);
	if (!want_folders)
		place.directory.folders.clear();
}

// Opens a folder of the file system whose identity is id.
static bool
open_folder(Place &place, const std::string &path, const FolderId &id,
    const char *file_part, bool want_folders, int &error)
{
	place.path = path;
	place.in_image = false;
	place.id = id;
	return folder_open(place.folder, path, file_part, want_folders, error);
}

bool
place_open(Place &place, const std::string &path, const char *file_part,
    bool want_folders, int &error)
{
	FolderId id;
	if (!folder_id(path, id))
		id = {0, 0};
	return open_folder(place, path, id, file_part, want_folders, error);
}

void
place_close(Place &place)
{
	if (!place.in_image)
		folder_close(place.folder);
	place.image.reset();
	place.directory = {};
	place.files.clear();
}

Entered
place_open_image(Place &place, const std::string &path,
    const std::string &place_path, const char *file_part, int &error,
    int64_t size)
{
	size_t base = path.size();
	while (base > 0 && !is_path_separator(path[base - 1]))
		base--;
	if (!image_name(path.c_str() + base))
		return Entered::No;
	FileHandle file = file_open_read(path.c_str());
	if (file == no_file) {
		error = errno;
		return Entered::Unreadable;
	}
	static uint64_t images_opened;
	auto image = std::make_shared<Image>();
	image->serial = ++images_opened;
	if (!fat_open(image->volume, file, size)) {
		file_close(file);
		image->volume.image = no_file;
		return Entered::No;
	}
	open_image_directory(place, image, 0, place_path, file_part, true);
	return Entered::Yes;
}

size_t
place_file_count(const Place &place)
{
	return place.in_image ? place.files.size() : place.folder.files.size();
}

size_t
place_folder_count(const Place &place)
{
	return place.in_image ? place.directory.folders.size() :
	    place.folder.folders.size();
}

const char *
place_folder_name(const Place &place, size_t i)
{
	return place.in_image ?
	    fat_name(place.directory, place.directory.folders[i]) :
	    folder_name(place.folder, place.folder.folders[i]);
}

bool
place_file(Place &place, size_t i, PlaceFile &file)
{
	if (place.in_image) {
		const FatEntry &e = place.files[i];
		file.name = fat_name(place.directory, e);
		file.size = e.size;
		return true;
	}
	const FolderEntry &e = place.folder.files[i];
	file.name = folder_name(place.folder, e);
	return folder_file(place.folder, e, file.size);
}

int64_t
place_file_size(Place &place, size_t i)
{
	if (place.in_image)
		return place.files[i].size;
	return folder_file_size(place.folder, place.folder.files[i]);
}

// The runs of the file being handled; one file is bound at a time.
static Extents bound_file;

void
place_bind_file(Place &place, size_t i, const std::string &path)
{
	if (!place.in_image)
		return;
	fat_extents(place.image->volume, place.files[i], bound_file);
	stream_bind(path, &bound_file);
}

static Entered
enter_image_folder(Place &place, const FatEntry &e, Place &child,
    const std::string &child_path, const char *file_part, bool want_folders)
{
	open_image_directory(child, place.image, e.cluster, child_path,
	    file_part, want_folders);
	return Entered::Yes;
}

Entered
place_enter(Place &place, size_t i, Place &child, const std::string &child_path,
    const char *file_part, bool want_folders, int &error)
{
	if (place.in_image)
		return enter_image_folder(place, place.directory.folders[i],
		    child, child_path, file_part, want_folders);
	const FolderEntry &e = place.folder.folders[i];
	// A regular file, as the listing says: an image by its name and its
	// boot sector, with no need to ask more.
	if (e.file)
		return place_open_image(child, place.path +
		    folder_name(place.folder, e), child_path, file_part, error);
	FolderId id;
	int64_t size;
	switch (folder_entry_type(place.folder, e, id, size)) {
	case FolderEntryType::Folder:
		return open_folder(child, child_path, id, file_part,
		    want_folders, error) ? Entered::Yes : Entered::Unreadable;
	case FolderEntryType::File:
		return place_open_image(child, place.path +
		    folder_name(place.folder, e), child_path, file_part, error,
		    size);
	default:
		return Entered::No;
	}
}

Entered
place_enter_name(Place &place, const std::string &name, Place &child,
    const std::string *child_path, const char *file_part, bool want_folders,
    int &error)
{
	auto path_of = [&](const char *found) {
		return child_path != nullptr ? *child_path :
		    place.path + found + path_separator;
	};
	if (place.in_image) {
		for (const FatEntry &e : place.directory.folders) {
			const char *found = fat_name(place.directory, e);
			if (fat_entry_named(place.directory, e, name.c_str()))
				return enter_image_folder(place, e, child,
				    path_of(found), file_part, want_folders);
		}
		bool file = false;
		for (const FatEntry &e : place.directory.files)
			file |= fat_entry_named(place.directory, e, name.c_str());
		error = file ? ENOTDIR : ENOENT;
		return Entered::Unreadable;
	}
	std::string path = place.path + name;
	switch (path_type(path)) {
	case FolderEntryType::Folder:
		return place_open(child, path_of(name.c_str()), file_part,
		    want_folders, error) ? Entered::Yes : Entered::Unreadable;
	case FolderEntryType::File:
		switch (place_open_image(child, path, path_of(name.c_str()),
		    file_part, error)) {
		case Entered::Yes:
			return Entered::Yes;
		case Entered::No:
			error = ENOTDIR;
			break;
		default:
			break;
		}
		return Entered::Unreadable;
	default:
		error = ENOENT;
		return Entered::Unreadable;
	}
}
