/*
 * libarchive on POSIX systems, loaded with dlopen when the first archive
 * is met.  The program is not linked with it: each libarchive function
 * that nomsek calls is defined here and calls libarchive's own, looked up
 * once, when the library is loaded.
 */
#include "platform/archive_library.h"

#include <archive.h>
#include <archive_entry.h>
#include <cstdarg>
#include <cstdio>
#include <dlfcn.h>

// The functions called, each looked up by its name.
#define LIBARCHIVE_FUNCTIONS(F) \
	F(archive_entry_filetype) \
	F(archive_entry_hardlink) \
	F(archive_entry_is_encrypted) \
	F(archive_entry_pathname) \
	F(archive_entry_pathname_w) \
	F(archive_entry_size) \
	F(archive_entry_size_is_set) \
	F(archive_error_string) \
	F(archive_filter_count) \
	F(archive_format) \
	F(archive_read_data) \
	F(archive_read_free) \
	F(archive_read_new) \
	F(archive_read_next_header) \
	F(archive_read_open1) \
	F(archive_read_set_callback_data) \
	F(archive_read_set_format_option) \
	F(archive_read_set_read_callback) \
	F(archive_read_set_seek_callback) \
	F(archive_read_set_skip_callback) \
	F(archive_read_support_filter_bzip2) \
	F(archive_read_support_filter_compress) \
	F(archive_read_support_filter_gzip) \
	F(archive_read_support_filter_lzma) \
	F(archive_read_support_filter_xz) \
	F(archive_read_support_format_7zip) \
	F(archive_read_support_format_cab) \
	F(archive_read_support_format_cpio) \
	F(archive_read_support_format_iso9660) \
	F(archive_read_support_format_lha) \
	F(archive_read_support_format_rar) \
	F(archive_read_support_format_rar5) \
	F(archive_read_support_format_tar) \
	F(archive_read_support_format_zip_seekable) \
	F(archive_read_support_format_zip_streamable) \
	F(archive_set_error)

