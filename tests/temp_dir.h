/*
 * A directory of its own for one test, removed with everything in it.
 */
#pragma once

#include <string>

#include "tests/fixture.h"

struct TempDir {
	std::string path;
	TempDir();
	~TempDir();
	TempDir(const TempDir &) = delete;
	TempDir &operator=(const TempDir &) = delete;

	std::string at(const std::string &name) const;
	void write(const std::string &name, const Bytes &bytes) const;
	void write_text(const std::string &name, const std::string &text) const;
};
