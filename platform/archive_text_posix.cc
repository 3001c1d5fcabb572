/*
 * Archive member names on POSIX systems: libarchive converts them with
 * iconv into the locale's character set, so this thread's locale is
 * C.UTF-8 while archives are read, and the user's is back after.  The
 * locale is made once for each archive: making it reads files.
 */
#include "platform/archive_text.h"

#include <archive_entry.h>
#include <clocale>
#include <locale.h>

void *
archive_text_locale()
{
	return newlocale(LC_ALL_MASK, "C.UTF-8", nullptr);
}

void
archive_text_free(void *locale)
{
	if (locale != nullptr)
		freelocale(static_cast<locale_t>(locale));
}

// Without the locale (a system that lacks C.UTF-8) the user's stays.
ArchiveText::ArchiveText(void *locale)
    : saved(locale == nullptr ? nullptr :
	uselocale(static_cast<locale_t>(locale)))
{
}

ArchiveText::~ArchiveText()
{
	if (saved != nullptr)
		uselocale(static_cast<locale_t>(saved));
}

bool
archive_text_name(archive_entry *entry, std::string &name)
{
	const char *p = archive_entry_pathname(entry);
	if (p == nullptr)
		return false;
	name = p;
	return true;
}
