/*
 * The forms that write each entry as it comes.
 */
#include "listing/entry_form.h"

EntryForm::EntryForm(const FormSetup &setup) : setup(setup)
{
	pager.pause = setup.pause;
	pager.screen = setup.screen;
	pager.frame = this;
}

void
EntryForm::entry(FileKind kind, const FileRef &file, const NameHit &hit,
    bool)
{
	bool written = build_entry(kind, file, hit, setup.uses, built);
	tell_cut_calls(cut, built, setup.counts);
	if (!written)
		return;
	text.clear();
	write(built, text);
	setup.counts.written++;
	page_entry(pager, text);
}
