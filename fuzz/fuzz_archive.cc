/*
 * Fuzzes the archive reader: the input is opened as an archive from
 * memory and as a file, every folder is listed and every file read, the
 * keyboard files by their first bytes first and then whole, as a search
 * reads them; members that are archives are entered, three levels deep.
 * Then the scan walks it, every folder of it and the folder it lies in,
 * with the detail of every hit read from the archive.
 */
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "fuzz/fuzz_scan.h"
#include "files/scan.h"
#include "fuzz/fuzz_input.h"
#include "platform/file.h"
#include "volume/archive.h"
#include "volume/kinds.h"

static std::string directory;

extern "C" int
LLVMFuzzerInitialize(int *, char ***)
{
	directory = fuzz_folder();
	return 0;
}

static void read_all(Archive &archive, int depth);

static void
read_folder(Archive &archive, uint32_t key, int depth)
{
	static unsigned char buffer[4096];
	const ArchiveFolder &folder = archive_folder(archive, key);
	for (const ArchiveEntry &e : folder.files)
		archive_member_read(archive, e.key, 0, buffer, 100);
	for (const ArchiveEntry &e : folder.files) {
		for (uint64_t at = 0; archive_member_read(archive, e.key, at,
		    buffer, sizeof buffer) == sizeof buffer; at += sizeof buffer)
			;
		if (depth < 3 && archive_name(e.name.c_str())) {
			std::string reason;
			ArchiveHandle inner = archive_open_member(archive, e.key,
			    reason);
			if (inner)
				read_all(*inner, depth + 1);
		}
		archive_member_release(archive, e.key);
	}
	for (const ArchiveEntry &e : folder.folders)
		read_folder(archive, e.key, depth);
	archive_take_problems(archive);
}

static void
read_all(Archive &archive, int depth)
{
	read_folder(archive, 0, depth);
}

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	std::string reason;
	ArchiveHandle a = archive_open_bytes(data, size, reason);
	if (a)
		read_all(*a, 0);

	std::string path = directory + "/A.ZIP";
	write_input(path, data, size);
	FileHandle file = file_open_read(path.c_str());
	if (file == no_file)
		std::abort();
	a = archive_open_file(file, file_size(file), reason);
	if (a)
		read_all(*a, 0);
	a.reset();
	file_close(file);

	static const char *const patterns[] = {"*", "A?"};
	for (const std::string &mask : {path + "/**/*.*", directory + "/*.*"})
		scan_listed(mask, 2, patterns);
	unlink(path.c_str());
	return 0;
}
