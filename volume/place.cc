/*
 * Places: folders of the file system, directories of disk images and
 * folders of archives.
 */
#include "volume/place.h"

#include <algorithm>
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
// without one).  A file part without wildcards names a file as a PC
// finds it: by its name or its 8.3 name, ignoring case.
static void
select_files(Place &place, const char *file_part)
{
	place.files.clear();
	if (file_part == nullptr)
		return;
	bool plain = *file_part != '\0' &&
	    std::strpbrk(file_part, "*?") == nullptr;
	for (const FatEntry &e : place.directory.files)
		if (plain ? fat_entry_named(place.directory, e, file_part) :
		    mask_fits(fat_name(place.directory, e), file_part))
			place.files.push_back(e);
}

const char *
trouble_text(const PlaceTrouble &trouble)
{
	if (!trouble.reason.empty())
		return trouble.reason.c_str();
	return trouble.why != nullptr ? trouble.why :
	    std::strerror(trouble.error);
}

static bool
in_archive(const Place &place)
{
	return place.archive_at.archive != nullptr;
}

bool
place_in_volume(const Place &place)
{
	return place.in_image || in_archive(place);
}

// The identity of a folder of an archive: the archive in memory, and the
// folder's key.
static void
set_archive_place(Place &place, const std::string &path)
{
	place.path = path;
	place.in_image = false;
	place.id = {reinterpret_cast<uintptr_t>(place.archive_at.archive.get()),
	    uint64_t{place.archive_at.key} + 1};
}

// Says why an archive could not be opened or entered.
static Entered
refused(const ArchiveRefusal &refusal, PlaceTrouble &trouble)
{
	trouble.archive = true;
	trouble.too_deep = refusal.too_deep;
	trouble.reason = refusal.reason;
	return Entered::BadImage;
}

// Opens the archive file at path, or says No for a program that holds
// none.
static Entered
open_archive_file(Place &place, const std::string &path,
    const std::string &place_path, const char *file_part, bool want_folders,
    PlaceTrouble &trouble, int64_t size)
{
	ArchiveRefusal refusal;
	if (!archive_at_open_file(place.archive_at, path, size, place_path,
	    file_part, want_folders, refusal))
		return refusal.reason.empty() ? Entered::No :
		    refused(refusal, trouble);
	set_archive_place(place, place_path);
	return Entered::Yes;
}

// Enters entry i among an archive place's folders: a folder, or a member
// archive.
static Entered
enter_archive_item(Place &place, const ArchiveItem &item, Place &child,
    const std::string &child_path, const char *file_part, bool want_folders,
    PlaceTrouble &trouble)
{
	if (item.folder) {
		archive_at_open_folder(child.archive_at,
		    place.archive_at.archive, item.key, file_part,
		    want_folders);
		set_archive_place(child, child_path);
		return Entered::Yes;
	}
	if (image_name(item.name.c_str())) {
		// The FAT reader reads open files only, so far.
		trouble.why = "disk images inside archives are not read";
		return Entered::BadImage;
	}
	ArchiveRefusal refusal;
	if (!archive_at_open_member(child.archive_at, place.archive_at,
	    item.key, child_path, file_part, want_folders, refusal))
		return refused(refusal, trouble);
	set_archive_place(child, child_path);
	return Entered::Yes;
}

bool
place_file_source(Place &place, size_t i, Source &source)
{
	if (!in_archive(place))
		return false;
	source = archive_at_source(place.archive_at, i);
	return true;
}

std::vector<std::string>
place_problems(Place &place)
{
	if (!in_archive(place))
		return {};
	return archive_at_problems(place.archive_at, path_separator);
}

// The identity of an image's directory: the image in memory, and the
// directory's cluster.
static FolderId
image_directory_id(const Place &place, uint32_t cluster)
{
	return {reinterpret_cast<uintptr_t>(place.image.get()),
	    uint64_t{cluster} + 1};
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
	place.id = image_directory_id(place, cluster);
	fat_read_directory(image->volume, cluster, place.directory);
	select_files(place, file_part);
	if (!want_folders)
		place.directory.folders.clear();
}

// Opens a folder of the file system whose identity is id.
static bool
open_folder(Place &place, const std::string &path, const FolderId &id,
    const char *file_part, bool want_folders, PlaceTrouble &trouble)
{
	place.path = path;
	place.in_image = false;
	place.id = id;
	return folder_open(place.folder, path, file_part, want_folders,
	    trouble.error);
}

