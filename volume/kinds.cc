/*
 * The kinds of container: the probe order of disk images and the names
 * each kind answers to.
 */
#include "volume/kinds.h"

#include <algorithm>
#include <cstring>

#include "common/ascii.h"
#include "common/file_kinds.h"

extern const Kind hfe_kind;
extern const Kind gpt_kind;
extern const Kind banked_kind;
extern const Kind mbr_kind;

namespace {

// The kinds of disk image, in the order they are tried.  A GPT's
// protective MBR would pass for a FAT boot sector, and some FAT boot
// sectors for an MBR: a GPT goes before FAT, an MBR after it.  Decoded
// tracks are tried again for the others.
const struct {
	const Kind *kind;
	bool decodes;
} image_kinds[] = {
	{&hfe_kind, true},
	{&gpt_kind, false},
	{&banked_kind, false},
	{&fat_kind, false},
	{&mbr_kind, false},
};

// How much of the head the bids look at.
constexpr size_t bid_length = 4096;
// What the FAT kind says of bytes that hold no FAT volume.
const char *const fat_none = "no FAT12 or FAT16 volume";

const char *const program_names[] = {".EXE", nullptr};

bool
ends_with(const char *name, const char *suffix)
{
	size_t n = std::strlen(name), m = std::strlen(suffix);
	if (n < m)
		return false;
	for (size_t i = 0; i < m; i++)
		if (ascii_upper(static_cast<unsigned char>(name[n - m + i])) !=
		    static_cast<unsigned char>(suffix[i]))
			return false;
	return true;
}

bool
ends_with_any(const char *name, const char *const *suffixes)
{
	for (; *suffixes != nullptr; suffixes++)
		if (ends_with(name, *suffixes))
			return true;
	return false;
}

}  // namespace

const char *const image_names[] = {".IMG", ".IMA", ".HFE", nullptr};
const char *const archive_names[] = {".ZIP", ".7Z", ".TAR", ".TGZ",
    ".TAR.GZ", ".TAR.BZ2", ".TAR.XZ", ".CAB", ".LZH", ".LHA", ".RAR", ".ISO", ".CPIO", nullptr};

std::shared_ptr<Volume>
image_open(const Source &bytes, const std::shared_ptr<Volume> &outer,
    const char **why, const char **note)
{
	unsigned char head[image_head_length];
	Source at = bytes;
	size_t n = source_read(at, 0, head, sizeof head);
	std::shared_ptr<Volume> decoded;  // the volume whose bytes at are
	for (const auto &tried : image_kinds) {
		if (!tried.kind->bid(head, std::min(n, bid_length), at.size))
			continue;
		std::shared_ptr<Volume> volume = tried.kind->open_bytes(at,
		    SourceHead{head, n}, why, note);
		if (volume == nullptr) {
			// Tracks that hold no floppy hold nothing else either.
			if (tried.decodes)
				return nullptr;
			continue;
		}
		volume->outer = decoded != nullptr ? decoded : outer;
		if (tried.decodes) {
			decoded = volume;
			at = volume->bytes;
			n = source_read(at, 0, head, sizeof head);
			continue;
		}
		// Over decoded tracks, files are read where the tracks say.
		if (decoded != nullptr) {
			volume->runs_from = decoded->runs_from;
			volume->tracks = true;
		}
		return volume;
	}
	// No kind's volume, where no kind said more: none of them is there.
	if (*why == nullptr || std::strcmp(*why, fat_none) == 0)
		*why = "no FAT volume, banks, partition table or HFE tracks";
	return nullptr;
}

bool
image_name(const char *name)
{
	return ends_with_any(name, image_names);
}

bool
archive_name(const char *name)
{
	return ends_with_any(name, archive_names);
}

bool
archive_place_name(const char *name)
{
	return archive_name(name) || ends_with_any(name, program_names);
}

bool
opens_as_image(const char *name, bool named)
{
	return image_name(name) || (named && !archive_place_name(name));
}

bool
kept_name(const char *name)
{
	return file_kind_of(name) != FileKind::None || image_name(name) ||
	    archive_name(name);
}
