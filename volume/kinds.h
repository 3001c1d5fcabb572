/*
 * The kinds of container, in one table: the order in which the kinds of
 * disk image are tried on a volume's first bytes (HFE tracks, decoded and
 * tried again as a floppy's bytes; a GPT; a banked stick; a FAT volume;
 * an MBR), and every name list: the names of disk images, of archives,
 * and of what an archive keeps at hand for a search.  A new kind is a
 * file of its own (volume/kind.h) and a line here.
 */
#pragma once

#include <memory>

#include "common/source.h"
#include "volume/kind.h"

extern const Kind folder_kind;
extern const Kind archive_kind;
extern const Kind fat_kind;

// The names of disk images and of archives, for the kinds' records.
extern const char *const image_names[];
extern const char *const archive_names[];

// Opens a disk image over bytes, trying the kinds in their order; null,
// with the reason in why, when it holds nothing that is read.  note,
// where a table was damaged, says so.  The volume opened keeps outer.
std::shared_ptr<Volume> image_open(const Source &bytes,
    const std::shared_ptr<Volume> &outer, const char **why,
    const char **note);

// Whether a name ends in .IMG, .IMA or .HFE, in any case.
bool image_name(const char *name);

// Whether name is one that archives answer to: .ZIP, .7Z, .TAR, .TGZ,
// .TAR.GZ, .TAR.BZ2, .TAR.XZ, .CAB, .LZH, .LHA, ignoring case.
bool archive_name(const char *name);

// Whether a name is one an archive place is opened for: an archive's,
// or a self-extractor's (.EXE), which only a folder component meets.
bool archive_place_name(const char *name);

// Whether a file called name is opened as a disk image: by its name, or,
// where the mask names it whole (named), by any name but an archive's.
bool opens_as_image(const char *name, bool named);

// Whether an archive keeps a member of this name at hand as it is read in
// one pass: a keyboard file, a disk image or an archive, which a search
// reads.
bool kept_name(const char *name);
