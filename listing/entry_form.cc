/*
 * The forms that write each entry as it comes.
 */
#include "listing/entry_form.h"

EntryForm::EntryForm(const FormSetup &setup)
    : BuildingSink(setup.uses), setup(setup)
{
	pager.pause = setup.pause;
	pager.screen = setup.screen;
	pager.frame = this;
}

void
EntryForm::take(const Entry &entry, bool written)
{
	tell_cut_calls(cut, entry, setup.counts);
	if (!written)
		return;
	text.clear();
	write(entry, text);
	setup.counts.written++;
	page_entry(pager, text);
}
