/*
 * Places: folders of the file system, directories of disk images and
 * folders of archives.
 */
#include "volume/place.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/ascii.h"
#include "volume/image_kinds.h"

Image::~Image()
{
	if (file != no_file)
		file_close(file);
}

bool
image_name(const char *name)
{
	size_t n = std::strlen(name);
	if (n < 4 || name[n - 4] != '.')
		return false;
	const char *e = name + n - 3;
	char a = ascii_upper(e[0]), b = ascii_upper(e[1]),
	    c = ascii_upper(e[2]);
	return (a == 'I' && b == 'M' && (c == 'G' || c == 'A')) ||
	    (a == 'H' && b == 'F' && c == 'E');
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

static Entered open_archive_image(Place &place, const ArchiveItem &item,
    Place &child, const std::string &child_path, const char *file_part,
    bool want_folders, PlaceTrouble &trouble);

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
	if (image_name(item.name.c_str()))
		return open_archive_image(place, item, child, child_path,
		    file_part, want_folders, trouble);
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

ArchiveWork
place_take_work(Place &place)
{
	if (!in_archive(place))
		return {};
	return archive_take_work(*place.archive_at.archive->handle);
}

// The identity of an image's directory: the image in memory, and the
// directory's cluster.
static FolderId
image_directory_id(const Place &place, uint32_t cluster)
{
	return {reinterpret_cast<uintptr_t>(place.image.get()),
	    uint64_t{cluster} + 1};
}

// The identity of an entry of an image's directory as a folder; an image
// inside this one is no directory of it, and is known by its first
// cluster too.
static FolderId
entry_id(const Place &place, const FatEntry &e)
{
	FolderId id = image_directory_id(place, e.cluster);
	if (!e.folder)
		id.node += uint64_t{1} << 32;
	return id;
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
	FatDirectory &d = place.directory;
	if (!image->parts.empty()) {
		// A part is a folder whose "cluster" is its number from 1.
		d = {};
		for (size_t k = 0; k < image->parts.size(); k++) {
			FatEntry e{};
			e.name = static_cast<uint32_t>(d.names.size());
			e.short_name = e.name;
			e.folder = true;
			e.cluster = static_cast<uint32_t>(k + 1);
			const char *name = image->parts[k].name;
			d.names.insert(d.names.end(), name,
			    name + std::strlen(name) + 1);
			d.folders.push_back(e);
		}
		place.files.clear();
		return;
	}
	fat_read_directory(image->volume, cluster, d);
	select_files(place, file_part);
	if (!want_folders) {
		d.folders.clear();
		return;
	}
	// The files with an image's or an archive's name stand among the
	// folders, where they are entered as images or archives inside this
	// one.
	const char *names = d.names.data();
	size_t folders = d.folders.size();
	for (const FatEntry &e : d.files)
		if (image_name(names + e.name) ||
		    archive_place_name(names + e.name))
			d.folders.push_back(e);
	std::inplace_merge(d.folders.begin(), d.folders.begin() +
	    static_cast<std::ptrdiff_t>(folders), d.folders.end(),
	    [names](const FatEntry &a, const FatEntry &b) {
		    return std::strcmp(names + a.name, names + b.name) < 0;
	    });
}

bool
place_is_table(const Place &place)
{
	return place.in_image && !place.image->parts.empty();
}

// A new image of the run, with the next serial.
static std::shared_ptr<Image>
new_image()
{
	static uint64_t images_opened;
	auto image = std::make_shared<Image>();
	image->serial = ++images_opened;
	return image;
}

// The runs of the image's file e, cut where the image's bytes end, so
// that a file of an image cut short reads as far as the image goes;
// returns the bytes they hold.
static int64_t
file_runs(const Image &image, const FatEntry &e, Extents &file)
{
	fat_extents(image.volume, e, file);
	std::vector<Extent> &runs = file.runs;
	int64_t size = image.bytes.size;
	int64_t held = 0;
	for (size_t k = 0; k < runs.size(); k++) {
		if (size >= 0 && runs[k].at >= size) {
			runs.resize(k);
			break;
		}
		if (size >= 0)
			runs[k].length = std::min(runs[k].length,
			    size - runs[k].at);
		held += runs[k].length;
	}
	return held;
}

// Makes the image ready from its bytes and opens its root as place.
static Entered
open_image_root(Place &place, const std::shared_ptr<Image> &image,
    const std::string &place_path, const char *file_part, bool want_folders,
    PlaceTrouble &trouble)
{
	image->size = image->bytes.size;
	const char *note = nullptr;
	if (!image_kind_open(*image, &trouble.why, &note))
		return Entered::BadImage;
	open_image_directory(place, image, 0, place_path, file_part,
	    want_folders);
	place.note = note;
	return Entered::Yes;
}

// Opens a member of an archive place as a disk image, read whole into
// memory and held there while the image is open.
static Entered
open_archive_image(Place &place, const ArchiveItem &item, Place &child,
    const std::string &child_path, const char *file_part, bool want_folders,
    PlaceTrouble &trouble)
{
	if (place.archive_at.archive->images >= image_depth_limit)
		return Entered::TooDeep;
	auto member = std::make_shared<OpenArchive>();
	member->parent = place.archive_at.archive;
	member->member = item.key;
	size_t length;
	const unsigned char *bytes = archive_member_bytes(
	    *member->parent->handle, item.key, length);
	if (bytes == nullptr) {
		trouble.why = "cannot be read from its archive";
		return Entered::BadImage;
	}
	auto image = new_image();
	image->member = member;
	image->depth = member->parent->images + 1;
	image->archives = member->parent->depth;
	image->bytes = memory_source(bytes, length);
	return open_image_root(child, image, child_path, file_part,
	    want_folders, trouble);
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
    PlaceTrouble &trouble, int64_t size, bool named)
{
	size_t base = path.size();
	while (base > 0 && !is_path_separator(path[base - 1]))
		base--;
	if (!named && !image_name(path.c_str() + base))
		return archive_place_name(path.c_str() + base) ?
		    open_archive_file(place, path, place_path, file_part,
		    want_folders, trouble, size) : Entered::No;
	auto image = new_image();
	image->file = file_open_read(path.c_str());
	if (image->file == no_file) {
		trouble.error = errno;
		return Entered::BadImage;
	}
	if (size < 0)
		size = file_size(image->file);
	image->bytes = file_source(&image->file, size);
	return open_image_root(place, image, place_path, file_part,
	    want_folders, trouble);
}

// Opens the file e of an image's directory as an image inside it.
static Entered
open_inner_image(Place &place, const FatEntry &e, Place &child,
    const std::string &child_path, const char *file_part, bool want_folders,
    PlaceTrouble &trouble)
{
	if (place.image->depth >= image_depth_limit)
		return Entered::TooDeep;
	auto image = new_image();
	image->outer = place.image;
	image->depth = place.image->depth + 1;
	image->archives = place.image->archives;
	file_runs(*place.image, e, image->runs);
	image->bytes = extents_source(&image->runs);
	return open_image_root(child, image, child_path, file_part,
	    want_folders, trouble);
}

// Opens the file e of an image's directory as an archive inside it, read
// through the image where its clusters lie; No for a program that holds
// no archive.
static Entered
open_image_archive(Place &place, const FatEntry &e, Place &child,
    const std::string &child_path, const char *file_part, bool want_folders,
    PlaceTrouble &trouble)
{
	auto archive = std::make_shared<OpenArchive>();
	archive->image = place.image;
	archive->depth = place.image->archives + 1;
	archive->images = place.image->depth;
	file_runs(*place.image, e, archive->runs);
	ArchiveRefusal refusal;
	if (!archive_at_open_source(child.archive_at, archive,
	    extents_source(&archive->runs), fat_name(place.directory, e),
	    child_path, file_part, want_folders, refusal))
		return refusal.reason.empty() && !refusal.too_deep ?
		    Entered::No : refused(refusal, trouble);
	set_archive_place(child, child_path);
	return Entered::Yes;
}

// Opens the file e of an image's directory as the image or archive its
// name says.
static Entered
open_image_file(Place &place, const FatEntry &e, Place &child,
    const std::string &child_path, const char *file_part, bool want_folders,
    PlaceTrouble &trouble)
{
	if (image_name(fat_name(place.directory, e)))
		return open_inner_image(place, e, child, child_path, file_part,
		    want_folders, trouble);
	return open_image_archive(place, e, child, child_path, file_part,
	    want_folders, trouble);
}

// Opens part k of a banked stick or partition table as a volume.
static Entered
open_part(Place &place, size_t k, Place &child, const std::string &child_path,
    const char *file_part, bool want_folders, PlaceTrouble &trouble)
{
	auto image = new_image();
	image->outer = place.image;
	image->depth = place.image->depth;
	image->archives = place.image->archives;
	const ByteRange &range = place.image->parts[k].range;
	image->bytes = source_part(place.image->bytes, range.at, range.length);
	image->size = image->bytes.size;
	if (!fat_open(image->volume, image->bytes, &trouble.why))
		return Entered::BadImage;
	open_image_directory(child, image, 0, child_path, file_part,
	    want_folders);
	return Entered::Yes;
}

Entered
place_open_file_image(Place &place, const std::string &name, Place &child,
    const std::string &child_path, const char *file_part, bool want_folders,
    PlaceTrouble &trouble, int64_t size)
{
	if (in_archive(place))
		return place_enter_name(place, name, child, &child_path,
		    file_part, want_folders, trouble);
	if (!place.in_image)
		return place_open_image(child, place.path + name, child_path,
		    file_part, want_folders, trouble, size);
	for (const FatEntry &e : place.files)
		if (std::strcmp(fat_name(place.directory, e), name.c_str()) == 0)
			return open_image_file(place, e, child, child_path,
			    file_part, want_folders, trouble);
	return Entered::No;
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
	return entry_id(place, place.directory.folders[i]);
}

FolderId
place_image_file_id(const Place &place, const std::string &name)
{
	if (place.in_image)
		for (const FatEntry &e : place.files)
			if (std::strcmp(fat_name(place.directory, e),
			    name.c_str()) == 0)
				return entry_id(place, e);
	return {0, 0};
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

// HFE tracks are read through a source that ends a read at a sector that
// cannot be read, so that only the sectors a search reads are decoded.
int64_t
place_file_extents(Place &place, size_t i, Extents &bound_file,
    bool *tracks)
{
	if (!place.in_image)
		return -1;
	Image &image = *place.image;
	int64_t held = file_runs(image, place.files[i], bound_file);
	if (image.hfe != nullptr)
		bound_file.container = hfe_file_source(*image.hfe);
	if (tracks != nullptr)
		*tracks = image.hfe != nullptr;
	return held;
}

static Entered
enter_image_folder(Place &place, const FatEntry &e, Place &child,
    const std::string &child_path, const char *file_part, bool want_folders,
    PlaceTrouble &trouble)
{
	if (place_is_table(place))
		return open_part(place, e.cluster - 1, child, child_path,
		    file_part, want_folders, trouble);
	if (!e.folder)
		return open_image_file(place, e, child, child_path, file_part,
		    want_folders, trouble);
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
		    child, child_path, file_part, want_folders, trouble);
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
				    file_part, want_folders, trouble);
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
