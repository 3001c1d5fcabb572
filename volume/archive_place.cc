/*
 * Archives as a kind: an archive (ZIP, 7z, tar, CAB, LHA, a DOS
 * self-extractor) is a folder whose folders are its folders, and whose
 * member archives and disk images are entered as folders too, archives
 * up to archive_depth_limit levels.  Its files are read through a byte
 * source over the archive reader (volume/archive.h), and its problems
 * turned into the lines the walk says.
 */
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/pc_case.h"
#include "platform/dir.h"
#include "platform/file.h"
#include "volume/archive.h"
#include "volume/kinds.h"
#include "volume/place.h"

namespace {

// The members of a place that fit in what the first read of a keyboard
// file asks for are read whole, in the archive's order, so that a folder
// of very many small files is walked once; a larger one is decompressed
// when its search comes to it, as far as the search goes, and once.
constexpr uint64_t read_ahead_length = 2048;

// An open archive, shared by the places inside it.  A member archive
// keeps its parent (outer) open, and lets go of its bytes there when it
// is closed; an archive inside a disk image keeps the image open.
struct ArchiveVolume : Volume {
	ArchiveHandle handle;
	FileHandle file = no_file;  // the archive's own file, when it is one
	std::string file_path;      // and that file's path and size
	int64_t file_size = -1;
	Archive *parent = nullptr;  // the archive it is a member of, or none
	uint32_t member = 0;        // which member of parent it is
	std::shared_ptr<void> runs;  // where it lies in an image
	std::string path;  // where its members' paths begin
	std::string name;  // that without the separator that ends it
	~ArchiveVolume() override;
};

ArchiveVolume::~ArchiveVolume()
{
	handle.reset();
	if (parent != nullptr)
		archive_member_release(*parent, member);
	if (file != no_file)
		file_close(file);
}

// An entry among an archive place's folders: a folder, or a member that
// is an archive or a disk image by its name.
struct ArchiveItem {
	std::string name;
	uint32_t key;  // the folder's key or the member's number
	bool folder;
	int64_t size;  // a member's size, or -1
};

struct ArchiveListing : Listing {
	std::vector<ArchiveEntry> files;  // when wanted
	std::vector<ArchiveItem> folders;
	std::vector<uint32_t> read;  // the members of files asked for
	~ArchiveListing() override;
};

ArchiveListing::~ArchiveListing() = default;

// The member a stream is reading, as a byte source's context.
struct ArchiveReading {
	Archive *archive;
	uint32_t member;
};

ArchiveVolume &
archive_of(const Place &place)
{
	return static_cast<ArchiveVolume &>(*place.volume);
}

ArchiveListing &
listing_of(const Place &place)
{
	return static_cast<ArchiveListing &>(*place.listing);
}

size_t
read_member(const void *context, int64_t at, void *buffer, size_t n)
{
	const ArchiveReading &r = *static_cast<const ArchiveReading *>(context);
	return archive_member_read(*r.archive, r.member,
	    static_cast<uint64_t>(at), buffer, n);
}

// Whether two member names are the same as a PC sees them, ignoring the
// case of ASCII's letters and of the accented ones.
bool
same_ignoring_case(const std::string &a, const std::string &b)
{
	return same_name(a.c_str(), b.c_str());
}

// The index of the first item called name, exactly or else ignoring case.
template <typename Items>
long
find_named(const Items &items, const std::string &name)
{
	for (size_t i = 0; i < items.size(); i++)
		if (items[i].name == name)
			return static_cast<long>(i);
	for (size_t i = 0; i < items.size(); i++)
		if (same_ignoring_case(items[i].name, name))
			return static_cast<long>(i);
	return -1;
}

// Names the archive at place_path.
void
name_archive(ArchiveVolume &archive, const std::string &place_path)
{
	archive.path = place_path;
	archive.name = place_path;
	while (!archive.name.empty() && is_path_separator(archive.name.back()))
		archive.name.pop_back();
}

std::string
member_path(const ArchiveVolume &archive, const std::string &member,
    char separator)
{
	std::string path = archive.path;
	for (char c : member)
		path += c == '/' ? separator : c;
	return path;
}

std::string
problem_line(const ArchiveVolume &archive, const ArchiveProblem &p,
    char separator)
{
	if (p.trouble == ArchiveTrouble::Damaged)
		return "cannot read archive " + archive.name + ": " + p.reason;
	if (p.member.empty())
		return archive.name + ": " + p.reason;
	return member_path(archive, p.member, separator) + ": " + p.reason;
}

// Says why an archive could not be opened or entered.
Entered
refused(const std::string &reason, bool too_deep, PlaceTrouble &trouble)
{
	trouble.archive = true;
	trouble.too_deep = too_deep;
	trouble.reason = reason;
	return Entered::BadImage;
}

bool
list(Place &place, const Opening &opening, PlaceTrouble &)
{
	ArchiveVolume &archive = archive_of(place);
	uint32_t key = static_cast<uint32_t>(place.key);
	place.id = {reinterpret_cast<uintptr_t>(&archive), place.key + 1};
	auto listing = std::make_unique<ArchiveListing>();
	const ArchiveFolder &folder = archive_folder(*archive.handle, key);
	if (opening.want_files)
		listing->files = folder.files;
	// Member archives and images are listed even without folders, for
	// the file part to name them.
	std::vector<ArchiveItem> &items = listing->folders;
	if (opening.want_folders)
		for (const ArchiveEntry &e : folder.folders)
			items.push_back(ArchiveItem{e.name, e.key, true, -1});
	for (const ArchiveEntry &e : folder.files)
		if (archive_name(e.name.c_str()) || image_name(e.name.c_str()))
			items.push_back(ArchiveItem{e.name, e.key, false,
			    e.size});
	std::stable_sort(items.begin(), items.end(),
	    [](const ArchiveItem &x, const ArchiveItem &y) {
		    return x.name < y.name;
	    });
	place.listing = std::move(listing);
	return true;
}

// Lists the top of archive, just opened, as child.
Entered
open_top(const std::shared_ptr<ArchiveVolume> &archive, Place &child,
    const Opening &opening, PlaceTrouble &trouble)
{
	archive->serial = next_volume_serial();
	place_list(child, archive_kind, archive, 0, opening, trouble);
	return Entered::Yes;
}

// Opens what origin holds as an archive, at its top: the file at its
// path, a member of the archive it lies in, or its bytes in a disk image.
// No for a program that holds no archive.
Entered
open(Origin &origin, Place &child, const Opening &opening,
    PlaceTrouble &trouble)
{
	auto archive = std::make_shared<ArchiveVolume>();
	archive->kind = &archive_kind;
	archive->outer = origin.outer;
	archive->images = origin.outer != nullptr ? origin.outer->images : 0;
	archive->archives = origin.outer != nullptr ?
	    origin.outer->archives + 1 : 1;
	if (archive->archives > archive_depth_limit)
		return refused("", true, trouble);
	name_archive(*archive, opening.path);
	std::string reason;
	if (origin.member) {
		Archive &parent = *static_cast<ArchiveVolume &>(
		    *origin.outer).handle;
		archive->handle = archive_open_member(parent, origin.key,
		    reason);
		if (archive->handle == nullptr) {
			archive_member_release(parent, origin.key);
			return refused(reason, false, trouble);
		}
		archive->parent = &parent;
		archive->member = origin.key;
		return open_top(archive, child, opening, trouble);
	}
	if (!origin.path.empty()) {
		archive->file = file_open_read(origin.path.c_str());
		if (archive->file == no_file)
			return refused(std::strerror(errno), false, trouble);
		int64_t size = origin.size >= 0 ? origin.size :
		    file_size(archive->file);
		archive->file_path = origin.path;
		archive->file_size = size;
		archive->handle = origin.again ? archive_reopen_file(
		    archive->file, size, reason) : archive_open_file(
		    archive->file, size, reason);
	} else {
		archive->runs = origin.keep;
		archive->handle = archive_open_source(origin.bytes, reason);
	}
	if (archive->handle == nullptr) {
		// A program that holds no archive is only a program.
		if (!archive_name(origin.name))
			return Entered::No;
		return refused(reason, false, trouble);
	}
	return open_top(archive, child, opening, trouble);
}

bool
again(const Place &place, std::string &file, int64_t &size,
    std::string &top, size_t &members)
{
	const ArchiveVolume &archive = archive_of(place);
	if (archive.file == no_file || archive.handle == nullptr ||
	    !archive_reopens_quietly(*archive.handle))
		return false;
	file = archive.file_path;
	size = archive.file_size;
	top = archive.path;
	members = archive_members_listed(*archive.handle);
	return true;
}

void
close(Place &place)
{
	if (place.listing == nullptr)
		return;
	for (uint32_t key : listing_of(place).read)
		archive_member_release(*archive_of(place).handle, key);
}

size_t
file_count(const Place &place)
{
	return listing_of(place).files.size();
}

const char *
file_name(const Place &place, size_t i)
{
	return listing_of(place).files[i].name.c_str();
}

// Of the keyboard files about to be read, those that fit in what the
// first read of one asks for are read whole, in the archive's order.
void
read_ahead(Place &place, const std::vector<size_t> &files)
{
	std::vector<uint32_t> ahead;
	for (size_t i : files) {
		const ArchiveEntry &e = listing_of(place).files[i];
		if (e.size >= 0 && static_cast<uint64_t>(e.size) <=
		    read_ahead_length)
			ahead.push_back(e.key);
	}
	std::vector<uint32_t> &read = listing_of(place).read;
	read.insert(read.end(), ahead.begin(), ahead.end());
	archive_read_ahead(*archive_of(place).handle, ahead,
	    read_ahead_length);
}

bool
file(Place &place, size_t i, PlaceFile &file)
{
	const ArchiveEntry &e = listing_of(place).files[i];
	file.name = e.name.c_str();
	file.size = e.size;
	file.cluster = 0;
	return true;
}

int64_t
file_size(Place &place, size_t i)
{
	return listing_of(place).files[i].size;
}

void
file_bytes(Place &place, size_t i, FileBytes &bytes)
{
	uint32_t key = listing_of(place).files[i].key;
	listing_of(place).read.push_back(key);
	auto reading = std::make_shared<ArchiveReading>(ArchiveReading{
	    archive_of(place).handle.get(), key});
	bytes.source = Source{read_member, reading.get(), 0, -1};
	bytes.keep = reading;
}

// A member image's bytes, read through the archive as far as the image's
// reads reach, and let go of when it is closed.
struct MemberBytes {
	std::shared_ptr<Volume> archive;
	ArchiveReading reading;
	~MemberBytes()
	{
		archive_member_release(*reading.archive, reading.member);
	}
};

// Opens the member item, an archive or a disk image by its name, as
// child.
Entered
open_item(Place &place, const ArchiveItem &item, Place &child,
    const Opening &opening, PlaceTrouble &trouble)
{
	Origin origin;
	origin.outer = place.volume;
	origin.name = item.name.c_str();
	if (!opens_as_image(item.name.c_str(), opening.named)) {
		origin.member = true;
		origin.key = item.key;
		return place_open_volume(origin, false, child, opening,
		    trouble);
	}
	if (image_too_deep(*place.volume))
		return Entered::TooDeep;
	ArchiveVolume &archive = archive_of(place);
	auto held = std::make_shared<MemberBytes>();
	held->archive = place.volume;
	held->reading = ArchiveReading{archive.handle.get(), item.key};
	if (item.size >= 0) {
		origin.bytes = Source{read_member, &held->reading, 0,
		    item.size};
	} else {
		// Of unknown size: read whole, to learn it.
		size_t length;
		const unsigned char *bytes = archive_member_bytes(
		    *archive.handle, item.key, length);
		if (bytes == nullptr) {
			trouble.why = "cannot be read from its archive";
			return Entered::BadImage;
		}
		origin.bytes = memory_source(bytes, length);
	}
	origin.keep = held;
	return place_open_volume(origin, true, child, opening, trouble);
}

Entered
open_file(Place &place, const std::string &name, Place &child,
    const Opening &opening, PlaceTrouble &trouble, int64_t)
{
	return place.kind->enter_name(place, name, child, &opening.path,
	    opening, trouble);
}

size_t
folder_count(const Place &place)
{
	return listing_of(place).folders.size();
}

const char *
folder_name(const Place &place, size_t i)
{
	return listing_of(place).folders[i].name.c_str();
}

// Ignoring case, as the systems the archives come from do.
bool
folder_named(const Place &place, size_t i, const char *name)
{
	return same_ignoring_case(listing_of(place).folders[i].name, name);
}

Entered
enter(Place &place, size_t i, Place &child, const Opening &opening,
    PlaceTrouble &trouble)
{
	const ArchiveItem &item = listing_of(place).folders[i];
	if (!item.folder)
		return open_item(place, item, child, opening, trouble);
	place_list(child, archive_kind, place.volume, item.key, opening,
	    trouble);
	return Entered::Yes;
}

Entered
enter_name(Place &place, const std::string &name, Place &child,
    const std::string *child_path, const Opening &opening,
    PlaceTrouble &trouble)
{
	return place_enter_found(place, find_named(listing_of(place).folders,
	    name), name, child, child_path, opening, trouble);
}

int
lookup_error(const Place &place, const std::string &name)
{
	const ArchiveFolder &folder = archive_folder(
	    *archive_of(place).handle, static_cast<uint32_t>(place.key));
	return find_named(folder.files, name) >= 0 ||
	    find_named(folder.folders, name) >= 0 ? 0 : ENOENT;
}

// The problems met since the last call: of the archive the place lies in
// and of the archives it lies in.
std::vector<std::string>
problems(Place &place)
{
	std::vector<std::string> lines;
	for (const Volume *v = place.volume.get(); v != nullptr &&
	    v->kind == &archive_kind; v = v->outer.get()) {
		const auto &a = static_cast<const ArchiveVolume &>(*v);
		for (const ArchiveProblem &p :
		    archive_take_problems(*a.handle))
			lines.push_back(problem_line(a, p, path_separator));
		if (a.parent == nullptr)
			break;
	}
	return lines;
}

void
take_work(Place &place, uint64_t &decompressed, uint64_t &again)
{
	ArchiveWork w = archive_take_work(*archive_of(place).handle);
	decompressed = w.decompressed;
	again = w.again;
}

}  // namespace

const Kind archive_kind = {
	.word = "archive",
	.names = archive_names,
	.open = open,
	.list = list,
	.close = close,
	.file_count = file_count,
	.file_name = file_name,
	.read_ahead = read_ahead,
	.file = file,
	.file_size = file_size,
	.file_bytes = file_bytes,
	.again = again,
	.open_file = open_file,
	.folder_count = folder_count,
	.folder_name = folder_name,
	.folder_named = folder_named,
	.enter = enter,
	.enter_name = enter_name,
	.lookup_error = lookup_error,
	.problems = problems,
	.take_work = take_work,
	.in_volume = true,
};
