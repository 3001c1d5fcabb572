/*
 * Files on Windows: CreateFileW, positioned ReadFile, CloseHandle.  The
 * path is UTF-8.
 */
#include "platform/file.h"

#include <cerrno>
#include <windows.h>

#include "platform/wide_text.h"

// Opens disk files for shared reading and reads them by position, so that no read depends on the
// handle's file pointer. A failed open gives no_file with errno set; an opened handle is the
// caller's until file_close.
FileHandle
file_open_read(const char *path)
{
	HANDLE file = CreateFileW(wide_text(path).c_str(), GENERIC_READ,
	    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
	    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
	if (file == INVALID_HANDLE_VALUE) {
		DWORD error = GetLastError();
		// What is no file at all (a socket under Wine) says nothing.
		errno = error == ERROR_ACCESS_DENIED ||
		    error == ERROR_SHARING_VIOLATION ? EACCES :
		    error == ERROR_FILE_NOT_FOUND ||
		    error == ERROR_PATH_NOT_FOUND ? ENOENT : 0;
		return no_file;
	}
	if (GetFileType(file) != FILE_TYPE_DISK) {  // no pipes or devices
		CloseHandle(file);
		errno = 0;
		return no_file;
	}
	return reinterpret_cast<FileHandle>(file);
}

// Reads on until length bytes are in, or ReadFile fails or gives none; what came before a failure
// still counts.
size_t
file_read_at(FileHandle file, int64_t offset, void *buffer, size_t length)
{
	char *p = static_cast<char *>(buffer);
	size_t done = 0;
	while (done < length) {
		OVERLAPPED at = {};
		uint64_t position = static_cast<uint64_t>(offset) + done;
		// Position 0x100000010 becomes Offset 0x10 and OffsetHigh 1.
		at.Offset = static_cast<DWORD>(position);
		at.OffsetHigh = static_cast<DWORD>(position >> 32);
		size_t want = length - done;
		// ReadFile counts in 32 bits, so 2.5 GB takes at least three reads.
		DWORD chunk = want > 0x40000000 ? 0x40000000 :
		    static_cast<DWORD>(want);
		DWORD got = 0;
		if (!ReadFile(reinterpret_cast<HANDLE>(file), p + done, chunk,
		    &got, &at) || got == 0)
			break;
		done += got;
	}
	return done;
}

int64_t
file_size(FileHandle file)
{
	LARGE_INTEGER size;
	return GetFileSizeEx(reinterpret_cast<HANDLE>(file), &size) ?
	    size.QuadPart : -1;
}

void
file_close(FileHandle file)
{
	CloseHandle(reinterpret_cast<HANDLE>(file));
}
