/*
 * Feeding libarchive an archive's bytes.
 */
#include "volume/archive_feed.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// The chunk that holds the byte at position, or null.
Chunk *
chunk_at(ArchiveBytes &chunks, int64_t position)
{
	for (Chunk &c : chunks.kept)
		if (c.bytes != nullptr && position >= c.at &&
		    position < c.at + static_cast<int64_t>(c.filled))
			return &c;
	return nullptr;
}

// The chunk read longest ago, or one not used yet.
Chunk *
oldest(ArchiveBytes &chunks)
{
	Chunk *old = &chunks.kept[0];
	for (Chunk &c : chunks.kept)
		if (c.used < old->used)
			old = &c;
	return old;
}

la_ssize_t
read_bytes(struct archive *handle, void *data, const void **buffer)
{
	ArchiveReader &r = *static_cast<ArchiveReader *>(data);
	ArchiveBytes &a = *r.bytes;
	*buffer = nullptr;
	// Set on each call, before a byte is handed out, so the flag describes the latest read and is
	// cleared again when a seek back is followed by a read that finds bytes.
	a.at_end = r.position >= a.size;
	if (a.at_end)
		return 0;
	if (a.bytes != nullptr) {
		*buffer = a.bytes + r.position;
		int64_t n = std::min<int64_t>(a.size - r.position,
		    static_cast<int64_t>(hand_length));
		r.position += n;
		return static_cast<la_ssize_t>(n);
	}
	Chunk *b = chunk_at(a, r.position);
	if (b == nullptr) {
		b = oldest(a);
		if (b->bytes == nullptr)
			b->bytes.reset(new unsigned char[chunk_length]);
		// A chunk begins at the position asked for, not at a multiple of its length: a miss at
		// 1000 loads up to 16384 bytes, 1000 to 17383, which serve 64 hands of 256.
		b->at = r.position;
		b->filled = source_read(a.source, r.position, b->bytes.get(),
		    chunk_length);
		// The position is below the size here, so no bytes means failure; returning 0 would tell
		// libarchive the archive ended. With filled at 0, chunk_at cannot match this chunk later.
		if (b->filled == 0) {
			archive_set_error(handle, EIO,
			    "the file cannot be read");
			return ARCHIVE_FATAL;
		}
	}
	// Counts hands, not source reads, so a chunk still being handed out stays the newest, and an
	// unused one, at 0, is replaced first.
	b->used = ++a.reads;
	size_t offset = static_cast<size_t>(r.position - b->at);
	size_t n = std::min(b->filled - offset, hand_length);
	*buffer = b->bytes.get() + offset;
	r.position += static_cast<int64_t>(n);
	return static_cast<la_ssize_t>(n);
}

la_int64_t
seek_bytes(struct archive *, void *data, la_int64_t offset, int whence)
{
	ArchiveReader &r = *static_cast<ArchiveReader *>(data);
	int64_t base = whence == SEEK_SET ? 0 :
	    whence == SEEK_CUR ? r.position : r.bytes->size;
	// Both bounds are tested before the addition, so it cannot overflow. In 1000 bytes, SEEK_END
	// with -1000 gives 0 and -1001 is refused; a position past the end is accepted, and the next
	// read returns 0.
	if (offset < -base || offset > INT64_MAX - base)
		return ARCHIVE_FATAL;
	r.position = base + offset;
	return r.position;
}

la_int64_t
skip_bytes(struct archive *, void *data, la_int64_t request)
{
	ArchiveReader &r = *static_cast<ArchiveReader *>(data);
	// A seek may have left the position past the end; without the floor of 0, clamp's upper bound
	// would lie below its lower one.
	int64_t left = std::max<int64_t>(r.bytes->size - r.position, 0);
	int64_t n = std::clamp<int64_t>(request, 0, left);
	r.position += n;
	return n;
}

}  // namespace

size_t
archive_bytes_read(const ArchiveBytes &bytes, int64_t at, void *buffer,
    size_t n)
{
	if (at < 0 || at >= bytes.size)
		return 0;
	n = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(n),
	    bytes.size - at));
	if (bytes.bytes == nullptr)
		return source_read(bytes.source, at, buffer, n);
	std::memcpy(buffer, bytes.bytes + at, n);
	return n;
}

void
archive_feed(struct archive *handle, ArchiveReader &reader)
{
	archive_read_set_read_callback(handle, read_bytes);
	archive_read_set_seek_callback(handle, seek_bytes);
	archive_read_set_skip_callback(handle, skip_bytes);
	archive_read_set_callback_data(handle, &reader);
}
