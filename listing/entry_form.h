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

class EntryForm : public BuildingSink {
public:
	explicit EntryForm(const FormSetup &setup);

protected:
	// Appends the entry's text to out.
	virtual void write(const Entry &entry, std::string &out) = 0;

	FormSetup setup;
	Pager pager;

private:
	void take(const Entry &entry, bool written) override;

	CutCalls cut;
	std::string text;
};
