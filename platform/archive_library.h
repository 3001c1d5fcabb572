/*
 * libarchive, loaded when the first archive is met: most runs search
 * keyboard files and disk images alone, and would otherwise wait at
 * their start for libarchive and the many libraries it brings.
 */
#pragma once

#include <string>

// Whether libarchive can be used; false, with why, when it cannot be
// loaded.  Call it before any other libarchive function.
bool archive_library_ready(std::string &why);
