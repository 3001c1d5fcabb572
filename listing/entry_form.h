/*
 * What the forms that write each entry as it comes (the listing, CSV and
 * JSON) share: an entry is built, unless it calls nothing that --uses asks
 * for, and written as one text through the pager.
 */
#pragma once

#include <string>

#include "listing/entry.h"
#include "listing/forms.h"
#include "listing/paging.h"

class EntryForm : public EntrySink {
public:
	explicit EntryForm(const FormSetup &setup);
	// Every entry it is handed is chosen: it asks for no other file.
	void entry(FileKind kind, const FileRef &file, const NameHit &hit,
	    bool chosen) override;

protected:
	// Appends the entry's text to out.
	virtual void write(const Entry &entry, std::string &out) = 0;

	FormSetup setup;
	Pager pager;

private:
	Entry built;
	CutCalls cut;
	std::string text;
};
