/*
 * Byte sources over open files, memory and runs of other sources, and
 * parts of them.
 */
#include "common/source.h"

#include <algorithm>
#include <cstring>

namespace {

size_t
read_file(const void *context, int64_t at, void *buffer, size_t n)
{
	return file_read_at(*static_cast<const FileHandle *>(context), at,
	    buffer, n);
}

size_t
read_memory(const void *context, int64_t at, void *buffer, size_t n)
{
	// source_read has cut the request to the bytes there are.
	std::memcpy(buffer, static_cast<const unsigned char *>(context) + at,
	    n);
	return n;
}

// Reads the runs that make up the file, noting where a run's container
// gave fewer bytes than it holds.
size_t
read_extents(const void *context, int64_t at, void *buffer, size_t n)
{
	const Extents &extents = *static_cast<const Extents *>(context);
	char *p = static_cast<char *>(buffer);
	size_t done = 0;
	int64_t start = 0;  // where the run begins in the file
	for (const Extent &run : extents.runs) {
		if (done == n)
			break;
		int64_t from = at + static_cast<int64_t>(done);
		if (from >= start + run.length) {
			start += run.length;
			continue;
		}
		size_t want = static_cast<size_t>(std::min<int64_t>(
		    start + run.length - from, static_cast<int64_t>(n - done)));
		size_t got = source_read(extents.container,
		    run.at + (from - start), p + done, want);
		done += got;
		if (got < want) {
			int64_t end = from + static_cast<int64_t>(got);
			if (extents.short_at < 0 || end < extents.short_at)
				extents.short_at = end;
			break;
		}
		start += run.length;
	}
	return done;
}

}  // namespace

size_t
source_read(const Source &source, int64_t at, void *buffer, size_t n)
{
	if (at < 0 || (source.size >= 0 && at >= source.size) || n == 0)
		return 0;
	if (source.size >= 0)
		n = static_cast<size_t>(std::min<int64_t>(
		    static_cast<int64_t>(n), source.size - at));
	return source.read(source.context, source.base + at, buffer, n);
}

bool
source_read_all(const Source &source, int64_t at, void *buffer, size_t n)
{
	return source_read(source, at, buffer, n) == n;
}

Source
source_part(const Source &source, int64_t at, int64_t length)
{
	Source part = source;
	at = std::max<int64_t>(at, 0);
	if (source.size >= 0) {
		at = std::min(at, source.size);
		length = std::min(length, source.size - at);
	}
	part.base = source.base + at;
	part.size = std::max<int64_t>(length, 0);
	return part;
}

Source
file_source(const FileHandle *file, int64_t size)
{
	return Source{read_file, file, 0, size};
}

Source
memory_source(const unsigned char *bytes, size_t size)
{
	return Source{read_memory, bytes, 0, static_cast<int64_t>(size)};
}

Source
extents_source(const Extents *extents)
{
	int64_t size = 0;
	for (const Extent &run : extents->runs)
		size += run.length;
	return Source{read_extents, extents, 0, size};
}
