/*
 * Byte sources over open files and memory, and parts of them.
 */
#include "volume/source.h"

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

}  // namespace

size_t
source_read(const Source &source, int64_t at, void *buffer, size_t n)
{
	// A negative size means the length is unknown, so only a known size bounds the read.
	if (at < 0 || (source.size >= 0 && at >= source.size) || n == 0)
		return 0;
	if (source.size >= 0)
		n = static_cast<size_t>(std::min<int64_t>(
		    static_cast<int64_t>(n), source.size - at));
	return source.read(source.context, source.base + at, buffer, n);
}

// A request for zero bytes succeeds at any position, since source_read then returns 0.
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
	// Position is cut before length: in a 100-byte source, 90 with length 20 gives size 10, and
	// 120 gives an empty part at the end.
	if (source.size >= 0) {
		at = std::min(at, source.size);
		length = std::min(length, source.size - at);
	}
	part.base = source.base + at;
	// The part's size is never negative, so reads from it are bounded even when the parent's size
	// is unknown.
	part.size = std::max<int64_t>(length, 0);
	return part;
}

Source
file_source(const FileHandle *file, int64_t size)
{
	// Only the pointer is kept, so the handle must outlive the source and its parts.
	return Source{read_file, file, 0, size};
}

Source
memory_source(const unsigned char *bytes, size_t size)
{
	return Source{read_memory, bytes, 0, static_cast<int64_t>(size)};
}
