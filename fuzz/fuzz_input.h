/*
 * What the fuzzers that hand their input to nomsek as a file share: a
 * folder of their own, and the input written into it.
 */
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

// Makes the folder, in memory where the system has it, and sends
// standard output, the listing, to /dev/null.  The folder's path.
inline std::string
fuzz_folder()
{
	const char *base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
	std::string pattern = std::string(base) + "/nomsek-fuzz.XXXXXX";
	if (mkdtemp(pattern.data()) == nullptr ||
	    std::freopen("/dev/null", "w", stdout) == nullptr)
		std::abort();
	return pattern;
}

inline void
write_input(const std::string &path, const uint8_t *data, size_t size)
{
	FILE *f = std::fopen(path.c_str(), "wb");
	if (f == nullptr || (size > 0 && std::fwrite(data, 1, size, f) !=
	    size) || std::fclose(f) != 0)
		std::abort();
}
