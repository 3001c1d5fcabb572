/*
 * Archive member names on POSIX systems: libarchive converts them with
 * iconv into the locale's character set, so this thread's locale is
 * C.UTF-8 while archives are read, and the user's is back after.  The
 * locale is made once a run and never changes: making it reads a hundred
 * files, which a search of many small archives would pay for each.
 */
#include "platform/archive_text.h"

#include <archive_entry.h>
#include <clocale>
#include <cstdlib>
#include <locale.h>

// libarchive turns each member's DOS time into a time_t with mktime,
// which without TZ looks at /etc/localtime each time; nomsek shows no
// times, so without a zone of the user's it takes UTC, once.
static locale_t
utf8_locale()
{
	setenv("TZ", "UTC0", 0);
	return newlocale(LC_ALL_MASK, "C.UTF-8", nullptr);
}

void *
archive_text_locale()
{
	static const locale_t utf8 = utf8_locale();
	return utf8;
}

void
archive_text_free(void *)
{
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
