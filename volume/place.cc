/*
 * Places: what every kind shares, and the opening of a volume inside a
 * place.
 */
#include "volume/place.h"

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/file.h"
#include "volume/budget.h"
#include "volume/kinds.h"

// Sends calls on a place to the function table of its kind, and supplies defaults where a kind
// leaves an optional function null. Places are filled by place_list, which records path, kind,
// volume and key before the kind reads the listing. Volumes nested in one another form a chain
// through outer, which is walked to gather missing sectors and to see whether bytes can be copied.
// Images and archives are described by an Origin and opened through place_open_volume, whether
// they come from a path, from a place or from a copy in memory.
Volume::~Volume() = default;
Listing::~Listing() = default;

// Counts up before returning, so the first volume gets 1 and 0 is left to mean no volume. The
// counter is atomic because volumes may be opened on several threads.
uint64_t
next_volume_serial()
{
	static std::atomic<uint64_t> volumes_opened;
	return ++volumes_opened;
}

const char *
trouble_text(const PlaceTrouble &trouble)
{
	// The most specific text wins: the composed reason, then the fixed why, then the system's
	// words for the error number. The pointer may lead into trouble itself, so it must not be kept
	// after trouble changes.
	if (!trouble.reason.empty())
		return trouble.reason.c_str();
	return trouble.why != nullptr ? trouble.why :
	    std::strerror(trouble.error);
}

bool
place_in_volume(const Place &place)
{
	return place.kind->in_volume;
}

bool
place_ids_known(const Place &place)
{
	return place.kind->ids_known;
}

uint64_t
place_serial(const Place &place)
{
	return place.volume != nullptr ? place.volume->serial : 0;
}

bool
place_at_top(const Place &place)
{
	// The key alone is not enough, since place_open gives a file system folder key 0 as well.
	return place.kind->in_volume && place.key == 0;
}

uint64_t
place_directory_bytes(const Place &place)
{
	return place.kind->directory_bytes != nullptr ?
	    place.kind->directory_bytes(place) : 0;
}

bool
place_list(Place &place, const Kind &kind,
    const std::shared_ptr<Volume> &volume, uint64_t key,
    const Opening &opening, PlaceTrouble &trouble)
{
	// These are set before kind.list runs, as it gets no other word of the volume and key;
	// table_list, for one, builds the place's identity from them. The old listing and note are
	// dropped, so a caller with a note must set it afterwards.
	place.path = opening.path;
	place.kind = &kind;
	place.volume = volume;
	place.key = key;
	place.listing.reset();
	place.note = nullptr;
	return kind.list(place, opening, trouble);
}

bool
place_open(Place &place, const std::string &path, bool want_files,
    bool want_folders, PlaceTrouble &trouble)
{
	return place_list(place, folder_kind, nullptr, 0,
	    Opening{path, want_files, want_folders}, trouble);
}

void
place_close(Place &place)
{
	// The kind closes first, while the listing and volume are still there for it. A place that was
	// never opened may have no kind.
	if (place.kind != nullptr)
		place.kind->close(place);
	place.listing.reset();
	place.volume.reset();
}

size_t
place_file_count(const Place &place)
{
	return place.kind->file_count(place);
}

size_t
place_folder_count(const Place &place)
{
	return place.kind->folder_count(place);
}

const char *
place_file_name(const Place &place, size_t i)
{
	return place.kind->file_name(place, i);
}

bool
place_finds_names(const Place &place)
{
	return place.kind->file_named != nullptr;
}

bool
place_file_named(const Place &place, size_t i, const char *name)
{
	// Called without a null check, so ask place_finds_names first.
	return place.kind->file_named(place, i, name);
}

void
place_read_ahead(Place &place, const std::vector<size_t> &files)
{
	if (place.kind->read_ahead != nullptr)
		place.kind->read_ahead(place, files);
}

const char *
place_folder_name(const Place &place, size_t i)
{
	return place.kind->folder_name(place, i);
}

bool
place_claim(Place &place, size_t i, bool folder)
{
	// A kind without claim grants every entry.
	return place.kind->claim == nullptr ||
	    place.kind->claim(place, i, folder);
}

FolderId
place_folder_id(const Place &place, size_t i)
{
	return place.kind->folder_id != nullptr ?
	    place.kind->folder_id(place, i) : FolderId{0, 0};
}

FolderId
place_image_file_id(const Place &place, const std::string &name)
{
	return place.kind->file_id != nullptr ?
	    place.kind->file_id(place, name) : FolderId{0, 0};
}

bool
place_folder_named(const Place &place, size_t i, const char *name)
{
	return place.kind->folder_named(place, i, name);
}

bool
place_folder_enterable(Place &place, size_t i)
{
	return place.kind->folder_enterable == nullptr ||
	    place.kind->folder_enterable(place, i);
}

bool
place_folder_file(Place &place, size_t i, int64_t &size)
{
	// Set first, so the size reads as not known when the kind has no folder_file or leaves it
	// alone.
	size = -1;
	return place.kind->folder_file != nullptr &&
	    place.kind->folder_file(place, i, size);
}

