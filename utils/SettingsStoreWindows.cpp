// The settings store of Windows: the REG_SZ values of the registry key
// software\<executable name>.
#include "exceptions/ERegistryException.h"
#include "utils/FonctionsUtilesPlatform.h"
#include "utils/WindowsText.h"

#include <windows.h>

#include <cwchar>
#include <utility>

namespace UtilsPlatform {

namespace {

// An open registry key, closed on every path.
class RegistryKey {
public:
    RegistryKey() = default;
    explicit RegistryKey(HKEY key) : FKey(key) {}
    ~RegistryKey() {
        if (FKey != nullptr)
            RegCloseKey(FKey);
    }
    RegistryKey(RegistryKey&& other) noexcept : FKey(std::exchange(other.FKey, nullptr)) {}
    RegistryKey& operator=(RegistryKey&& other) noexcept {
        std::swap(FKey, other.FKey);
        return *this;
    }
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    explicit operator bool() const { return FKey != nullptr; }
    HKEY Get() const { return FKey; }

private:
    HKEY FKey = nullptr;
};

// The settings key with full access rights, created with its missing parents
// when asked; an empty RegistryKey when it can be neither opened nor created.
// The registry ignores case in key names: "software" is the root's Software.
RegistryKey OpenSettingsKey(bool perUser, bool create) {
    const HKEY root = perUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
    const std::wstring path = L"software\\" + Widen(GetExeName(false), CP_ACP);
    HKEY key = nullptr;
    const LSTATUS status =
        create ? RegCreateKeyExW(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                 KEY_ALL_ACCESS, nullptr, &key, nullptr)
               : RegOpenKeyExW(root, path.c_str(), 0, KEY_ALL_ACCESS, &key);
    return RegistryKey(status == ERROR_SUCCESS ? key : nullptr);
}

void WriteRegistryText(const RegistryKey& key, const std::string& name, const std::string& text) {
    const std::wstring valueName = Widen(name, CP_UTF8);
    const std::wstring data = Widen(text, CP_UTF8);
    // REG_SZ data ends in one NUL, which its size counts.
    const std::size_t bytes = (data.size() + 1) * sizeof(wchar_t);
    if (bytes > MAXDWORD || RegSetValueExW(key.Get(), valueName.c_str(), 0, REG_SZ,
                                           reinterpret_cast<const BYTE*>(data.c_str()),
                                           static_cast<DWORD>(bytes)) != ERROR_SUCCESS)
        throw ERegistryException(SetDataFailed(name));
}

std::string ReadRegistryText(const RegistryKey& key, const std::string& name) {
    const std::wstring valueName = Widen(name, CP_UTF8);
    DWORD type = REG_NONE;
    DWORD size = 0;
    // A value that is missing, or holds no data, reads as empty whatever its type.
    if (RegQueryValueExW(key.Get(), valueName.c_str(), nullptr, &type, nullptr, &size) !=
            ERROR_SUCCESS ||
        size == 0)
        return {};
    // Room for the data, an odd last byte included, and a NUL after it: the
    // data need not end in one.
    std::wstring buffer((size + sizeof(wchar_t) - 1) / sizeof(wchar_t) + 1, L'\0');
    DWORD received = size;
    if (RegQueryValueExW(key.Get(), valueName.c_str(), nullptr, &type,
                         reinterpret_cast<BYTE*>(buffer.data()), &received) != ERROR_SUCCESS)
        throw ERegistryException(GetDataFailed(name));
    // Environment references in REG_EXPAND_SZ stay as they are.
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        throw ERegistryException(InvalidDataType(name));
    buffer.resize(std::wcslen(buffer.c_str()));
    return Narrow(buffer);
}

} // namespace

void WriteStoredText(bool perUser, const std::string& name, const std::string& text) {
    if (const RegistryKey key = OpenSettingsKey(perUser, true))
        WriteRegistryText(key, name, text);
}

std::string ReadStoredText(bool perUser, const std::string& name) {
    if (const RegistryKey key = OpenSettingsKey(perUser, false))
        return ReadRegistryText(key, name);
    return {};
}

} // namespace UtilsPlatform
