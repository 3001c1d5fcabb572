/*
 * Byte streams for reading keyboard files: open, read a block (all or
 * nothing is what callers test), seek to an absolute offset, tell, close.
 *
 * A stream keeps a window of the file in memory, so the header, the name
 * descriptor and a name table that follows them cost one read call.
 *
 * A file may also lie inside another, as a file of a disk image does: its
 * bytes are runs of the other's bytes.  Such a file is bound to its path
 * while it is being handled, and a stream opened on that path reads it.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/file.h"
#include "volume/source.h"

// A run of bytes of a containing source.
struct Extent {
	int64_t at;
	int64_t length;
};

// A file made of runs of a containing source (an open file, or a part
// of one), in order.
struct Extents {
	Source container;
	std::vector<Extent> runs;
};

// Until stream_unbind, streams opened on path read extents, which must
// stay in place meanwhile.
void stream_bind(const std::string &path, const Extents *extents);
void stream_unbind();

struct Stream;

// While a file is bound, streams opened on its path begin with what the
// open stream already holds of it, and read again only beyond that.
void stream_share(const Stream &stream);

constexpr size_t stream_window_size = 8192;

struct Stream {
	FileHandle file;
	const Extents *extents;  // the runs of file to read, or none
	size_t window_size;  // how much one read of the window asks for
	int64_t position;
	int64_t window_start;
	size_t window_length;
	bool window_at_end;  // the file ended inside the window
	unsigned char window[stream_window_size];
};

// window_size, at most stream_window_size, is what one read asks for:
// enough for what the caller will usually want, and no more.
bool stream_open(Stream &stream, const char *path,
    size_t window_size = stream_window_size);

// Reads length bytes at the position and moves past what was read.
// True only when all of them were there.
bool stream_read(Stream &stream, void *buffer, size_t length);

// Fails, leaving the position alone, for a negative offset.
bool stream_seek(Stream &stream, int64_t offset);

int64_t stream_tell(const Stream &stream);

// The file's size when a read of the window from its start showed its
// end, else -1: the file is then at least window_size bytes long.
int64_t stream_size_seen(const Stream &stream);

void stream_close(Stream &stream);
