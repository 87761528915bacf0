// The checked file copy of Windows: CopyFileA, which writes the copy its
// own way.
#include "utils/FonctionsUtilesPlatform.h"
#include "utils/WindowsText.h"

#include <windows.h>

#include <memory>
#include <string_view>

namespace UtilsPlatform {

namespace {

// A buffer that FormatMessage allocated, freed with LocalFree.
struct LocalFreeDeleter {
    void operator()(wchar_t* text) const noexcept { LocalFree(text); }
};

// The system's text for a Windows error code, as GetLastError gives it,
// without the full stop and line break that end it.
std::string SystemErrorText(DWORD error) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    const std::unique_ptr<wchar_t, LocalFreeDeleter> owned(buffer);
    std::wstring text(length == 0 ? L"" : std::wstring(buffer, length));
    while (!text.empty() &&
           std::wstring_view(L"\r\n .").find(text.back()) != std::wstring_view::npos)
        text.pop_back();
    return text.empty() ? "Error " + std::to_string(error) : Narrow(text);
}

} // namespace

// Why the copy failed; empty when it succeeded.
// CopyFileA flushes its own way, and the copy takes its folder's rights.
std::string CopyOneFile(const std::string& source, const std::string& dest,
                        const CopyOptions& options) {
    const BOOL failIfExists = options.overwrite ? FALSE : TRUE;
    if (CopyFileA(source.c_str(), dest.c_str(), failIfExists) != 0)
        return {};
    return SystemErrorText(GetLastError());
}

} // namespace UtilsPlatform
