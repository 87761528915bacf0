/*
 * Converts UTF-8 paths to the UTF-16 that Windows calls take, and turns GetLastError codes into
 * std::system_error. lastError passes the code through codeOf, which maps common failures to
 * portable errc values and leaves the rest to WindowsCategory, whose text is fetched from the
 * system only when message() is called. widePath reports malformed UTF-8 as invalid_argument,
 * without going through GetLastError.
 */
#include "files/WindowsFiles.h"

#include <windows.h>

#include <memory>
#include <string_view>

namespace WindowsFiles {

namespace {

struct LocalFreeDeleter {
    void operator()(wchar_t* text) const noexcept { LocalFree(text); }
};

// Windows codes in the system's own words, as FormatMessage gives them in
// UTF-8, without the full stop and line break that end them. libstdc++'s
// system_category does not ask FormatMessage.
class WindowsCategory : public std::error_category {
public:
    const char* name() const noexcept override { return "windows"; }

    std::string message(int code) const override {
        wchar_t* buffer = nullptr;
        const DWORD length = FormatMessageW(
            FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                FORMAT_MESSAGE_IGNORE_INSERTS,
            nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
        // FormatMessageW allocates this buffer itself, so LocalFree must release it, even when
        // building the strings below throws.
        const std::unique_ptr<wchar_t, LocalFreeDeleter> owned(buffer);
        std::wstring text = length == 0 ? std::wstring() : std::wstring(buffer, length);
        while (!text.empty() &&
               std::wstring_view(L"\r\n .").find(text.back()) != std::wstring_view::npos)
            text.pop_back();
        if (text.empty())
            return "Windows error " + std::to_string(code);
        // The first call only measures. As the length is passed explicitly, no terminating null is
        // counted or written.
        const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                             nullptr, 0, nullptr, nullptr);
        std::string utf8(static_cast<std::size_t>(size), '\0');
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(),
                            size, nullptr, nullptr);
        return utf8;
    }
};

std::error_code codeOf(DWORD error) {
    // Several Windows codes fold into one errc: a missing file, folder or drive all become
    // no_such_file_or_directory.
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
        return std::make_error_code(std::errc::no_such_file_or_directory);
    case ERROR_ACCESS_DENIED:
        return std::make_error_code(std::errc::permission_denied);
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return std::make_error_code(std::errc::no_space_on_device);
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return std::make_error_code(std::errc::file_exists);
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return std::make_error_code(std::errc::not_enough_memory);
    default:
        // An error_code keeps a pointer to its category, and categories compare by address, so a
        // single static instance serves all codes.
        static const WindowsCategory category;
        return {static_cast<int>(error), category};
    }
}

} // namespace

std::wstring widePath(const std::string& path) {
    if (path.empty())
        return {};
    // MB_ERR_INVALID_CHARS makes malformed UTF-8 fail with size 0 instead of being replaced. An
    // empty path, which would also give 0, has already returned.
    const int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(),
                                         static_cast<int>(path.size()), nullptr, 0);
    if (size == 0)
        throw std::system_error(std::make_error_code(std::errc::invalid_argument), path);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), static_cast<int>(path.size()),
                        wide.data(), size);
    return wide;
}

std::system_error lastError(const std::string& what) {
    return std::system_error(codeOf(GetLastError()), what);
}

} // namespace WindowsFiles