bool
place_open(Place &place, const std::string &path, const char *file_part,
    bool want_folders, PlaceTrouble &trouble)
{
	FolderId id;
	if (!folder_id(path, id))
		id = {0, 0};
	return open_folder(place, path, id, file_part, want_folders, trouble);
}

void
place_close(Place &place)
{
	if (!place.in_image && !in_archive(place))
		folder_close(place.folder);
	archive_at_close(place.archive_at);
	place.image.reset();
	place.directory = {};
	place.files.clear();
}

Entered
place_open_image(Place &place, const std::string &path,
    const std::string &place_path, const char *file_part, bool want_folders,
    PlaceTrouble &trouble, int64_t size)
{
	size_t base = path.size();
	while (base > 0 && !is_path_separator(path[base - 1]))
		base--;
	if (!image_name(path.c_str() + base))
		return archive_place_name(path.c_str() + base) ?
		    open_archive_file(place, path, place_path, file_part,
		    want_folders, trouble, size) : Entered::No;
	FileHandle file = file_open_read(path.c_str());
	if (file == no_file) {
		trouble.error = errno;
		return Entered::BadImage;
	}
	static uint64_t images_opened;
	auto image = std::make_shared<Image>();
	image->serial = ++images_opened;
	image->size = size;
	if (!fat_open(image->volume, file, size, &trouble.why)) {
		file_close(file);
		image->volume.image = no_file;
		return Entered::BadImage;
	}
	open_image_directory(place, image, 0, place_path, file_part,
	    want_folders);
	return Entered::Yes;
}

size_t
place_file_count(const Place &place)
{
	if (in_archive(place))
		return place.archive_at.files.size();
	return place.in_image ? place.files.size() : place.folder.files.size();
}

size_t
place_folder_count(const Place &place)
{
	if (in_archive(place))
		return place.archive_at.folders.size();
	return place.in_image ? place.directory.folders.size() :
	    place.folder.folders.size();
}

const char *
place_folder_name(const Place &place, size_t i)
{
	if (in_archive(place))
		return place.archive_at.folders[i].name.c_str();
	return place.in_image ?
	    fat_name(place.directory, place.directory.folders[i]) :
	    folder_name(place.folder, place.folder.folders[i]);
}

FolderId
place_folder_id(const Place &place, size_t i)
{
	if (!place.in_image)
		return {0, 0};
	return image_directory_id(place, place.directory.folders[i].cluster);
}

bool
place_folder_named(const Place &place, size_t i, const char *name)
{
	if (in_archive(place))
		return archive_at_folder_named(place.archive_at, i, name);
	if (place.in_image)
		return fat_entry_named(place.directory,
		    place.directory.folders[i], name);
	return std::strcmp(folder_name(place.folder, place.folder.folders[i]),
	    name) == 0;
}

bool
place_folder_enterable(Place &place, size_t i)
{
	if (place_in_volume(place))
		return true;
	const FolderEntry &e = place.folder.folders[i];
	if (e.known)
		return true;
	if (image_name(folder_name(place.folder, e)) ||
	    archive_place_name(folder_name(place.folder, e)))
		return true;
	FolderId id;
	int64_t size;
	return !e.file && folder_entry_type(place.folder, e, id, size) ==
	    FolderEntryType::Folder;
}

bool
place_file(Place &place, size_t i, PlaceFile &file)
{
	if (in_archive(place)) {
		const ArchiveEntry &e = place.archive_at.files[i];
		file.name = e.name.c_str();
		file.size = e.size;
		file.cluster = 0;
		return true;
	}
	if (place.in_image) {
		const FatEntry &e = place.files[i];
		file.name = fat_name(place.directory, e);
		file.size = e.size;
		file.cluster = e.cluster;
		return true;
	}
	const FolderEntry &e = place.folder.files[i];
	file.name = folder_name(place.folder, e);
	file.cluster = 0;
	return folder_file(place.folder, e, file.size);
}

int64_t
place_file_size(Place &place, size_t i)
{
	if (in_archive(place))
		return place.archive_at.files[i].size;
	if (place.in_image)
		return place.files[i].size;
	return folder_file_size(place.folder, place.folder.files[i]);
}

