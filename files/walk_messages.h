/*
 * The walk's messages on standard error, after what the output wrote so
 * far; each makes the run end with status 2.  The names in them come
 * from folders, images and archives: at a terminal their control
 * characters show as '?', as in the listing, instead of acting.
 */
#pragma once

#include <cstdint>
#include <string>

#include "files/walk_report.h"
#include "volume/place.h"

// A folder as the messages name it: its path without the separator that
// ends it; the current folder is ".".
std::string folder_text(const std::string &path);

// Says format, with what and reason for its two %s, as one line; of a
// file the mask's file part left out, to the sink to say or not.
void say(WalkReport &report, const char *format, const std::string &what,
    const char *reason);

void cannot_open(WalkReport &report, const std::string &path, int error);

// Says that the keyboard file at path could not be opened or read.
void cannot_open_file(WalkReport &report, const std::string &path,
    int error);

// Says why the image or archive at path could not be entered.
void bad_image(WalkReport &report, const std::string &path,
    const PlaceTrouble &trouble);

// Says that reads for what lies at path met sectors of HFE tracks that
// cannot be read, missing of them.
void say_missing(WalkReport &report, const std::string &path,
    uint64_t missing);

// Says what the archive the place lies in met since it was last asked,
// and the sectors of HFE tracks that its reads could not read; true when
// there was anything.
bool say_problems(WalkReport &report, Place &place);

// Says that the folder at path lies deeper than limit folders.
void say_too_deep(WalkReport &report, const std::string &path, int limit);

// Says that the file at path reads only as far as held of its size
// bytes: its clusters end there, or a sector of its tracks is missing.
void say_damaged(WalkReport &report, const std::string &path, bool tracks,
    int64_t held, int64_t size);
