/*
 * Read-only access to a file by path: open, read at an offset, close.
 * One implementation per platform; the byte streams are built on it.
 */
#pragma once

#include <cstddef>
#include <cstdint>

using FileHandle = intptr_t;
constexpr FileHandle no_file = -1;

// Opens path for binary reading; no_file when it cannot be opened, with
// errno saying why, or 0 where it is no regular file, which is passed
// over.
FileHandle file_open_read(const char *path);

// Reads up to length bytes at offset; fewer only at the end of the file
// or on an error.  Returns the number of bytes read.
size_t file_read_at(FileHandle file, int64_t offset, void *buffer,
    size_t length);

// The file's size in bytes, or -1 when it cannot be had.
int64_t file_size(FileHandle file);

void file_close(FileHandle file);
