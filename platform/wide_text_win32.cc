/*
 * UTF-8 to UTF-16 and back, through the system's conversions.
 */
#include "platform/wide_text.h"

#include <cwchar>
#include <windows.h>

// Each conversion calls the system twice: once without a buffer to learn the length, then again to
// fill a string of that size.
std::wstring
wide_text(const std::string &utf8)
{
	if (utf8.empty())
		return {};
	int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(),
	    static_cast<int>(utf8.size()), nullptr, 0);
	std::wstring wide(n > 0 ? static_cast<size_t>(n) : 0, L'\0');
	if (n > 0)
		MultiByteToWideChar(CP_UTF8, 0, utf8.data(),
		    static_cast<int>(utf8.size()), wide.data(), n);
	return wide;
}

std::string
utf8_text(const wchar_t *wide)
{
	int length = static_cast<int>(std::wcslen(wide));
	// A zero length would make the call fail.
	if (length == 0)
		return {};
	int n = WideCharToMultiByte(CP_UTF8, 0, wide, length, nullptr, 0,
	    nullptr, nullptr);
	// n excludes the terminator, as length does; on failure it is 0 and the result is empty.
	std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
	if (n > 0)
		WideCharToMultiByte(CP_UTF8, 0, wide, length, text.data(), n,
		    nullptr, nullptr);
	return text;
}
