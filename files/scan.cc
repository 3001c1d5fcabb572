/*
 * The scan: the walk over the places the mask names.  The file part is
 * matched by files/mask.h, a file is recognised by files/recognise.h, and
 * what the walk says goes through files/walk_messages.h.
 *
 * A mask is a folder part and a file part.  The folder part's components
 * may hold "*" and "?", and "**" stands for any number of folders, none
 * included; a disk image or an archive stands wherever a folder can, and
 * one that the mask names, or that its file part fits, is searched whole:
 * every file in it and in every folder below, as "**" and "*.*" inside
 * it.  A file that the mask names by its whole name is read as a disk
 * image whatever its name, when it is no keyboard file.
 * For a sink that shows a place whole (the links, the page), every
 * keyboard file of a place whose files are searched is read, those that
 * the file part leaves out with a report of their own: their entries
 * marked as not chosen, their counts nobody's, and what is met in reading
 * them held back until the sink has shown the place and says whether it
 * matters.
 * The walk begins at the mask's text up to its first component with a
 * wildcard, and goes depth first: in each place its own files in byte
 * order of their names, then the images and archives its file part
 * names, then its folders, each in byte order.
 *
 * Each place is walked once, for the set of mask positions that are open
 * there (all the ways the mask can have come to it), so a file is
 * searched once whatever the mask.  One map of visits, by a place's
 * volume and key, guards every kind: a place on the way down is not
 * walked again (a link back on the file system, a directory's chain
 * inside an image), and inside an image, where a directory is known by
 * its cluster before it is read, one met again is walked only for the
 * positions not walked there yet.  A file inside an image (a keyboard
 * file, an image, an archive) that shares a cluster with one met before
 * it is not read, so that nesting costs what the outer image's size
 * allows.  The walk goes no deeper than max_depth.
 *
 * With more than one thread, the keyboard files, disk images and
 * archives of each folder of the file system are jobs (files/walk_jobs.h):
 * each is read and searched on a thread of the pool, by its path alone,
 * while this thread walks on through the folders and writes what the jobs
 * found in the walk's order.  What lies inside an image or an archive is
 * walked by its job, as one thread walks it, but for the images and
 * archives inside an image or an archive: a job copies those of an image
 * that are of a floppy's size and hands them out in turn, each opened
 * from its copy on another thread; the images, archives and folders of
 * an archive of the file system whose members are reached directly it
 * hands out in shares, each share read from the archive opened again
 * there, as the walking thread does when the mask begins inside one.
 */
#include "files/scan.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "files/keyboard_files.h"
#include "files/mask.h"
#include "files/recognise.h"
#include "files/walk_jobs.h"
#include "files/walk_messages.h"
#include "platform/dir.h"
#include "platform/stream.h"
#include "volume/kinds.h"
#include "volume/place.h"

constexpr int max_depth = 64;

