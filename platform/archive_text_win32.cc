/*
 * Archive member names on Windows: libarchive keeps them as wide text,
 * converted with the code pages it was told of, and they are written out
 * as UTF-8 here.  No locale is involved.
 */
#include "platform/archive_text.h"

#include <archive_entry.h>
#include <windows.h>

void *
archive_text_locale()
{
	return nullptr;
}

void
archive_text_free(void *)
{
}

ArchiveText::ArchiveText(void *) : saved(nullptr) {}

ArchiveText::~ArchiveText() {}

bool
archive_text_name(archive_entry *entry, std::string &name)
{
	const wchar_t *w = archive_entry_pathname_w(entry);
	if (w == nullptr)
		return false;
	int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr,
	    nullptr);
	if (n <= 0)
		return false;
	name.resize(static_cast<size_t>(n));
	WideCharToMultiByte(CP_UTF8, 0, w, -1, name.data(), n, nullptr,
	    nullptr);
	name.resize(static_cast<size_t>(n - 1));
	return true;
}
