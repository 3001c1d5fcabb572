/*
 * Member names of archives as UTF-8, whatever the user's locale.
 * libarchive converts names into the text of the current locale: an
 * archive keeps a UTF-8 locale of its own, a scope of ArchiveText makes it
 * this thread's while libarchive reads, and archive_text_name gives an
 * entry's name in UTF-8.
 */
#pragma once

#include <string>

struct archive_entry;

// The locale to read archives in; archive_text_free lets go of it.
void *archive_text_locale();
void archive_text_free(void *locale);

struct ArchiveText {
	void *saved;  // the locale in use before
	explicit ArchiveText(void *locale);
	~ArchiveText();
	ArchiveText(const ArchiveText &) = delete;
	ArchiveText &operator=(const ArchiveText &) = delete;
};

// The entry's path in UTF-8; false when libarchive could not convert it.
bool archive_text_name(archive_entry *entry, std::string &name);