namespace {

// The mask positions a place is walked for, ascending: position j below
// the number of components means the components from j on are still to
// be fitted below it, and that number itself means its files that fit the
// file part.  every_file: its files that fit "*.*"; whole: every folder
// below it too, each for every file and whole, as for an image the mask
// names.
struct Visit {
	std::vector<size_t> positions;
	bool every_file = false;
	bool whole = false;
};

// A place's key in the walk: its volume's serial and its key there; on
// the file system, its device and node.
struct VisitKey {
	uint64_t volume, device, node;
	auto operator<=>(const VisitKey &) const = default;
};

struct Visited {
	Visit walked;
	int on_way = 0;
};

struct Walk {
	std::vector<std::string> components;  // the folder part's, from the
	                                      // first with a wildcard on
	const char *file_part;
	int pattern_count;
	const char *const *patterns;
	ScanWork *work;
	WalkReport *report;
	// The places walked or being walked, by their volume and key: what
	// each was walked for, and whether it is on the way down.  A folder
	// of the file system or of an archive is let go of once walked: a link
	// may show the same folder at another path, walked there again.  A
	// directory of an image is kept until the image is done, walked once
	// for each position however many entries name it.
	std::map<VisitKey, Visited> visited;
	size_t depth = 0;  // the places on the way down
	// The first clusters of the files searched in each image, of those
	// read there that the mask's file part left out, and the images whose
	// cross-linked files were said.
	std::set<std::pair<uint64_t, uint32_t>> searched, others_read;
	std::set<uint64_t> cross_links_said;
	// The folders and image directories said to lie too deep.
	std::set<std::string> too_deep_said;
	std::set<VisitKey> too_deep_directories;
	int found_any = 0;
	// The pool that the files of the file system's folders are handed
	// to, or none: this thread reads them.
	WalkJobs *jobs = nullptr;
	// The job this walk is, which hands out the images and archives
	// inside its images, or none.
	RunningJob *running = nullptr;
	int threads = 1;
	int read_here = 0;  // files of the file system read by this thread
};

// What a job needs of the walk: the mask, the patterns and how deep it
// stands.  What the walk noted stays behind: a job walks what lies in
// one file, which no other place shares.
Walk
walk_for_job(const Walk &walk)
{
	Walk job;
	job.components = walk.components;
	job.file_part = walk.file_part;
	job.pattern_count = walk.pattern_count;
	job.patterns = walk.patterns;
	job.depth = walk.depth;
	return job;
}

// Whether the file of the place that the walk comes to is handed to the
// pool.  The first few keyboard files are read here: a walk of a few
// files is done sooner than threads are started.  An image or an archive
// costs more than a thread's start, and is always handed out.
constexpr int read_before_handing_out = 8;

bool
hands_out(Walk &walk, const Place &place, bool container = false)
{
	if (walk.jobs == nullptr || place_in_volume(place))
		return false;
	if (!container && walk.read_here < read_before_handing_out) {
		walk.read_here++;
		return false;
	}
	return true;
}

// The job of work(job), on a walk of its own.
template <typename Work>
JobWork
job_of(const Walk &walk, Work work)
{
	return [job = walk_for_job(walk), work](WalkReport &report,
	    ScanWork *counted, RunningJob *running) mutable {
		job.report = &report;
		job.work = counted;
		job.running = running;
		work(job);
		return job.found_any;
	};
}

// Hands work(job), which reads an image or an archive, to the pool, with
// as many as n together.
template <typename Work>
void
hand_out(Walk &walk, size_t n, Work work)
{
	walk_jobs_add(*walk.jobs, n, job_of(walk, work), container_weight);
}

bool
has_wildcard(const std::string &text)
{
	return text.find_first_of("*?") != std::string::npos;
}

size_t
files_position(const Walk &walk)
{
	return walk.components.size();
}

bool
has_position(const Visit &visit, size_t j)
{
	return std::binary_search(visit.positions.begin(),
	    visit.positions.end(), j);
}

// What a place walked for the visit must list: the files that fit "*.*"
// (which an empty file part stands for) or the file part, and its
// folders while components remain.
const char *
files_for(const Walk &walk, const Visit &visit)
{
	if (visit.every_file)
		return "";
	return has_position(visit, files_position(walk)) ? walk.file_part :
	    nullptr;
}

bool
wants_files(const Walk &walk, const Visit &visit)
{
	return files_for(walk, visit) != nullptr;
}

bool
folders_for(const Walk &walk, const Visit &visit)
{
	return visit.whole || (!visit.positions.empty() &&
	    visit.positions.front() < files_position(walk));
}

// The visit of a container searched whole.
Visit
whole_visit()
{
	Visit visit;
	visit.every_file = visit.whole = true;
	return visit;
}

// Adds position j, and behind each "**" the one after it: "**" may stand
// for no folder at all.
void
add_position(const Walk &walk, Visit &visit, size_t j)
{
	visit.positions.push_back(j);
	while (j < files_position(walk) && walk.components[j] == "**")
		visit.positions.push_back(++j);
}

void
tidy(Visit &visit)
{
	std::sort(visit.positions.begin(), visit.positions.end());
	visit.positions.erase(std::unique(visit.positions.begin(),
	    visit.positions.end()), visit.positions.end());
}

// The visit of a folder below a place walked for visit, which named(c)
// says is called c: "**" stays open in it, and a component it fits moves
// on.
template <typename Named>
Visit
child_visit(const Walk &walk, const Visit &visit, Named named)
{
	Visit child;
	for (size_t j : visit.positions) {
		if (j == files_position(walk))
			continue;
		const std::string &c = walk.components[j];
		if (c == "**")
			add_position(walk, child, j);
		else if (has_wildcard(c) ? mask_fits(named.name(), c.c_str()) :
		    named(c.c_str()))
			add_position(walk, child, j + 1);
	}
	tidy(child);
	return child;
}

// Notes that the image directory key is walked for visit.
void
note_walked(Walk &walk, const VisitKey &key, const Visit &visit)
{
	Visit &done = walk.visited[key].walked;
	done.positions.insert(done.positions.end(), visit.positions.begin(),
	    visit.positions.end());
	tidy(done);
	done.every_file |= visit.every_file;
	done.whole |= visit.whole;
}

// Takes out of visit what the image directory key was walked for
// already.  False when nothing is left.
bool
take_unwalked(Walk &walk, const VisitKey &key, Visit &visit)
{
	auto found = walk.visited.find(key);
	if (found == walk.visited.end())
		return true;
	const Visit &done = found->second.walked;
	if (done.whole)
		return false;
	Visit rest;
	for (size_t j : visit.positions)
		if (!has_position(done, j) && !(done.every_file &&
		    j == files_position(walk)))
			rest.positions.push_back(j);
	rest.every_file = visit.every_file && !done.every_file;
	rest.whole = visit.whole;
	visit = rest;
	return !rest.positions.empty() || rest.every_file || rest.whole;
}

// The key of a place, or of an entry among its folders whose identity
// is id; none (all zero) on the file system where the system cannot
// tell.
VisitKey
key_of(const Place &place, const FolderId &id)
{
	if (place_in_volume(place))
		return {place_serial(place), 0, id.node};
	return {0, id.device, id.node};
}

bool
on_the_way(const Walk &walk, const VisitKey &key)
{
	if (key == VisitKey{0, 0, 0})
		return false;
	auto found = walk.visited.find(key);
	return found != walk.visited.end() && found->second.on_way > 0;
}

bool
too_deep(const Walk &walk)
{
	return walk.depth > max_depth;
}

// Whether the walk stops before the folder at path, one level further
// down, for its depth; then the folder, where stands() says one is
// there, is named once.
template <typename Stands>
bool
stopped_too_deep(Walk &walk, const std::string &path, Stands stands)
{
	if (!too_deep(walk))
		return false;
	if (stands() && walk.too_deep_said.insert(path).second)
		say_too_deep(*walk.report, path, max_depth);
	return true;
}

// Names the first cross-linked file of the image the place lies in.
void
say_cross_linked(Walk &walk, const Place &place, const std::string &path)
{
	if (walk.cross_links_said.insert(place_serial(place)).second)
		say(*walk.report, "%s: %s", path,
		    "cross-linked files, searched once");
}

// Whether file i of a place in an image is to be read: not when a file
// already searched in the same image starts at its cluster, nor when it
// shares any other cluster with a file met before it.  The first such
// file of an image is named.
bool
first_at_its_cluster(Walk &walk, Place &place, size_t i,
    const PlaceFile &file, const std::string &path)
{
	if (!place_ids_known(place) || file.cluster == 0)
		return true;
	if (walk.searched.insert({place_serial(place), file.cluster}).second &&
	    place_claim(place, i, false))
		return true;
	say_cross_linked(walk, place, path);
	return false;
}

// Whether the place's files are read beyond those that file_part
// chooses: every keyboard file, for a sink that shows a place whole.
bool
reads_every_file(const Walk &walk, const char *file_part)
{
	return *file_part != '\0' && walk.report->sink.every_file();
}

// The report a keyboard file of kind is read for, the walk's report
// being to: that one where the mask's file part chose the file; else one
// whose entries are marked, with counts of its own, and whose messages
// are for the sink to say or not.
WalkReport
file_report(const WalkReport &to, bool chosen, FileKind kind,
    RunCounts &counts)
{
	if (chosen)
		return to;
	return {to.sink, counts, to.errors_terminal, kind};
}

// Searches file i of the place, a keyboard file of this kind at path, for
// report: the walk's, or one of file_report.
void
search_file(Walk &walk, WalkReport &report, Place &place, size_t i,
    const PlaceFile &file, FileKind kind, const std::string &path)
{
	FileBytes bytes;
	place_file_bytes(place, i, bytes);
	int64_t held = bytes.held;
	bool cut = held >= 0 && held < file.size;
	if (cut)
		say_damaged(report, path, false, held, file.size);
	if (walk.work != nullptr)
		walk.work->files_searched++;
	FileRef ref{path.c_str(), bytes.source.read != nullptr ?
	    &bytes.source : nullptr, held >= 0 ? &bytes.runs : nullptr};
	if (recognise_file(&place, i, ref, file.size, cut ? held : -1,
	    kind, report, walk.pattern_count, walk.patterns,
	    walk.work != nullptr ? &walk.work->file_bytes : nullptr) &&
	    report.left_out == FileKind::None)
		walk.found_any = 1;
	if (!cut && bytes.runs.short_at >= 0)
		say_damaged(report, path, bytes.tracks, bytes.runs.short_at,
		    file.size);
	if (uint64_t missing = place_take_missing(place))
		say_missing(report, path, missing);
	say_problems(report, place);
}

// Searches a keyboard file of a folder of the file system by its path
// alone, as search_file does, for a job: its size is the listing's, or -1.
// A job of one file needs no walk of its own, only the patterns.
int
search_folder_file(ScanWork *work, WalkReport &report, int pattern_count,
    const char *const *patterns, const std::string &path, int64_t size,
    FileKind kind)
{
	if (work != nullptr)
		work->files_searched++;
	FileRef ref{path.c_str()};
	return recognise_file(nullptr, 0, ref, size, -1, kind, report,
	    pattern_count, patterns, work != nullptr ? &work->file_bytes :
	    nullptr) && report.left_out == FileKind::None;
}

// How many jobs of a place of count entries are handed to the pool
// together: so many that handing them out costs little beside their work,
// so few that every thread has its share of the place.
constexpr size_t most_together = 128;
constexpr size_t shares_per_thread = 8;

size_t
together(const Walk &walk, size_t count)
{
	size_t n = count / (shares_per_thread *
	    static_cast<size_t>(walk.threads));
	return std::clamp<size_t>(n, 1, most_together);
}

// A file of the place as the walk finds it, and whether it is read.
struct FoundFile {
	PlaceFile file;
	FileKind kind = FileKind::None;
	bool read = false;
};

// Whether file i, which fits the file part, is searched: a keyboard file,
// or a disk image or archive by its name, or any file that the file part
// names whole; not one cross-linked with a file searched before it.
bool
chosen_file(Walk &walk, Place &place, size_t i, bool named, FoundFile &found)
{
	if (!place_file(place, i, found.file))
		return false;
	found.kind = file_kind_of(found.file.name);
	if (found.kind == FileKind::None && !named &&
	    !image_name(found.file.name) && !archive_name(found.file.name))
		return false;
	return first_at_its_cluster(walk, place, i, found.file,
	    place.path + found.file.name);
}

// Whether file i, which the file part leaves out, is read for the sink: a
// keyboard file that shares no cluster with one read before it, so that
// it costs what the image's size allows.  Passed over without a word: the
// owner did not name it.
bool
other_file(Walk &walk, Place &place, size_t i, FoundFile &found)
{
	if (!place_file(place, i, found.file))
		return false;
	found.kind = file_kind_of(found.file.name);
	if (found.kind == FileKind::None)
		return false;
	if (!place_ids_known(place) || found.file.cluster == 0)
		return true;
	std::pair<uint64_t, uint32_t> at{place_serial(place),
	    found.file.cluster};
	return !walk.searched.count(at) && walk.others_read.insert(at).second &&
	    place_claim(place, i, false);
}

// Searches keyboard file i of the place here or hands it to the pool,
// with as many as n together: one the file part chose, or one it left
// out.
void
search_or_hand_out(Walk &walk, Place &place, size_t i, const FoundFile &f,
    bool chosen, size_t n)
{
	std::string path = place.path + f.file.name;
	if (hands_out(walk, place)) {
		walk_jobs_add(*walk.jobs, n, [path, size = f.file.size,
		    kind = f.kind, chosen, count = walk.pattern_count,
		    patterns = walk.patterns](WalkReport &job_report,
		    ScanWork *counted, RunningJob *) {
			RunCounts counts;
			WalkReport report = file_report(job_report, chosen,
			    kind, counts);
			return search_folder_file(counted, report, count,
			    patterns, path, size, kind);
		}, 1);
		return;
	}
	RunCounts counts;
	WalkReport report = file_report(*walk.report, chosen, f.kind, counts);
	search_file(walk, report, place, i, f.file, f.kind, path);
}

void walk_place(Walk &walk, Place &place, const Visit &visit);

// A file of a place that is searched as a disk image or archive: its name
// and size, and which of the place's files it is.
struct ImageFile {
	std::string name;
	int64_t size;
	size_t i;
};

// Searches the place's keyboard files that fit file_part, and the others
// too where the sink asks for every file; the names of the files that
// fit and are disk images or archives by their names, or that file_part
// names whole, go to images, with their sizes.  Whether the chosen files
// are read is settled first, so that none is kept from it by one left
// out; the files are then read in the place's order.
void
search_files(Walk &walk, Place &place, const char *file_part,
    std::vector<ImageFile> &images)
{
	bool named = *file_part != '\0' && !has_wildcard(file_part);
	std::vector<size_t> chosen = mask_files(place, file_part);
	std::vector<size_t> every = reads_every_file(walk, file_part) ?
	    mask_files(place, "") : chosen;
	bool others = every.size() != chosen.size();
	std::vector<bool> is_chosen(every.size(), !others);
	std::vector<FoundFile> found(every.size());
	for (size_t k = 0, c = 0; others && k < every.size(); k++)
		if (c < chosen.size() && chosen[c] == every[k]) {
			c++;
			is_chosen[k] = true;
			found[k].read = chosen_file(walk, place, every[k], named,
			    found[k]);
		}
	size_t n = together(walk, every.size());
	for (size_t k = 0; k < every.size(); k++) {
		size_t i = every[k];
		FoundFile &f = found[k];
		if (!is_chosen[k]) {
			if (other_file(walk, place, i, f))
				search_or_hand_out(walk, place, i, f, false, n);
			continue;
		}
		if (!others)
			f.read = chosen_file(walk, place, i, named, f);
		if (!f.read)
			continue;
		if (f.kind == FileKind::None)
			images.push_back({f.file.name, f.file.size, i});
		else
			search_or_hand_out(walk, place, i, f, true, n);
	}
	walk.report->sink.place_done(place.path, folder_text(place.path));
}

// Forgets what was noted of an image once its walk is done: it is never
// met again under the same serial, and a stick of images then costs no
// more memory than one image.
void
forget_image(Walk &walk, uint64_t serial)
{
	walk.visited.erase(walk.visited.lower_bound({serial, 0, 0}),
	    walk.visited.lower_bound({serial + 1, 0, 0}));
	for (auto *clusters : {&walk.searched, &walk.others_read})
		clusters->erase(clusters->lower_bound({serial, 0}),
		    clusters->lower_bound({serial + 1, 0}));
}

// Counts what was read as directory of the image the place lies in.
void
count_image(Walk &walk, const Place &place)
{
	if (walk.work != nullptr)
		walk.work->directory_bytes += place_directory_bytes(place);
}

// Counts what the archive the place lies in decompressed since the last
// count.
void
count_archive(Walk &walk, Place &place)
{
	if (walk.work == nullptr)
		return;
	uint64_t decompressed, again;
	place_take_work(place, decompressed, again);
	walk.work->archive_bytes += decompressed;
	walk.work->archive_again += again;
}

// Walks a place just opened for visit, counting it.  A directory of an
// image at cluster 0 is the image's root, just opened: no entry inside
// the image leads there, as the root is on the way down.
void
walk_opened(Walk &walk, Place &place, const Visit &visit)
{
	if (walk.work != nullptr)
		walk.work->folders_read++;
	if (!on_the_way(walk, key_of(place, place.id)))
		walk_place(walk, place, visit);
	if (place_at_top(place)) {
		count_image(walk, place);
		forget_image(walk, place_serial(place));
	}
	count_archive(walk, place);
	place_close(place);
}

// Readies the keyboard files of a place just opened for visit to be
// read, as its kind reads them best.
void
ready(Walk &walk, Place &place, const Visit &visit)
{
	const char *file_part = files_for(walk, visit);
	if (file_part == nullptr)
		return;
	if (reads_every_file(walk, file_part))
		file_part = "";
	std::vector<size_t> files;
	for (size_t i : mask_files(place, file_part))
		if (file_kind_of(place_file_name(place, i)) != FileKind::None)
			files.push_back(i);
	place_read_ahead(place, files);
}

// What becomes of entering a place: walked, said, or passed over.
void
entered(Walk &walk, Entered how, Place &child, const Visit &visit,
    const std::string &path, const PlaceTrouble &trouble,
    Place *parent = nullptr)
{
	if (how == Entered::Yes)
		ready(walk, child, visit);
	// What the parent archive met in trying, said before what came of it;
	// a member archive it could not read is said there already.
	bool parent_said = parent != nullptr && say_problems(*walk.report, *parent);
	switch (how) {
	case Entered::Yes:
		say_problems(*walk.report, child);
		if (child.note != nullptr)
			say(*walk.report, "%s: %s", folder_text(path), child.note);
		walk_opened(walk, child, visit);
		break;
	case Entered::TooDeep:
		if (walk.too_deep_said.insert(path).second)
			say(*walk.report, "%s: deeper than %s images, not entered",
			    folder_text(path),
			    std::to_string(image_depth_limit).c_str());
		break;
	case Entered::Unreadable:
		cannot_open(*walk.report, path, trouble.error);
		break;
	case Entered::BadImage:
		if (!(parent_said && trouble.archive && !trouble.too_deep))
			bad_image(*walk.report, folder_text(path), trouble);
		break;
	case Entered::No:
		break;
	}
}

// Opens the file of the file system at file_path as a disk image or an
// archive, as the folder's kind opens its files, and walks it for the
// visit: for a job, by the path alone.
void
walk_folder_image(Walk &walk, const std::string &file_path,
    const std::string &path, const Visit &visit, int64_t size, bool named)
{
	Place image;
	PlaceTrouble trouble;
	Entered how = place_open_image(image, file_path, path,
	    wants_files(walk, visit), folders_for(walk, visit), trouble, size,
	    named);
	entered(walk, how, image, visit, path, trouble);
}

// The most bytes of an image or archive inside an image that a job
// copies to hand it out: a floppy's, and some.
constexpr size_t copy_most = 2 * 1024 * 1024;

// Hands the image or archive that file i of the place (of its folders,
// with folder) holds to the pool, when the walk is a job's and the file
// can be copied: opened from the copy, it is walked for the visit on
// another thread as entered() would walk it here.  False: it is for this
// thread to open.
bool
hand_out_copy(Walk &walk, Place &place, size_t i, bool folder,
    const std::string &path, const Visit &visit, bool named)
{
	if (walk.running == nullptr)
		return false;
	size_t room = walk_jobs_room(*walk.running);
	auto copy = std::make_shared<FileCopy>();
	if (room == 0 || !place_copy_file(place, i, folder,
	    std::min(room, copy_most), *copy))
		return false;
	size_t bytes = copy->bytes.size();
	walk_jobs_add_inner(*walk.running, bytes, job_of(walk, [
	    copy = std::move(copy), path, visit, named](Walk &job) {
		Place image;
		PlaceTrouble trouble;
		Entered how = place_open_copy(copy, image, path,
		    wants_files(job, visit), folders_for(job, visit), trouble,
		    named);
		entered(job, how, image, visit, path, trouble);
	}));
	return true;
}

// Searches an image or archive that the place's file part names or
// fits, whole, and for whatever else of the mask its name fits as a
// folder.  A file that the file part names whole is read as an image
// whatever its name.
void
search_image(Walk &walk, Place &place, const ImageFile &f,
    const Visit &visit, size_t n)
{
	const std::string &name = f.name;
	int64_t size = f.size;
	struct Named {
		const std::string &n;
		const char *name() const { return n.c_str(); }
		bool operator()(const char *c) const { return n == c; }
	};
	Visit child = child_visit(walk, visit, Named{name});
	child.every_file = child.whole = true;
	if (place_ids_known(place)) {
		// Whatever else names it is walked only for what is left.
		VisitKey key = key_of(place, place_image_file_id(place, name));
		if (!take_unwalked(walk, key, child))
			return;
		note_walked(walk, key, child);
	}
	std::string path = place.path + name + path_separator;
	if (stopped_too_deep(walk, path, [] { return true; }))
		return;
	Place image;
	PlaceTrouble trouble;
	const char *file_part = files_for(walk, visit);
	bool named = file_part != nullptr && *file_part != '\0' &&
	    !has_wildcard(file_part);
	if (hands_out(walk, place, true)) {
		hand_out(walk, n, [file = place.path + name, path, child, size,
		    named](Walk &job) {
			walk_folder_image(job, file, path, child, size, named);
		});
		return;
	}
	if (hand_out_copy(walk, place, f.i, false, path, child, named))
		return;
	Entered how = place_open_file_image(place, name, image, path,
	    wants_files(walk, child), folders_for(walk, child), trouble, size,
	    named);
	entered(walk, how, image, child, path, trouble, &place);
}

// The most shares the images, archives and folders of a place in an
// archive are handed out in, when another thread can open the archive
// again by itself; each share opens it again, listing all its members,
// and all of them together list no more than shares_listed.
constexpr size_t archive_shares = 16;
constexpr size_t shares_listed = 256 * 1024;

// How many shares the items of a place in an archive of members members
// are handed out in; 1: they are not.
size_t
shares(size_t items, size_t members)
{
	size_t n = std::min({items, archive_shares,
	    shares_listed / std::max<size_t>(members, 1)});
	return std::max<size_t>(n, 1);
}

// Does each(walk, place, item) for the items, in order, the place being
// walked for the visit.  Where the walk is a job's and the place lies in
// an archive that another thread can open again, the items are handed
// out in shares, each done in the archive opened again there: the
// members of one archive are decompressed on several threads.
template <typename Item, typename Each>
void
share_out(Walk &walk, Place &place, const Visit &visit,
    const std::vector<Item> &items, Each each)
{
	PlaceAgain again;
	size_t n = (walk.running != nullptr || walk.jobs != nullptr) &&
	    items.size() > 1 && place_again(place, again) ?
	    shares(items.size(), again.members) : 1;
	bool shared = n > 1;
	size_t share = (items.size() + n - 1) / n;
	for (size_t k = 0; k < items.size(); k += share) {
		auto from = items.begin() + static_cast<std::ptrdiff_t>(k);
		auto to = items.begin() + static_cast<std::ptrdiff_t>(
		    std::min(k + share, items.size()));
		if (!shared || (walk.running != nullptr &&
		    walk_jobs_room(*walk.running) == 0)) {
			for (auto i = from; i != to; i++)
				each(walk, place, *i);
			continue;
		}
		auto work = [again, part = std::vector<Item>(from, to), visit,
		    each](Walk &job) {
			Place opened;
			PlaceTrouble trouble;
			if (!place_open_again(again, opened, wants_files(job,
			    visit), folders_for(job, visit), trouble)) {
				bad_image(*job.report, folder_text(again.path),
				    trouble);
				return;
			}
			for (const Item &item : part)
				each(job, opened, item);
			count_archive(job, opened);
			place_close(opened);
		};
		// The walking thread hands its shares to the pool as jobs of
		// the walk's.
		if (walk.running != nullptr)
			walk_jobs_add_inner(*walk.running, 0, job_of(walk, work));
		else
			hand_out(walk, 1, work);
	}
}

// Searches the images and archives of the place that search_files found,
// for the visit.
void
search_images(Walk &walk, Place &place, const Visit &visit,
    const std::vector<ImageFile> &images)
{
	size_t n = together(walk, images.size());
	share_out(walk, place, visit, images, [visit, n](Walk &w, Place &p,
	    const ImageFile &image) {
		search_image(w, p, image, visit, n);
	});
}

// Goes into entry i of the place's folders for the visit.
void
enter(Walk &walk, Place &place, size_t i, Visit visit, size_t n)
{
	std::string path = place.path + place_folder_name(place, i) +
	    path_separator;
	if (place_ids_known(place)) {
		// Known before it is read; named once if it lies too deep,
		// however many entries name it.
		VisitKey key = key_of(place, place_folder_id(place, i));
		if (on_the_way(walk, key) || !take_unwalked(walk, key, visit))
			return;
		if (too_deep(walk)) {
			if (walk.too_deep_directories.insert(key).second)
				say_too_deep(*walk.report, path, max_depth);
			return;
		}
		// An image inside this one is entered once, whatever names it,
		// and not when it shares a cluster with a file met before it.
		note_walked(walk, key, visit);
		if (!place_claim(place, i, true)) {
			say_cross_linked(walk, place, path.substr(0,
			    path.size() - 1));
			return;
		}
	} else if (stopped_too_deep(walk, path, [&] {
		return place_folder_enterable(place, i);
	})) {
		return;
	}
	int64_t size;
	if (walk.jobs != nullptr && place_folder_file(place, i, size) &&
	    hands_out(walk, place, true)) {
		hand_out(walk, n, [file = place.path +
		    place_folder_name(place, i), path, visit, size](Walk &job) {
			walk_folder_image(job, file, path, visit, size, false);
		});
		return;
	}
	if (hand_out_copy(walk, place, i, true, path, visit, false))
		return;
	Place child;
	PlaceTrouble trouble;
	Entered how = place_enter(place, i, child, path,
	    wants_files(walk, visit), folders_for(walk, visit), trouble);
	entered(walk, how, child, visit, path, trouble, &place);
}

// Goes into the folders of the place that the visit's components fit, in
// byte order, passing over the images searched already.  On the file
// system a plain component that no listed folder is called is looked up
// as it stands: a hidden folder, or one that differs in case where the
// system ignores it.
void
walk_folders(Walk &walk, Place &place, const Visit &visit,
    const std::vector<ImageFile> &images)
{
	std::set<std::string> listed_plain;
	size_t count = place_folder_count(place);
	size_t n = together(walk, count);
	std::vector<std::pair<size_t, Visit>> entries;  // to enter, in order
	for (size_t i = 0; i < count; i++) {
		struct Named {
			const Place &place;
			size_t i;
			std::set<std::string> &found;
			const char *name() const
			{
				return place_folder_name(place, i);
			}
			bool
			operator()(const char *c) const
			{
				bool named = place_folder_named(place, i, c);
				if (named)
					found.insert(c);
				return named;
			}
		};
		Visit child = child_visit(walk, visit,
		    Named{place, i, listed_plain});
		// Below a place searched whole, every folder is.
		child.every_file = child.whole = visit.whole;
		if (child.positions.empty() && !child.whole)
			continue;
		const char *name = place_folder_name(place, i);
		auto searched = std::lower_bound(images.begin(), images.end(),
		    name, [](const auto &image, const char *n) {
			    return image.name < n;
		    });
		if (searched != images.end() && searched->name == name)
			continue;
		entries.push_back({i, child});
	}
	share_out(walk, place, visit, entries, [n](Walk &w, Place &p,
	    const std::pair<size_t, Visit> &entry) {
		enter(w, p, entry.first, entry.second, n);
	});
	if (place_in_volume(place))
		return;
	std::map<std::string, Visit> lookups;
	for (size_t j : visit.positions) {
		if (j == files_position(walk))
			continue;
		const std::string &c = walk.components[j];
		if (c != "**" && !has_wildcard(c) && !listed_plain.count(c))
			add_position(walk, lookups[c], j + 1);
	}
	for (auto &lookup : lookups) {
		// Named, not bound: clang does not let a lambda take a binding.
		const std::string &name = lookup.first;
		Visit &child = lookup.second;
		tidy(child);
		std::string path = place.path + name + path_separator;
		// Clang 14 cannot capture a structured binding.
		const std::string &looked_up = name;
		if (stopped_too_deep(walk, path, [&] {
			return path_type(place.path + looked_up) !=
			    FolderEntryType::None;
		}))
			continue;
		Place found;
		PlaceTrouble trouble;
		Entered how = place_enter_name(place, name, found, nullptr,
		    wants_files(walk, child), folders_for(walk, child), trouble);
		if (how == Entered::Unreadable && (trouble.error == ENOENT ||
		    trouble.error == ENOTDIR))
			continue;
		entered(walk, how, found, child, path, trouble, &place);
	}
}

// Walks the place for the visit: its files, the images its file part
// names, its folders.
void
walk_place(Walk &walk, Place &place, const Visit &visit)
{
	VisitKey key = key_of(place, place.id);
	bool keyed = key != VisitKey{0, 0, 0};
	if (place_ids_known(place))
		note_walked(walk, key, visit);
	if (keyed)
		walk.visited[key].on_way++;
	walk.depth++;
	std::vector<ImageFile> images;
	if (const char *file_part = files_for(walk, visit))
		search_files(walk, place, file_part, images);
	search_images(walk, place, visit, images);
	if (folders_for(walk, visit))
		walk_folders(walk, place, visit, images);
	walk.depth--;
	if (keyed) {
		auto at = walk.visited.find(key);
		if (--at->second.on_way == 0 && !place_ids_known(place))
			walk.visited.erase(at);
	}
}

// Why the place where the walk begins could not be opened: the text to
// name, and whether it is a disk image that cannot be read.
struct BaseTrouble {
	std::string text;
	PlaceTrouble trouble;
	bool image = false;
};

// Opens the place where the walk begins: the folder base, or a folder
// inside a disk image that one of its components names.
bool
open_base(Walk &walk, const std::string &base, const char *files,
    bool folders, Place &place, BaseTrouble &failed)
{
	failed.text = base;
	if (place_open(place, base, files != nullptr, folders, failed.trouble))
		return true;
	// When some component is a file, the first that is must be an image,
	// and the components behind it are looked up inside it.
	size_t end = 0;
	for (;;) {
		while (end < base.size() && is_path_separator(base[end]))
			end++;
		size_t start = end;
		while (end < base.size() && !is_path_separator(base[end]))
			end++;
		if (start == end)
			return false;
		FolderEntryType type = path_type(base.substr(0, end));
		if (type == FolderEntryType::None)
			return false;
		if (type == FolderEntryType::File)
			break;
	}
	std::string image_path = base.substr(0, end);
	std::string text = base.substr(0, end + 1 <= base.size() ? end + 1 : end);
	bool last = end + 1 >= base.size();
	// Named whole, it is read as an image whatever its name.
	switch (place_open_image(place, image_path, last ? base : text,
	    last && files != nullptr, last ? folders : true, failed.trouble, -1,
	    path_is_device(image_path) ||
	    file_kind_of(image_path.c_str()) == FileKind::None)) {
	case Entered::Yes:
		if (place.note != nullptr)
			say(*walk.report, "%s: %s", image_path, place.note);
		break;
	case Entered::BadImage:
		failed.text = image_path;
		failed.image = true;
		return false;
	default:
		failed.text = last ? base : text;
		failed.trouble.error = ENOTDIR;
		return false;
	}
	// The rest of the base, one name at a time.
	while (end < base.size()) {
		while (end < base.size() && is_path_separator(base[end]))
			end++;
		size_t start = end;
		while (end < base.size() && !is_path_separator(base[end]))
			end++;
		if (start == end)
			break;
		bool final = end + 1 >= base.size();
		std::string path = final ? base : base.substr(0, end + 1);
		Place child;
		Entered how = place_enter_name(place, base.substr(start,
		    end - start), child, &path, final && files != nullptr,
		    final ? folders : true, failed.trouble);
		if (how != Entered::Yes) {
			// A bank or partition without a volume it can read.
			failed.image = how == Entered::BadImage;
			failed.text = failed.image ? folder_text(path) : path;
			say_problems(*walk.report, place);
			place_close(place);
			return false;
		}
		place_close(place);
		place = std::move(child);
	}
	return true;
}

// The folder part's components from the first with a wildcard on, "**"
// that follow each other taken as one, and where the base before them
// ends.
size_t
split_mask(Walk &walk, const std::string &text, size_t prefix)
{
	size_t base = prefix;
	for (size_t at = 0; at < prefix;) {
		size_t end = at;
		while (end < prefix && !is_path_separator(text[end]))
			end++;
		std::string component = text.substr(at, end - at);
		if (!walk.components.empty() || has_wildcard(component)) {
			if (walk.components.empty())
				base = at;
			if (!component.empty() && !(component == "**" &&
			    !walk.components.empty() &&
			    walk.components.back() == "**"))
				walk.components.push_back(component);
		}
		at = end + 1;
	}
	return base;
}

// A mask without wildcards names one thing: a folder means every file in
// it, and so does a folder inside an image or archive; an image, an
// archive, a bank or a partition is searched whole (found by the file
// part, as an image it names); a name that is nowhere is trouble.
void
walk_plain(Walk &walk, const std::string &mask, Place &place)
{
	Visit files;
	add_position(walk, files, 0);
	if (place_in_volume(place)) {
		Place folder;
		PlaceTrouble trouble;
		std::string path = mask + path_separator;
		if (place_enter_name(place, walk.file_part, folder, &path, true,
		    true, trouble) == Entered::Yes) {
			// A folder's own files; a part or an image, whole.
			Visit every;
			every.every_file = true;
			every.whole = place_at_top(folder);
			ready(walk, folder, every);
			walk_opened(walk, folder, every);
			return;
		}
	}
	walk_place(walk, place, files);
	int error;
	if (mask_files(place, walk.file_part).empty() &&
	    (error = place_lookup_error(place, walk.file_part)) != 0)
		say(*walk.report, "cannot open %s: %s", mask, std::strerror(error));
}

}  // namespace