namespace {

struct Library {
#define FIELD(name) decltype(&::name) name = nullptr;
	LIBARCHIVE_FUNCTIONS(FIELD)
#undef FIELD
	// libbz2's, which libarchive brings; none where it does not.
	int (*bz2_decompress_init)(void *stream, int verbosity,
	    int small) = nullptr;
	std::string why;  // empty when every function was found
};

Library
load()
{
	Library l;
	void *handle = dlopen(NOMSEK_LIBARCHIVE, RTLD_NOW | RTLD_LOCAL);
	if (handle == nullptr) {
		const char *error = dlerror();
		l.why = error != nullptr ? error :
		    "libarchive cannot be loaded";
		return l;
	}
#define LOOK_UP(name) \
	l.name = reinterpret_cast<decltype(l.name)>(dlsym(handle, #name)); \
	if (l.name == nullptr && l.why.empty()) \
		l.why = NOMSEK_LIBARCHIVE " lacks " #name;
	LIBARCHIVE_FUNCTIONS(LOOK_UP)
#undef LOOK_UP
	// Looked up among libarchive's libraries, not nomsek's own below.
	l.bz2_decompress_init = reinterpret_cast<decltype(
	    l.bz2_decompress_init)>(dlsym(handle, "BZ2_bzDecompressInit"));
	return l;
}

// Loaded the first time it is asked for, by whichever thread asks.
const Library &
library()
{
	static const Library l = load();
	return l;
}

}  // namespace

bool
archive_library_ready(std::string &why)
{
	const Library &l = library();
	if (l.why.empty())
		return true;
	why = l.why;
	return false;
}

extern "C" {

// libarchive's ZIP reader asks libbz2 for its small mode, which decodes a
// block of up to 900 KB about 2.5 times slower to save some 2 MB; each
// ZIP member packed with bzip2 pays that however little of it a search
// reads.  nomsek defines the function libarchive calls, and exports it,
// so that every block is decoded in the normal mode.
int
BZ2_bzDecompressInit(void *stream, int verbosity, int small)
{
	constexpr int bz_config_error = -9;
	(void)small;
	auto init = library().bz2_decompress_init;
	return init != nullptr ? init(stream, verbosity, 0) : bz_config_error;
}

// Most take the archive or an entry alone.
#define OF_ARCHIVE(type, name) \
	type name(struct archive *a) { return library().name(a); }
#define OF_ENTRY(type, name) \
	type name(struct archive_entry *e) { return library().name(e); }

OF_ENTRY(__LA_MODE_T, archive_entry_filetype)
OF_ENTRY(const char *, archive_entry_hardlink)
OF_ENTRY(int, archive_entry_is_encrypted)
OF_ENTRY(const char *, archive_entry_pathname)
OF_ENTRY(const wchar_t *, archive_entry_pathname_w)
OF_ENTRY(la_int64_t, archive_entry_size)
OF_ENTRY(int, archive_entry_size_is_set)
OF_ARCHIVE(const char *, archive_error_string)
OF_ARCHIVE(int, archive_filter_count)
OF_ARCHIVE(int, archive_format)
OF_ARCHIVE(int, archive_read_free)
OF_ARCHIVE(int, archive_read_open1)
OF_ARCHIVE(int, archive_read_support_filter_bzip2)
OF_ARCHIVE(int, archive_read_support_filter_compress)
OF_ARCHIVE(int, archive_read_support_filter_gzip)
OF_ARCHIVE(int, archive_read_support_filter_lzma)
OF_ARCHIVE(int, archive_read_support_filter_xz)
OF_ARCHIVE(int, archive_read_support_format_7zip)
OF_ARCHIVE(int, archive_read_support_format_cab)
OF_ARCHIVE(int, archive_read_support_format_cpio)
OF_ARCHIVE(int, archive_read_support_format_iso9660)
OF_ARCHIVE(int, archive_read_support_format_lha)
OF_ARCHIVE(int, archive_read_support_format_rar)
OF_ARCHIVE(int, archive_read_support_format_rar5)
OF_ARCHIVE(int, archive_read_support_format_tar)
OF_ARCHIVE(int, archive_read_support_format_zip_seekable)
OF_ARCHIVE(int, archive_read_support_format_zip_streamable)
#undef OF_ARCHIVE
#undef OF_ENTRY

struct archive *
archive_read_new(void)
{
	return library().archive_read_new();
}

la_ssize_t
archive_read_data(struct archive *a, void *buffer, size_t length)
{
	return library().archive_read_data(a, buffer, length);
}

int
archive_read_next_header(struct archive *a, struct archive_entry **e)
{
	return library().archive_read_next_header(a, e);
}

int
archive_read_set_callback_data(struct archive *a, void *data)
{
	return library().archive_read_set_callback_data(a, data);
}

int
archive_read_set_format_option(struct archive *a, const char *module,
    const char *option, const char *value)
{
	return library().archive_read_set_format_option(a, module, option,
	    value);
}

int
archive_read_set_read_callback(struct archive *a, archive_read_callback *f)
{
	return library().archive_read_set_read_callback(a, f);
}

int
archive_read_set_seek_callback(struct archive *a, archive_seek_callback *f)
{
	return library().archive_read_set_seek_callback(a, f);
}

int
archive_read_set_skip_callback(struct archive *a, archive_skip_callback *f)
{
	return library().archive_read_set_skip_callback(a, f);
}

// libarchive has no form of it that takes a va_list: the message is
// formatted here and handed over whole.
void
archive_set_error(struct archive *a, int error, const char *format, ...)
{
	char text[512];
	va_list args;
	va_start(args, format);
	vsnprintf(text, sizeof text, format, args);
	va_end(args);
	library().archive_set_error(a, error, "%s", text);
}

}  // extern "C"
