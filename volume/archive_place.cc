/*
 * Archives as places: the folders of an archive opened through the
 * archive reader, its files read through a byte source over the reader,
 * and its problems turned into the lines the walk says.
 */
#include "volume/archive_place.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/ascii.h"
#include "common/file_kinds.h"
#include "platform/dir.h"
#include "volume/place.h"

namespace {

// The members of a place that fit in what the first read of a keyboard
// file asks for are read whole, in the archive's order, so that a folder
// of very many small files is walked once; a larger one is decompressed
// when its search comes to it, as far as the search goes, and once.
constexpr uint64_t read_ahead_length = 2048;

bool
ends_with_exe(const char *name)
{
	size_t n = std::strlen(name);
	return n >= 4 && name[n - 4] == '.' &&
	    ascii_upper(static_cast<unsigned char>(name[n - 3])) == 'E' &&
	    ascii_upper(static_cast<unsigned char>(name[n - 2])) == 'X' &&
	    ascii_upper(static_cast<unsigned char>(name[n - 1])) == 'E';
}

size_t
read_member(const void *context, int64_t at, void *buffer, size_t n)
{
	const ArchiveReading &r = *static_cast<const ArchiveReading *>(context);
	return archive_member_read(*r.archive, r.member,
	    static_cast<uint64_t>(at), buffer, n);
}

bool
same_ignoring_case(const std::string &a, const std::string &b)
{
	if (a.size() != b.size())
		return false;
	for (size_t i = 0; i < a.size(); i++)
		if (ascii_upper(static_cast<unsigned char>(a[i])) !=
		    ascii_upper(static_cast<unsigned char>(b[i])))
			return false;
	return true;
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
name_archive(OpenArchive &archive, const std::string &place_path)
{
	archive.path = place_path;
	archive.name = place_path;
	while (!archive.name.empty() && is_path_separator(archive.name.back()))
		archive.name.pop_back();
}

std::string
member_path(const OpenArchive &archive, const std::string &member,
    char separator)
{
	std::string path = archive.path;
	for (char c : member)
		path += c == '/' ? separator : c;
	return path;
}

std::string
problem_line(const OpenArchive &archive, const ArchiveProblem &p,
    char separator)
{
	if (p.trouble == ArchiveTrouble::Damaged)
		return "cannot read archive " + archive.name + ": " + p.reason;
	if (p.member.empty())
		return archive.name + ": " + p.reason;
	return member_path(archive, p.member, separator) + ": " + p.reason;
}

}  // namespace

OpenArchive::~OpenArchive()
{
	handle.reset();
	if (parent != nullptr)
		archive_member_release(*parent->handle, member);
	if (file != no_file)
		file_close(file);
}

bool
archive_place_name(const char *name)
{
	return archive_name(name) || ends_with_exe(name);
}

void
archive_at_open_folder(ArchiveAt &at,
    const std::shared_ptr<OpenArchive> &archive, uint32_t key,
    const char *file_part, bool want_folders)
{
	at.archive = archive;
	at.key = key;
	at.files.clear();
	at.folders.clear();
	const ArchiveFolder &folder = archive_folder(*archive->handle, key);
	std::vector<uint32_t> ahead;
	if (file_part != nullptr) {
		bool plain = *file_part != '\0' &&
		    std::strpbrk(file_part, "*?") == nullptr;
		for (const ArchiveEntry &e : folder.files) {
			if (plain ? !same_ignoring_case(e.name, file_part) :
			    !mask_fits(e.name.c_str(), file_part))
				continue;
			at.files.push_back(e);
			if (file_kind_of(e.name.c_str()) != FileKind::None &&
			    e.size >= 0 && static_cast<uint64_t>(e.size) <=
			    read_ahead_length)
				ahead.push_back(e.key);
		}
	}
	archive_read_ahead(*archive->handle, ahead, read_ahead_length);
	// Member archives and images are listed even without folders, for
	// the file part to name them.
	if (want_folders)
		for (const ArchiveEntry &e : folder.folders)
			at.folders.push_back(ArchiveItem{e.name, e.key, true});
	for (const ArchiveEntry &e : folder.files)
		if (archive_name(e.name.c_str()) || image_name(e.name.c_str()))
			at.folders.push_back(ArchiveItem{e.name, e.key, false});
	std::stable_sort(at.folders.begin(), at.folders.end(),
	    [](const ArchiveItem &x, const ArchiveItem &y) {
		    return x.name < y.name;
	    });
}

namespace {

// Opens the place at the top of archive, just opened as handle from the
// file called name.
bool
open_top(ArchiveAt &at, const std::shared_ptr<OpenArchive> &archive,
    ArchiveHandle handle, const std::string &reason, const char *name,
    const char *file_part, bool want_folders, ArchiveRefusal &refusal)
{
	if (handle == nullptr) {
		// A program that holds no archive is only a program.
		refusal.reason = archive_name(name) ? reason : "";
		return false;
	}
	archive->handle = std::move(handle);
	archive_at_open_folder(at, archive, 0, file_part, want_folders);
	return true;
}

}  // namespace

bool
archive_at_open_file(ArchiveAt &at, const std::string &path, int64_t size,
    const std::string &place_path, const char *file_part, bool want_folders,
    ArchiveRefusal &refusal)
{
	auto archive = std::make_shared<OpenArchive>();
	archive->file = file_open_read(path.c_str());
	if (archive->file == no_file) {
		refusal.reason = std::strerror(errno);
		return false;
	}
	if (size < 0)
		size = file_size(archive->file);
	name_archive(*archive, place_path);
	std::string reason;
	ArchiveHandle handle = archive_open_file(archive->file, size, reason);
	return open_top(at, archive, std::move(handle), reason, path.c_str(),
	    file_part, want_folders, refusal);
}

bool
archive_at_open_source(ArchiveAt &at,
    const std::shared_ptr<OpenArchive> &archive, const Source &source,
    const char *name, const std::string &place_path, const char *file_part,
    bool want_folders, ArchiveRefusal &refusal)
{
	if (archive->depth > archive_depth_limit) {
		refusal.too_deep = true;
		return false;
	}
	name_archive(*archive, place_path);
	std::string reason;
	ArchiveHandle handle = archive_open_source(source, reason);
	return open_top(at, archive, std::move(handle), reason, name,
	    file_part, want_folders, refusal);
}

bool
archive_at_open_member(ArchiveAt &at, const ArchiveAt &parent,
    uint32_t member, const std::string &place_path, const char *file_part,
    bool want_folders, ArchiveRefusal &refusal)
{
	if (parent.archive->depth >= archive_depth_limit) {
		refusal.too_deep = true;
		return false;
	}
	auto archive = std::make_shared<OpenArchive>();
	archive->parent = parent.archive;
	archive->member = member;
	archive->depth = parent.archive->depth + 1;
	archive->images = parent.archive->images;
	name_archive(*archive, place_path);
	std::string reason;
	archive->handle = archive_open_member(*parent.archive->handle, member,
	    reason);
	if (archive->handle == nullptr) {
		archive->parent = nullptr;
		archive_member_release(*parent.archive->handle, member);
		refusal.reason = reason;
		return false;
	}
	archive_at_open_folder(at, archive, 0, file_part, want_folders);
	return true;
}

void
archive_at_close(ArchiveAt &at)
{
	if (at.archive != nullptr)
		for (const ArchiveEntry &e : at.files)
			archive_member_release(*at.archive->handle, e.key);
	at.files.clear();
	at.folders.clear();
	at.archive.reset();
}

Source
archive_at_source(ArchiveAt &at, size_t i)
{
	at.reading = ArchiveReading{at.archive->handle.get(), at.files[i].key};
	return Source{read_member, &at.reading, 0, -1};
}

long
archive_at_find_folder(const ArchiveAt &at, const std::string &name)
{
	return find_named(at.folders, name);
}

bool
archive_at_folder_named(const ArchiveAt &at, size_t i, const char *name)
{
	return same_ignoring_case(at.folders[i].name, name);
}

bool
archive_at_has(const ArchiveAt &at, const std::string &name)
{
	const ArchiveFolder &folder = archive_folder(*at.archive->handle,
	    at.key);
	return find_named(folder.files, name) >= 0 ||
	    find_named(folder.folders, name) >= 0;
}

std::vector<std::string>
archive_at_problems(const ArchiveAt &at, char separator)
{
	std::vector<std::string> lines;
	for (const OpenArchive *a = at.archive.get(); a != nullptr;
	    a = a->parent.get())
		for (const ArchiveProblem &p :
		    archive_take_problems(*a->handle))
			lines.push_back(problem_line(*a, p, separator));
	return lines;
}
