/*
 * CSV (RFC 4180): a header row, then one row an entry.
 */
#include "listing/entry_form.h"
#include "listing/json_text.h"

namespace {

// Sends a header row through the pager, then has each kept entry appended as one row. The names
// here and the fields in write must keep the same order.
const char csv_header[] =
    "name,location,file,kind,detail,style,arrangement,programs\r\n";

class CsvForm : public EntryForm {
public:
	using EntryForm::EntryForm;

	void
	begin() override
	{
		page_text(pager, csv_header, 1);
	}

protected:
	void
	write(const Entry &entry, std::string &out) override
	{
		csv_field(out, entry.name, ",", Encoding::Keyboard);
		csv_field(out, entry.location, ",");
		csv_field(out, entry.path, ",");
		csv_field(out, kind_word(entry.kind), ",");
		csv_field(out, entry.detail.text, ",");
		csv_field(out, entry.calls.style, ",");
		csv_field(out, entry.calls.arrangement, ",");
		// Programs share one column, parted by spaces, as in "D11 D23"; this last field ends the
		// row with CRLF instead of a comma.
		std::string programs;
		for (int i = 0; i < entry.calls.program_count; i++) {
			if (i > 0)
				programs += ' ';
			programs += entry.calls.programs[i];
		}
		csv_field(out, programs, "\r\n");
	}
};

}  // namespace

std::unique_ptr<EntrySink>
csv_form(const FormSetup &setup)
{
	return std::make_unique<CsvForm>(setup);
}