// The runs are cut where the image ends, so that a file of an image cut
// short reads as far as the image goes and is known to be short.
int64_t
place_file_extents(Place &place, size_t i, Extents &bound_file)
{
	if (!place.in_image)
		return -1;
	Image &image = *place.image;
	fat_extents(image.volume, place.files[i], bound_file);
	if (image.size < 0)
		image.size = file_size(image.volume.image);
	int64_t held = 0;
	std::vector<Extent> &runs = bound_file.runs;
	for (size_t k = 0; k < runs.size(); k++) {
		if (image.size >= 0 && runs[k].at >= image.size) {
			runs.resize(k);
			break;
		}
		if (image.size >= 0)
			runs[k].length = std::min(runs[k].length,
			    image.size - runs[k].at);
		held += runs[k].length;
	}
	return held;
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
    const char *file_part, bool want_folders, PlaceTrouble &trouble)
{
	if (in_archive(place))
		return enter_archive_item(place, place.archive_at.folders[i],
		    child, child_path, file_part, want_folders, trouble);
	if (place.in_image)
		return enter_image_folder(place, place.directory.folders[i],
		    child, child_path, file_part, want_folders);
	const FolderEntry &e = place.folder.folders[i];
	// A regular file, as the listing says: an image by its name and its
	// boot sector, with no need to ask more.
	if (e.file)
		return place_open_image(child, place.path +
		    folder_name(place.folder, e), child_path, file_part,
		    want_folders, trouble);
	FolderId id;
	int64_t size;
	switch (folder_entry_type(place.folder, e, id, size)) {
	case FolderEntryType::Folder:
		return open_folder(child, child_path, id, file_part,
		    want_folders, trouble) ? Entered::Yes : Entered::Unreadable;
	case FolderEntryType::File:
		return place_open_image(child, place.path +
		    folder_name(place.folder, e), child_path, file_part,
		    want_folders, trouble, size);
	default:
		return Entered::No;
	}
}

Entered
place_enter_name(Place &place, const std::string &name, Place &child,
    const std::string *child_path, const char *file_part, bool want_folders,
    PlaceTrouble &trouble)
{
	auto path_of = [&](const char *found) {
		return child_path != nullptr ? *child_path :
		    place.path + found + path_separator;
	};
	if (in_archive(place)) {
		long i = archive_at_find_folder(place.archive_at, name);
		if (i >= 0) {
			const ArchiveItem &item = place.archive_at.folders
			    [static_cast<size_t>(i)];
			return enter_archive_item(place, item, child,
			    path_of(item.name.c_str()), file_part,
			    want_folders, trouble);
		}
		trouble.error = place_lookup_error(place, name) == 0 ? ENOTDIR :
		    ENOENT;
		return Entered::Unreadable;
	}
	if (place.in_image) {
		for (const FatEntry &e : place.directory.folders)
			if (fat_entry_named(place.directory, e, name.c_str()))
				return enter_image_folder(place, e, child,
				    path_of(fat_name(place.directory, e)),
				    file_part, want_folders);
		trouble.error = place_lookup_error(place, name) == 0 ? ENOTDIR :
		    ENOENT;
		return Entered::Unreadable;
	}
	std::string path = place.path + name;
	switch (path_type(path)) {
	case FolderEntryType::Folder:
		return place_open(child, path_of(name.c_str()), file_part,
		    want_folders, trouble) ? Entered::Yes : Entered::Unreadable;
	case FolderEntryType::File: {
		Entered entered = place_open_image(child, path,
		    path_of(name.c_str()), file_part, want_folders, trouble);
		if (entered != Entered::No)
			return entered;
		trouble.error = ENOTDIR;
		return Entered::Unreadable;
	}
	default:
		trouble.error = ENOENT;
		return Entered::Unreadable;
	}
}

int
place_lookup_error(const Place &place, const std::string &name)
{
	if (in_archive(place))
		return archive_at_has(place.archive_at, name) ? 0 : ENOENT;
	if (!place.in_image)
		return path_lookup_error(place.path + name);
	const FatDirectory &d = place.directory;
	for (const auto *list : {&d.files, &d.folders})
		for (const FatEntry &e : *list)
			if (fat_entry_named(d, e, name.c_str()))
				return 0;
	return ENOENT;
}