bool
place_file(Place &place, size_t i, PlaceFile &file)
{
	return place.kind->file(place, i, file);
}

int64_t
place_file_size(Place &place, size_t i)
{
	return place.kind->file_size(place, i);
}

void
place_file_bytes(Place &place, size_t i, FileBytes &bytes)
{
	if (place.kind->file_bytes != nullptr)
		place.kind->file_bytes(place, i, bytes);
}

std::vector<std::string>
place_problems(Place &place)
{
	if (place.kind->problems == nullptr)
		return {};
	return place.kind->problems(place);
}

uint64_t
place_take_missing(Place &place)
{
	uint64_t n = 0;
	// Goes outward from the innermost volume, adding up what each one missed. A link may have no
	// kind, as with the bare outer volume that place_open_copy makes to carry nesting counts.
	for (Volume *v = place.volume.get(); v != nullptr; v = v->outer.get())
		if (v->kind != nullptr && v->kind->take_missing != nullptr)
			n += v->kind->take_missing(*v);
	return n;
}

void
place_take_work(Place &place, uint64_t &decompressed, uint64_t &again)
{
	// Both are cleared first, so a kind that does no such work reports zeros.
	decompressed = again = 0;
	if (place.kind->take_work != nullptr)
		place.kind->take_work(place, decompressed, again);
}

bool
place_is_table(const Place &place)
{
	return place.kind->table;
}

Entered
place_enter(Place &place, size_t i, Place &child, const std::string &child_path,
    bool want_files, bool want_folders, PlaceTrouble &trouble)
{
	return place.kind->enter(place, i, child,
	    Opening{child_path, want_files, want_folders}, trouble);
}

Entered
place_enter_name(Place &place, const std::string &name, Place &child,
    const std::string *child_path, bool want_files, bool want_folders,
    PlaceTrouble &trouble)
{
	return place.kind->enter_name(place, name, child, child_path,
	    Opening{"", want_files, want_folders}, trouble);
}

Entered
place_enter_found(Place &place, long i, const std::string &name,
    Place &child, const std::string *child_path, const Opening &opening,
    PlaceTrouble &trouble)
{
	if (i < 0) {
		// No folder matched, but a lookup result of 0 means something else of that name stands
		// there, so the answer is ENOTDIR. Every other result becomes ENOENT.
		trouble.error = place_lookup_error(place, name) == 0 ?
		    ENOTDIR : ENOENT;
		return Entered::Unreadable;
	}
	size_t k = static_cast<size_t>(i);
	Opening at = opening;
	// Without a given path, the entry's name as listed is used, not the name asked for: asking for
	// p1 where the folder is P1 gives a path ending in P1 and the separator.
	at.path = child_path != nullptr ? *child_path : place.path +
	    place_folder_name(place, k) + path_separator;
	return place.kind->enter(place, k, child, at, trouble);
}

int
place_lookup_error(const Place &place, const std::string &name)
{
	return place.kind->lookup_error(place, name);
}

bool
image_too_deep(const Volume &outer)
{
	// The count includes outer itself, since open_image gives an image one more than what it lies
	// in. An outer already at the limit can therefore hold no further image.
	return outer.images >= image_depth_limit;
}

namespace {

// A file of the file system that a volume reads, closed with it.
struct OpenFile {
	FileHandle file = no_file;
	~OpenFile()
	{
		// When the open failed there is no handle to close.
		if (file != no_file)
			file_close(file);
	}
};

// Opens what origin holds as a disk image.
Entered
open_image(Origin &origin, Place &child, const Opening &opening,
    PlaceTrouble &trouble)
{
	Source bytes = origin.bytes;
	std::shared_ptr<void> keep = origin.keep;
	// With a path, the file is opened here and replaces the origin's bytes and keep; otherwise
	// those are used as they came.
	if (!origin.path.empty()) {
		auto file = std::make_shared<OpenFile>();
		file->file = file_open_read(origin.path.c_str());
		if (file->file == no_file) {
			trouble.error = errno;
			return Entered::BadImage;
		}
		// A negative size means not known, so the open file is asked.
		int64_t size = origin.size >= 0 ? origin.size :
		    file_size(file->file);
		// The source is given the address of the handle inside the shared OpenFile, so that object
		// must live as long as the bytes are read. Keep holds it here, and the volume takes it
		// over below; if opening fails, the last reference goes and the file is closed.
		bytes = file_source(&file->file, size);
		keep = file;
		budget_allow(size);
	}
	const char *note = nullptr;
	std::shared_ptr<Volume> volume = image_open(bytes, origin.outer,
	    &trouble.why, &note);
	if (volume == nullptr)
		return Entered::BadImage;
	volume->keep = keep;
	volume->serial = next_volume_serial();
	// An image straight on the file system gets 1, and one inside it gets 2. The archive count
	// passes through unchanged, as an image adds none.
	volume->images = origin.outer != nullptr ?
	    origin.outer->images + 1 : 1;
	volume->archives = origin.outer != nullptr ?
	    origin.outer->archives : 0;
	if (!place_list(child, *volume->kind, volume, 0, opening, trouble))
		return Entered::BadImage;
	// Must follow place_list, which clears the note.
	child.note = note;
	return Entered::Yes;
}

}  // namespace

