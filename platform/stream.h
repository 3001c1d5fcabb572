/*
 * Byte streams for reading keyboard files: open, read a block (all or
 * nothing is what callers test), seek to an absolute offset, tell, close.
 *
 * A stream keeps a window of the file in memory, so the header, the name
 * descriptor and a name table that follows them cost one read call.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/file.h"

constexpr size_t stream_window_size = 8192;

struct Stream {
	FileHandle file;
	int64_t position;
	int64_t window_start;
	size_t window_length;
	bool window_at_end;  // the file ended inside the window
	unsigned char window[stream_window_size];
};

bool stream_open(Stream &stream, const char *path);

// Reads length bytes at the position and moves past what was read.
// True only when all of them were there.
bool stream_read(Stream &stream, void *buffer, size_t length);

// Fails, leaving the position alone, for a negative offset.
bool stream_seek(Stream &stream, int64_t offset);

int64_t stream_tell(const Stream &stream);

void stream_close(Stream &stream);
