/*
 * JSON Lines: one object an entry.
 */
#include <cstdint>

#include "listing/entry_form.h"
#include "listing/json_text.h"

namespace {

// The bytes in base64 (RFC 4648), as a JSON string.
void
json_base64(std::string &out, std::string_view bytes)
{
	static const char digits[] =
	    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
	std::string text;
	for (size_t i = 0; i < bytes.size(); i += 3) {
		// Between 1 and 3 bytes are left for this group, and only the last group can have fewer
		// than 3.
		size_t n = bytes.size() - i < 3 ? bytes.size() - i : 3;
		uint32_t group = 0;
		for (size_t k = 0; k < 3; k++)
			group = group << 8 | (k < n ?
			    static_cast<unsigned char>(bytes[i + k]) : 0);
		// A group of n bytes gives n + 1 digits, then "=" up to four characters: the single byte
		// 0x4D makes the group 0x4D0000, whose sextets 19 and 16 give "TQ==".
		for (size_t k = 0; k < 4; k++)
			text += k <= n ? digits[group >> (18 - 6 * k) & 0x3F] : '=';
	}
	json_string(out, text);
}

// A label, or null for none.
void
json_label(std::string &out, const char *label)
{
	// The first character is read unchecked, so label must point to a string; an empty one stands
	// for no label.
	if (label[0] == '\0')
		out += "null";
	else
		json_string(out, label);
}

class JsonForm : public EntryForm {
public:
	using EntryForm::EntryForm;

protected:
	void write(const Entry &entry, std::string &out) override;
};

void
JsonForm::write(const Entry &entry, std::string &out)
{
	std::string_view uses = entry.detail.text;
	// The size is tested first because size() - 5 would wrap on a shorter text and substr would
	// throw.
	bool empty = uses.size() >= 5 && uses.substr(uses.size() - 5) == "empty";
	if (empty)
		uses.remove_suffix(5);
	out += "{\"name\":";
	json_string(out, entry.name, Encoding::Keyboard);
	out += ",\"location\":";
	json_string(out, entry.location);
	out += ",\"file\":";
	json_string(out, entry.path);
	// json_string has put U+FFFD for each invalid byte, so "file" alone can no longer name such a
	// file.
	if (!valid_utf8(entry.path)) {
		// The path's own bytes, to open the file by.
		out += ",\"file_bytes\":";
		json_base64(out, entry.path);
	}
	out += ",\"kind\":";
	json_string(out, kind_word(entry.kind));
	out += ",\"detail\":";
	json_string(out, entry.detail.text);
	out += ",\"uses\":[";
	// "uses A11, P11" or "uses U2,D11,D23": the labels between commas.
	if (uses.substr(0, 5) == "uses ") {
		uses.remove_prefix(5);
		for (bool first = true; !uses.empty(); first = false) {
			size_t comma = uses.find(',');
			std::string_view item = uses.substr(0, comma);
			while (!item.empty() && item[0] == ' ')
				item.remove_prefix(1);
			if (!first)
				out += ',';
			json_string(out, item);
			// Without the npos test, comma + 1 would wrap to 0 and the last label would repeat
			// forever.
			uses = comma == std::string_view::npos ? std::string_view() :
			    uses.substr(comma + 1);
		}
	}
	out += empty ? "],\"empty\":true" : "],\"empty\":false";
	out += ",\"style\":";
	json_label(out, entry.calls.style);
	out += ",\"arrangement\":";
	json_label(out, entry.calls.arrangement);
	out += ",\"programs\":[";
	for (int i = 0; i < entry.calls.program_count; i++) {
		if (i > 0)
			out += ',';
		json_string(out, entry.calls.programs[i]);
	}
	// Line breaks inside strings are escaped, so this newline is the object's only one.
	out += "]}\n";
}

}  // namespace

std::unique_ptr<EntrySink>
json_form(const FormSetup &setup)
{
	return std::make_unique<JsonForm>(setup);
}
