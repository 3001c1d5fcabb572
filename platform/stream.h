/*
 * Byte streams for reading keyboard files: open, read a block (all or
 * nothing is what callers test), seek to an absolute offset, tell, close.
 *
 * A stream keeps a window of the file in memory, so the header, the name
 * descriptor and a name table that follows them cost one read call.
 *
 * A stream reads one byte source.  It is opened on a file reference, which
 * gives the source of the file's bytes (runs of a disk image, an archive
 * member's decompressed bytes), or none for a file of a folder, whose
 * stream opens it by its path and reads it as a source of its own.  The
 * scan hands the reference down to the name-table loader and the detail
 * builders with the source of the stream it opened, so that each stream
 * they open reads the same open file, beginning with what the first one
 * read.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/source.h"
#include "platform/file.h"

struct Stream;

// A file as it is handed on: what it is called, and where its bytes are.
// What it points to must stay in place while streams are opened on it.
struct FileRef {
	const char *path;  // for messages and output; a folder's file is
	                   // opened by it when no source is given
	const Source *source = nullptr;  // the source of its bytes
	// The runs the source reads, when it reads runs of a container: where
	// a read of them came short is noted there.
	const Extents *runs = nullptr;
	// An open stream on the file, whose window new streams begin with,
	// reading again only beyond it.
	const Stream *first = nullptr;
};

constexpr size_t stream_window_size = 8192;

struct Stream {
	Source source;    // what the stream reads
	FileHandle file;  // the file it opened by its path, or none
	size_t window_size;  // how much one read of the window asks for
	int64_t position;
	int64_t window_start;
	size_t window_length;
	bool window_at_end;  // the file ended inside the window
	unsigned char window[stream_window_size];
};

// window_size, at most stream_window_size, is what one read asks for:
// enough for what the caller will usually want, and no more.
bool stream_open(Stream &stream, const FileRef &file,
    size_t window_size = stream_window_size);

// A file of a folder, by its path.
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

// How many streams were opened by a path in this process so far.
uint64_t stream_path_opens();
