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
#include <ctime>
#include <locale.h>

// libarchive turns each member's DOS time into a time_t with mktime,
// which without TZ looks at /etc/localtime each time; nomsek shows no
// times, so without a zone of the user's it takes UTC, once.
//
// The C library's mktime takes its time-zone lock for every call, and
// libarchive calls it for every header it reads: with archives read on
// several threads at once, the threads queued on that lock.  This mktime,
// which the program's own definition puts before the library's, takes the
// time as UTC, by arithmetic alone, with no lock.
extern "C" time_t
mktime(struct tm *tm)
{
	// Days from 1970-01-01 to the civil date, the month normalised into
	// its year first (March-based years, so that leap days come last).
	long long month = tm->tm_mon;
	long long years = month >= 0 ? month / 12 : -((11 - month) / 12);
	long long year = tm->tm_year + 1900LL + years;
	month -= 12 * years;
	long long y = month < 2 ? year - 1 : year;
	long long era = (y >= 0 ? y : y - 399) / 400;
	long long of_era = y - era * 400;
	long long march_month = month < 2 ? month + 10 : month - 2;
	long long of_year = (153 * march_month + 2) / 5 + tm->tm_mday - 1;
	long long of_cycle = of_era * 365 + of_era / 4 - of_era / 100 +
	    of_year;
	long long days = era * 146097 + of_cycle - 719468;
	tm->tm_isdst = 0;
	return static_cast<time_t>(days * 86400 + tm->tm_hour * 3600LL +
	    tm->tm_min * 60LL + tm->tm_sec);
}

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