Entered
place_open_volume(Origin &origin, bool image, Place &child,
    const Opening &opening, PlaceTrouble &trouble)
{
	if (!image)
		return archive_kind.open(origin, child, opening, trouble);
	// A file that cannot be opened sets the error number and leaves why alone, so with why null
	// beforehand it is not counted as probed.
	Entered how = open_image(origin, child, opening, trouble);
	// A file read as an image only because the mask names it.
	trouble.probed = how == Entered::BadImage && trouble.why != nullptr &&
	    !image_name(origin.name) &&
	    (origin.path.empty() || !path_is_device(origin.path));
	return how;
}

Entered
place_open_image(Place &place, const std::string &path,
    const std::string &place_path, bool want_files, bool want_folders,
    PlaceTrouble &trouble, int64_t size, bool named)
{
	// Finds where the last component starts: for a/b.img the scan stops at 2 and the name is
	// b.img. Without a separator it runs to 0 and the whole path is the name.
	size_t base = path.size();
	while (base > 0 && !is_path_separator(path[base - 1]))
		base--;
	const char *name = path.c_str() + base;
	bool image = opens_as_image(name, named);
	if (!image && !archive_place_name(name))
		return Entered::No;
	Origin origin;
	origin.path = path;
	origin.size = size;
	// Points into the caller's path, which must stay unchanged during the call.
	origin.name = path.c_str();
	return place_open_volume(origin, image, place,
	    Opening{place_path, want_files, want_folders}, trouble);
}

namespace {

// Whether reads of the volume's bytes may meet sectors that cannot be
// read, which are said where the reads meet them.
bool
reads_tracks(const Volume *volume)
{
	// The outer volumes are asked too, because an inner volume's bytes are read through them.
	for (const Volume *v = volume; v != nullptr; v = v->outer.get())
		if (v->tracks || v->runs_from.read != nullptr ||
		    (v->kind != nullptr && v->kind->take_missing != nullptr))
			return true;
	return false;
}

}  // namespace

bool
place_copy_file(Place &place, size_t i, bool folder, size_t most,
    FileCopy &copy)
{
	// The order matters: image_too_deep dereferences the volume, which a place from place_open
	// does not have, so a kind that offers copy must have set one.
	if (place.kind->copy == nullptr || reads_tracks(place.volume.get()) ||
	    image_too_deep(*place.volume))
		return false;
	if (!place.kind->copy(place, i, folder, most, copy.bytes))
		return false;
	copy.name = folder ? place_folder_name(place, i) :
	    place_file_name(place, i);
	copy.images = place.volume->images;
	copy.archives = place.volume->archives;
	return true;
}

Entered
place_open_copy(const std::shared_ptr<FileCopy> &copy, Place &child,
    const std::string &child_path, bool want_files, bool want_folders,
    PlaceTrouble &trouble, bool named)
{
	// What the copy lay in, as far as the limits on nesting ask.
	auto outer = std::make_shared<Volume>();
	outer->images = copy->images;
	outer->archives = copy->archives;
	Origin origin;
	origin.outer = outer;
	origin.bytes = memory_source(copy->bytes.data(), copy->bytes.size());
	// Shares ownership of the copy, since the source and the name both point into it. Its bytes
	// must not be changed or resized while the opened place is in use.
	origin.keep = copy;
	origin.name = copy->name.c_str();
	const char *name = origin.name;
	bool image = opens_as_image(name, named);
	return place_open_volume(origin, image, child,
	    Opening{child_path, want_files, want_folders, named}, trouble);
}

bool
place_again(const Place &place, PlaceAgain &again)
{
	if (place.kind->again == nullptr || !place.kind->again(place,
	    again.file, again.size, again.top, again.members))
		return false;
	// The kind fills in the archive's file, size, top and member count; the key and path come from
	// the place itself.
	again.key = place.key;
	again.path = place.path;
	return true;
}

bool
place_open_again(const PlaceAgain &again, Place &place, bool want_files,
    bool want_folders, PlaceTrouble &trouble)
{
	Origin origin;
	origin.path = again.file;
	origin.size = again.size;
	origin.name = again.file.c_str();
	origin.again = true;
	Place top;
	// With key 0 the wanted place is the archive's top, so it is opened directly. For a deeper key
	// the archive is first opened into top, then place is listed at that key, sharing top's
	// volume.
	if (archive_kind.open(origin, again.key == 0 ? place : top,
	    Opening{again.top, want_files, want_folders}, trouble) !=
	    Entered::Yes)
		return false;
	return again.key == 0 || place_list(place, *top.kind, top.volume,
	    again.key, Opening{again.path, want_files, want_folders}, trouble);
}

Entered
place_open_file_image(Place &place, const std::string &name, Place &child,
    const std::string &child_path, bool want_files, bool want_folders,
    PlaceTrouble &trouble, int64_t size, bool named)
{
	// The kind decides how name is found; a table, having no files, answers No.
	return place.kind->open_file(place, name, child,
	    Opening{child_path, want_files, want_folders, named}, trouble, size);
}
