/*
 * The bundled example folder: one small keyboard file of each kind.
 */
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tests/fixture.h"
#include "tests/fixture_image.h"

// The example files by name, in byte order of the names.
std::vector<std::pair<std::string, Bytes>> example_files();

void write_examples(const std::string &dir);

// The example files as the entries of a disk image's root.
std::vector<ImageEntry> examples_as_entries();
