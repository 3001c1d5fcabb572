/*
 * The bundled example folder: one small keyboard file of each kind.
 */
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tests/fixture.h"

// The example files by name, in byte order of the names.
std::vector<std::pair<std::string, Bytes>> example_files();

void write_examples(const std::string &dir);
