/*
 * The listing: one line an entry, tab-separated under a two-line heading.
 *
 * A listing line is one entry, so the control characters of its path are
 * shown as '?'; those of its name too when standard output is a terminal,
 * where they would act on the screen, and there a name is shown as
 * characters where the terminal shows UTF-8.  The name's column is ten
 * characters wide, whatever bytes they take.
 */
#include <cstdio>

#include "common/screen_text.h"
#include "listing/entry_form.h"

namespace {

class ListingForm : public EntryForm {
public:
	using EntryForm::EntryForm;

protected:
	void
	write(const Entry &entry, std::string &out) override
	{
		if (setup.counts.written == 0) {
			char heading[64];
			std::snprintf(heading, sizeof heading,
			    "%-10.10s\tLoc\tFilename\n"
			    "%-10.10s\t---\t--------\n", "Name", "--------");
			out += heading;
		}
		// As "%-10.10s\t%s\t%s\t%s\n" would, without a format to read.
		size_t n = 0;
		while (n < 10 && entry.slot[n] != '\0')
			n++;
		append_name_shown(out, {entry.slot, n}, setup.screen);
		out.append(10 - n, ' ');
		out += '\t';
		out += entry.location;
		out += '\t';
		append_shown(out, entry.path, true);
		out += '\t';
		out += entry.detail.text;
		out += '\n';
	}
};

}  // namespace

std::unique_ptr<EntrySink>
listing_form(const FormSetup &setup)
{
	return std::make_unique<ListingForm>(setup);
}