int
scan_files(const char *mask, int pattern_count, const char *const *patterns,
    WalkReport &report, ScanWork *work, int jobs)
{
	std::string text = mask;
	// A mask that ends in "**" means every file below: "**" and "*.*".
	size_t last = text.size();
	while (last > 0 && !is_path_separator(text[last - 1]))
		last--;
	if (text.compare(last, std::string::npos, "**") == 0)
		text += path_separator;
	bool plain = !text.empty() && !has_wildcard(text) &&
	    !is_path_separator(text.back());
	if (plain && path_type(text) == FolderEntryType::Folder) {
		text += path_separator;
		plain = false;
	}
	size_t prefix = dir_prefix_length(text.c_str());
	Walk walk;
	walk.file_part = text.c_str() + prefix;
	walk.pattern_count = pattern_count;
	walk.patterns = patterns;
	walk.work = work;
	walk.report = &report;
	size_t base = split_mask(walk, text, prefix);
	if (plain && path_is_device(text)) {
		// A stick itself: searched whole, as an image the mask names.
		Visit every = whole_visit();
		Place stick;
		PlaceTrouble trouble;
		std::string path = text + path_separator;
		entered(walk, place_open_image(stick, text, path, true, true,
		    trouble, -1, true), stick, every, path, trouble);
		return walk.found_any;
	}
	Visit first;
	add_position(walk, first, 0);
	Place place;
	BaseTrouble failed;
	if (!open_base(walk, text.substr(0, base),
	    files_for(walk, first), plain || folders_for(walk, first), place,
	    failed)) {
		if (failed.image)
			bad_image(*walk.report, failed.text, failed.trouble);
		else if (plain && failed.trouble.error == ENOENT)
			say(*walk.report, "cannot open %s: %s", text,
			    std::strerror(ENOENT));
		else
			cannot_open(*walk.report, failed.text, failed.trouble.error);
		return walk.found_any;
	}
	if (walk.work != nullptr)
		walk.work->folders_read++;
	ready(walk, place, first);
	say_problems(*walk.report, place);
	// Inside an image, one thread walks it all; inside an archive that
	// the pool's threads can open again, they share its members.
	WalkJobsHeld pool;
	PlaceAgain again;
	if (jobs > 1 && (!place_in_volume(place) || place_again(place,
	    again))) {
		pool = walk_jobs_start(jobs, report, work);
		walk.jobs = pool.get();
		walk.threads = jobs;
		walk.report = &walk_jobs_report(*pool);
	}
	if (plain)
		walk_plain(walk, text, place);
	else
		walk_place(walk, place, first);
	if (pool != nullptr)
		walk.found_any |= walk_jobs_finish(*pool);
	count_image(walk, place);
	count_archive(walk, place);
	place_close(place);
	return walk.found_any;
}
