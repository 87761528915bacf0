/*
 * Converts text between a code page and UTF-16 by calling each Windows converter twice, first to
 * measure the result, then to fill a string of that size.
 */
#include "utils/WindowsText.h"

#include <algorithm>

namespace UtilsPlatform {

std::wstring Widen(const std::string& text, UINT codePage) {
    // The converter rejects a length of zero as an error.
    if (text.empty())
        return {};
    const int size = static_cast<int>(text.size());
    // The explicit size leaves the terminating NUL out of the count.
    const int length = MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(std::max(length, 0)), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), size, wide.data(), length);
    return wide;
}

std::string Narrow(const std::wstring& text) {
    if (text.empty())
        return {};
    const int size = static_cast<int>(text.size());
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(std::max(length, 0)), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, narrow.data(), length, nullptr, nullptr);
    return narrow;
}

} // namespace UtilsPlatform
