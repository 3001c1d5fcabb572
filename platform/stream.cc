/*
 * Byte streams over the platform's positioned reads.
 */
#include "platform/stream.h"

#include <algorithm>
#include <atomic>
#include <cstring>

// Counted for tests that bound the work of a search; nothing depends on
// it.
static std::atomic<uint64_t> path_opens{0};

uint64_t
stream_path_opens()
{
	return path_opens.load(std::memory_order_relaxed);
}

bool
stream_open(Stream &stream, const FileRef &file, size_t window_size)
{
	stream.window_size = window_size < stream_window_size ? window_size :
	    stream_window_size;
	stream.position = 0;
	stream.window_start = 0;
	stream.window_length = 0;
	stream.window_at_end = false;
	if (const Stream *from = file.first) {
		std::memcpy(stream.window, from->window, from->window_length);
		stream.window_start = from->window_start;
		stream.window_length = from->window_length;
		stream.window_at_end = from->window_at_end;
	}
	stream.file = no_file;
	if (file.source != nullptr) {
		stream.source = *file.source;
		return true;
	}
	path_opens.fetch_add(1, std::memory_order_relaxed);
	stream.file = file_open_read(file.path);
	stream.source = file_source(&stream.file, -1);
	return stream.file != no_file;
}

bool
stream_open(Stream &stream, const char *path, size_t window_size)
{
	return stream_open(stream, FileRef{path}, window_size);
}

static size_t
read_at(const Stream &stream, int64_t offset, void *buffer, size_t length)
{
	return source_read(stream.source, offset, buffer, length);
}

// A read this long that the window does not hold goes straight into the
// caller's buffer: it is usually a record or a table read once.
constexpr size_t direct_read_length = 1024;

// The bytes of the window from the position on, or 0 when the position
// lies outside it.
static size_t
window_available(const Stream &stream)
{
	int64_t end = stream.window_start +
	    static_cast<int64_t>(stream.window_length);
	if (stream.position < stream.window_start || stream.position >= end)
		return 0;
	return static_cast<size_t>(end - stream.position);
}

bool
stream_read(Stream &stream, void *buffer, size_t length)
{
	if (length == 0)
		return true;
	size_t available = window_available(stream);
	if (available < length && !(available > 0 && stream.window_at_end)) {
		if (length >= direct_read_length ||
		    length >= stream.window_size / 2) {
			size_t got = read_at(stream, stream.position, buffer,
			    length);
			stream.position += static_cast<int64_t>(got);
			return got == length;
		}
		stream.window_start = stream.position;
		stream.window_length = read_at(stream, stream.position,
		    stream.window, stream.window_size);
		stream.window_at_end =
		    stream.window_length < stream.window_size;
		available = stream.window_length;
	}
	size_t got = std::min(available, length);
	if (got > 0)
		std::memcpy(buffer, stream.window + (stream.position -
		    stream.window_start), got);
	stream.position += static_cast<int64_t>(got);
	return got == length;
}

bool
stream_seek(Stream &stream, int64_t offset)
{
	if (offset < 0)
		return false;
	stream.position = offset;
	return true;
}

int64_t
stream_tell(const Stream &stream)
{
	return stream.position;
}

int64_t
stream_size_seen(const Stream &stream)
{
	if (stream.window_start == 0 && stream.window_at_end)
		return static_cast<int64_t>(stream.window_length);
	return -1;
}

void
stream_close(Stream &stream)
{
	if (stream.file != no_file)
		file_close(stream.file);
	stream.file = no_file;
}
