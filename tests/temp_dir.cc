/*
 * Temporary test directories, on every platform.
 */
#include "tests/temp_dir.h"

#include <filesystem>
#include <random>
#include <stdexcept>

TempDir::TempDir()
{
	std::filesystem::path base = std::filesystem::temp_directory_path();
	std::random_device random;
	for (int attempt = 0; attempt < 100; attempt++) {
		std::filesystem::path dir = base / ("nomsek-test." +
		    std::to_string(random()) + std::to_string(random()));
		std::error_code error;
		// This is false when the name already exists, so a directory in use is not adopted; that
		// or another failure draws new random numbers, up to 100 times.
		if (std::filesystem::create_directory(dir, error)) {
			path = dir.string();
			return;
		}
	}
	throw std::runtime_error("cannot make a temporary directory");
}

TempDir::~TempDir()
{
	// Taking an error code keeps a failed removal from throwing out of the destructor.
	std::error_code ignored;
	std::filesystem::remove_all(path, ignored);
}

std::string
TempDir::at(const std::string &name) const
{
	return path + "/" + name;
}

void
TempDir::write(const std::string &name, const Bytes &bytes) const
{
	write_file(at(name), bytes);
}

void
TempDir::write_text(const std::string &name, const std::string &text) const
{
	// The file gets just the text's bytes, with no terminating zero.
	write(name, Bytes(text.begin(), text.end()));
}
