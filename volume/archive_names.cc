/*
 * The names of archive members.
 */
#include "volume/archive_names.h"

#include <algorithm>
#include <iterator>

#include "common/cp437.h"
#include "common/utf8.h"

namespace {

// Whether text is UTF-8 with at least one character beyond ASCII.
bool
utf8_beyond_ascii(const std::string &text)
{
	const auto *p = reinterpret_cast<const unsigned char *>(text.data());
	bool beyond = false;
	for (size_t i = 0, n = text.size(); i < n;) {
		uint32_t c;
		size_t length = utf8_length(p + i, n - i, c);
		if (length == 0)
			return false;
		beyond |= length > 1;
		i += length;
	}
	return beyond;
}

}  // namespace

std::vector<std::string>
name_parts(const std::string &name)
{
	std::vector<std::string> parts;
	size_t start = 0;
	// Runs one step past the last character, so that the final part is stored without a separator
	// after it. For "a/../b\c", "a" is stored, ".." removes it, and b and c remain.
	for (size_t i = 0; i <= name.size(); i++) {
		if (i < name.size() && name[i] != '/' && name[i] != '\\')
			continue;
		std::string part = name.substr(start, i - start);
		if (part == "..") {
			if (!parts.empty())
				parts.pop_back();
		} else if (!part.empty() && part != ".") {
			parts.push_back(std::move(part));
		}
		start = i + 1;
	}
	return parts;
}

std::string
joined(const std::vector<std::string> &parts)
{
	std::string path;
	for (const std::string &p : parts)
		path += (path.empty() ? "" : "/") + p;
	return path;
}

// Undoes the code page 437 reading by turning each character back into its byte, then tests those
// bytes. The UTF-8 bytes C3 A9 (é) were read as "├⌐"; they are recovered and returned as é. A lone
// byte 82, also é in code page 437, is not UTF-8, so the name stays as libarchive converted it.
std::string
name_as_meant(const std::string &name)
{
	std::string bytes;
	const auto *p = reinterpret_cast<const unsigned char *>(name.data());
	for (size_t i = 0, n = name.size(); i < n;) {
		uint32_t c;
		size_t length = utf8_length(p + i, n - i, c);
		if (length == 0)
			return name;
		i += length;
		if (c < 0x80) {
			bytes += static_cast<char>(c);
			continue;
		}
		const uint16_t *at = std::find(std::begin(cp437_high),
		    std::end(cp437_high), c);
		if (at == std::end(cp437_high))
			return name;
		bytes += static_cast<char>(0x80 + (at - cp437_high));
	}
	return utf8_beyond_ascii(bytes) ? bytes : name;
}


std::string
raw_name_as_meant(const std::string &bytes)
{
	const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
	bool valid = true;
	for (size_t i = 0, n = bytes.size(); i < n && valid;) {
		uint32_t c;
		size_t length = utf8_length(p + i, n - i, c);
		valid = length > 0;
		// An invalid sequence has length 0; clearing valid is what ends the loop then.
		i += length;
	}
	if (valid)
		return bytes;
	std::string text;
	for (unsigned char b : bytes) {
		// The table starts at byte 80, hence the subtraction. Its entries are 16 bits wide, so
		// three UTF-8 bytes are the most needed below: 82 becomes U+00E9, written C3 A9, and C4
		// becomes U+2500, written E2 94 80.
		uint32_t c = b < 0x80 ? b : cp437_high[b - 0x80];
		if (c < 0x80) {
			text += static_cast<char>(c);
		} else if (c < 0x800) {
			text += static_cast<char>(0xC0 | c >> 6);
			text += static_cast<char>(0x80 | (c & 0x3F));
		} else {
			text += static_cast<char>(0xE0 | c >> 12);
			text += static_cast<char>(0x80 | (c >> 6 & 0x3F));
			text += static_cast<char>(0x80 | (c & 0x3F));
		}
	}
	return text;
}
