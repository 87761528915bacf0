// The remembered settings on Windows: ReadAppSetting and WriteAppSetting over
// the registry key "software\<executable name>" of the user and of the
// machine. The tests look at the registry itself through the wide calls.
#include "TempFolder.h"
#include "TestSupport.h"
#include "UtilsCases.h"
#include "exceptions/ERegistryException.h"
#include "utils/FonctionsUtiles.h"

#include <windows.h>

#include <sddl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <utility>

namespace {

using UtilsCases::Default;

const std::string ThisExe = "tst_utils_windows.exe";
// The name a copy of this program is given.
const std::string OtherExe = "Sauve Restaure.exe";

// An open registry key of the tests' own, closed on every path.
class TestKey {
public:
    TestKey() = default;
    ~TestKey() {
        if (FKey != nullptr)
            RegCloseKey(FKey);
    }
    TestKey(TestKey&& other) noexcept : FKey(std::exchange(other.FKey, nullptr)) {}
    TestKey& operator=(TestKey&& other) noexcept {
        std::swap(FKey, other.FKey);
        return *this;
    }
    TestKey(const TestKey&) = delete;
    TestKey& operator=(const TestKey&) = delete;

    // The status of the open; the key is usable when it is ERROR_SUCCESS.
    static std::pair<LSTATUS, TestKey> Open(HKEY root, const std::wstring& path, REGSAM access) {
        TestKey key;
        const LSTATUS status = RegOpenKeyExW(root, path.c_str(), 0, access, &key.FKey);
        return {status, std::move(key)};
    }

    static TestKey Create(HKEY root, const std::wstring& path) {
        TestKey key;
        RegCreateKeyExW(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                        nullptr, &key.FKey, nullptr);
        return key;
    }

    HKEY Get() const { return FKey; }

private:
    HKEY FKey = nullptr;
};

HKEY RootOf(bool perUser) {
    return perUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
}

// The key of the settings, spelt as the system spells the root's Software
// key: the program's "software\" is the same key.
std::wstring SettingsKeyPath(const std::string& exeName) {
    return L"Software\\" + Wide(exeName);
}

struct StoredValue {
    DWORD type = REG_NONE;
    std::string bytes;
};

// The value as the registry holds it, or nothing when the key or the value
// is missing.
std::optional<StoredValue> StoredValueOf(bool perUser, const std::string& exeName,
                                         const std::string& name) {
    const auto [status, key] = TestKey::Open(RootOf(perUser), SettingsKeyPath(exeName), KEY_READ);
    if (status != ERROR_SUCCESS)
        return std::nullopt;
    const std::wstring valueName = Wide(name);
    StoredValue value;
    DWORD size = 0;
    if (RegQueryValueExW(key.Get(), valueName.c_str(), nullptr, &value.type, nullptr, &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    value.bytes.resize(size);
    if (RegQueryValueExW(key.Get(), valueName.c_str(), nullptr, nullptr,
                         reinterpret_cast<BYTE*>(value.bytes.data()), &size) != ERROR_SUCCESS)
        return std::nullopt;
    value.bytes.resize(size);
    return value;
}

// The data of the value, or a text that says it is missing.
std::string StoredBytes(bool perUser, const std::string& exeName, const std::string& name) {
    const auto value = StoredValueOf(perUser, exeName, name);
    return value ? value->bytes : "(missing)";
}

bool SettingsKeyExists(bool perUser, const std::string& exeName) {
    return TestKey::Open(RootOf(perUser), SettingsKeyPath(exeName), KEY_READ).first ==
           ERROR_SUCCESS;
}

DWORD ValueCount(bool perUser, const std::string& exeName) {
    const auto [status, key] = TestKey::Open(RootOf(perUser), SettingsKeyPath(exeName), KEY_READ);
    DWORD count = 0;
    if (status == ERROR_SUCCESS)
        RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count,
                         nullptr, nullptr, nullptr, nullptr);
    return count;
}

// Leaves a value in the settings key, as another program or a user could.
void Plant(bool perUser, const std::string& name, DWORD type, const std::string& bytes) {
    const TestKey key = TestKey::Create(RootOf(perUser), SettingsKeyPath(ThisExe));
    ASSERT_NE(key.Get(), nullptr);
    // RegSetValueEx counts a text's terminating NUL when the caller left it
    // out and it follows the data: no NUL follows here, so exactly the bytes
    // given are stored.
    const std::string followed = bytes + "\xFF\xFF";
    ASSERT_EQ(RegSetValueExW(key.Get(), Wide(name).c_str(), 0, type,
                             reinterpret_cast<const BYTE*>(followed.data()),
                             static_cast<DWORD>(bytes.size())),
              ERROR_SUCCESS);
}

// The bytes of a wide text, as REG_SZ data holds it.
std::string BytesOf(const std::wstring& text) {
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
}

// A text value's data: the UTF-16 text and one terminating NUL.
std::string TextData(const std::string& text) {
    return BytesOf(Wide(text) + L'\0');
}

// Gives the key a security descriptor in the SDDL form.
void SetKeySecurity(bool perUser, const std::string& exeName, const wchar_t* sddl) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1,
                                                                     &descriptor, nullptr));
    const std::unique_ptr<void, decltype(&LocalFree)> owned(descriptor, &LocalFree);
    // The owner may always change the rights, whatever they are.
    const auto [status, key] = TestKey::Open(RootOf(perUser), SettingsKeyPath(exeName), WRITE_DAC);
    ASSERT_EQ(status, ERROR_SUCCESS);
    ASSERT_EQ(RegSetKeySecurity(key.Get(), DACL_SECURITY_INFORMATION, descriptor), ERROR_SUCCESS);
}

// Everyone may read the key and its values, no one may change them.
constexpr wchar_t ReadOnly[] = L"D:P(A;;KR;;;WD)";
constexpr wchar_t FullAccess[] = L"D:P(A;;KA;;;WD)";

void DeleteSettingsKey(bool perUser, const std::string& exeName) {
    if (!SettingsKeyExists(perUser, exeName))
        return;
    SetKeySecurity(perUser, exeName, FullAccess);
    RegDeleteTreeW(RootOf(perUser), SettingsKeyPath(exeName).c_str());
}

std::optional<std::string> WriteFailure(bool perUser, const std::string& name,
                                        const std::string& value) {
    return FailureOf<ERegistryException>([&] { WriteAppSetting(perUser, name, value); });
}

std::string SetDataFailed(const std::string& name) {
    return "Echec à la définition des données pour '" + name + "'";
}

std::string GetDataFailed(const std::string& name) {
    return "Echec à l'obtention des données pour '" + name + "'";
}

std::string InvalidType(const std::string& name) {
    return "Type de données incorrect pour '" + name + "'";
}

// Every test starts and ends without settings keys of this program or of its
// renamed copy, under either root.
class AppSettingsBase {
protected:
    static void DeleteAllKeys() {
        for (const bool perUser : {true, false}) {
            DeleteSettingsKey(perUser, ThisExe);
            DeleteSettingsKey(perUser, OtherExe);
        }
    }
};

class AppSettings : public testing::Test, protected AppSettingsBase {
protected:
    void SetUp() override { DeleteAllKeys(); }
    void TearDown() override { DeleteAllKeys(); }
};

template <typename Row>
class AppSettingsTable : public testing::TestWithParam<Row>, protected AppSettingsBase {
protected:
    void SetUp() override { DeleteAllKeys(); }
    void TearDown() override { DeleteAllKeys(); }
};

template <typename Row> std::string RowName(const testing::TestParamInfo<Row>& info) {
    return TestName(info.param.name);
}

} // namespace

TEST_F(AppSettings, FirstRunReadsDefaultsAndCreatesNothing) {
    for (const bool perUser : {true, false}) {
        for (const std::string name : {"server", "basename", "FilenameEditRestoreInitialDir"}) {
            std::string value;
            EXPECT_EQ(FailureOf<ERegistryException>(
                          [&] { value = ReadAppSetting(perUser, name, Default); }),
                      std::nullopt);
            EXPECT_EQ(value, Default) << name;
        }
        EXPECT_FALSE(SettingsKeyExists(perUser, ThisExe));
    }
}

// The key is made under the root's Software key; the value is REG_SZ, its
// data the text in UTF-16 and one NUL.
TEST_F(AppSettings, FirstWriteCreatesTheKeyWithOneTextValue) {
    ASSERT_EQ(WriteFailure(true, "server", "db.example"), std::nullopt);

    const auto stored = StoredValueOf(true, ThisExe, "server");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(stored->bytes, BytesOf(L"db.example" + std::wstring(1, L'\0')));
    EXPECT_EQ(ValueCount(true, ThisExe), 1u);
    EXPECT_FALSE(SettingsKeyExists(false, ThisExe));
    EXPECT_EQ(ReadAppSetting(true, "server", Default), "db.example");
}

// The table of texts that every platform's store keeps.
class AppSettingsText : public AppSettingsTable<UtilsCases::StoredText> {};

TEST_P(AppSettingsText, ComesBackAsWritten) {
    const auto& row = GetParam();
    ASSERT_EQ(WriteFailure(true, "basename", row.text), std::nullopt);

    const auto stored = StoredValueOf(true, ThisExe, "basename");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->type, static_cast<DWORD>(REG_SZ));
    // All of the text is stored, NULs inside it included, and one NUL more.
    EXPECT_EQ(stored->bytes, TextData(row.text));
    EXPECT_EQ(ReadAppSetting(true, "basename", Default), row.expected);
}

INSTANTIATE_TEST_SUITE_P(Shared, AppSettingsText, testing::ValuesIn(UtilsCases::StoredTexts()),
                         RowName<UtilsCases::StoredText>);

class AppSettingsRewrite : public AppSettingsTable<UtilsCases::Rewrite> {};

TEST_P(AppSettingsRewrite, KeepsOnlyTheSecondText) {
    const auto& row = GetParam();
    ASSERT_EQ(WriteFailure(true, "basename", "kept"), std::nullopt);
    ASSERT_EQ(WriteFailure(true, "server", row.first), std::nullopt);
    ASSERT_EQ(ReadAppSetting(true, "server", Default), row.first.empty() ? Default : row.first);
    ASSERT_EQ(WriteFailure(true, "server", row.second), std::nullopt);

    EXPECT_EQ(ReadAppSetting(true, "server", Default), row.expected);
    EXPECT_EQ(StoredBytes(true, ThisExe, "server"), TextData(row.second));
    EXPECT_EQ(ReadAppSetting(true, "basename", Default), "kept");
    EXPECT_EQ(ValueCount(true, ThisExe), 2u);
}

INSTANTIATE_TEST_SUITE_P(Shared, AppSettingsRewrite, testing::ValuesIn(UtilsCases::Rewrites()),
                         RowName<UtilsCases::Rewrite>);

// Values left in the key by someone else: the type and the data decide.
struct PlantedValue {
    const char* name;
    DWORD type;
    std::string bytes;
    std::string expected; // what the read gives, when it does not fail
    bool wrongType;       // the read fails with the wrong-type error
};

std::string DwordBytes(DWORD value) {
    return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

std::vector<PlantedValue> PlantedValues() {
    using namespace std::string_literals;
    return {
        {"REG_DWORD", REG_DWORD, DwordBytes(3050), "", true},
        {"REG_QWORD", REG_QWORD, std::string(8, '\1'), "", true},
        {"REG_BINARY", REG_BINARY, "abc", "", true},
        {"REG_MULTI_SZ", REG_MULTI_SZ, BytesOf(L"a\0b\0\0"s), "", true},
        {"REG_NONE with data", REG_NONE, "abc", "", true},
        {"REG_EXPAND_SZ is not expanded", REG_EXPAND_SZ, TextData("%PATH%"), "%PATH%", false},
        {"REG_EXPAND_SZ with a folder", REG_EXPAND_SZ, TextData("%USERPROFILE%\\Sauvegardes"),
         "%USERPROFILE%\\Sauvegardes", false},
        {"REG_SZ without its NUL", REG_SZ, BytesOf(L"abc"), "abc", false},
        {"REG_SZ cut at the first NUL", REG_SZ, BytesOf(L"ab\0cd\0"s), "ab", false},
        {"REG_SZ with an odd last byte", REG_SZ, BytesOf(L"abc") + "d", "abcd", false},
        {"REG_SZ holding only its NUL", REG_SZ, TextData(""), Default, false},
        // A value of size 0 reads as missing, whatever its type says.
        {"REG_SZ of size 0", REG_SZ, "", Default, false},
        {"REG_EXPAND_SZ of size 0", REG_EXPAND_SZ, "", Default, false},
        {"REG_DWORD of size 0", REG_DWORD, "", Default, false},
        {"REG_BINARY of size 0", REG_BINARY, "", Default, false},
        {"REG_NONE of size 0", REG_NONE, "", Default, false},
    };
}

class AppSettingsPlanted : public AppSettingsTable<PlantedValue> {};

TEST_P(AppSettingsPlanted, ReadsByTypeAndSize) {
    const auto& row = GetParam();
    Plant(true, "server", row.type, row.bytes);

    std::string value;
    const auto failure =
        FailureOf<ERegistryException>([&] { value = ReadAppSetting(true, "server", Default); });
    if (row.wrongType) {
        EXPECT_EQ(failure, InvalidType("server"));
    } else {
        EXPECT_EQ(failure, std::nullopt);
        EXPECT_EQ(value, row.expected);
    }
    // Reading changed nothing; writing text over the value is allowed.
    EXPECT_EQ(StoredBytes(true, ThisExe, "server"), row.bytes);
    ASSERT_EQ(WriteFailure(true, "server", "text"), std::nullopt);
    EXPECT_EQ(ReadAppSetting(true, "server", Default), "text");
}

INSTANTIATE_TEST_SUITE_P(Windows, AppSettingsPlanted, testing::ValuesIn(PlantedValues()),
                         RowName<PlantedValue>);

// A key that this user may read but not change is opened with full access
// all the same, so it counts as missing: the read gives the default and the
// write is skipped, both without a word.
class AppSettingsReadOnlyKey : public AppSettingsTable<bool> {};

TEST_P(AppSettingsReadOnlyKey, CountsAsMissing) {
    const bool perUser = GetParam();
    Plant(perUser, "server", REG_SZ, TextData("planted"));
    SetKeySecurity(perUser, ThisExe, ReadOnly);
    ASSERT_EQ(TestKey::Open(RootOf(perUser), SettingsKeyPath(ThisExe), KEY_ALL_ACCESS).first,
              ERROR_ACCESS_DENIED);

    std::string value;
    EXPECT_EQ(
        FailureOf<ERegistryException>([&] { value = ReadAppSetting(perUser, "server", Default); }),
        std::nullopt);
    EXPECT_EQ(value, Default);
    EXPECT_EQ(WriteFailure(perUser, "server", "mine"), std::nullopt);
    EXPECT_EQ(WriteFailure(perUser, "basename", "mine"), std::nullopt);

    EXPECT_EQ(StoredBytes(perUser, ThisExe, "server"), TextData("planted"));
    EXPECT_EQ(ValueCount(perUser, ThisExe), 1u);
}

INSTANTIATE_TEST_SUITE_P(Windows, AppSettingsReadOnlyKey, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE";
                         });

// Value names are at most 16383 characters long; the registry refuses a
// longer one when the key is open.
TEST_F(AppSettings, RefusedWriteRaises) {
    ASSERT_EQ(WriteFailure(true, "server", "kept"), std::nullopt);
    const std::string longName(16384, 'n');

    EXPECT_EQ(WriteFailure(true, longName, "value"), SetDataFailed(longName));
    EXPECT_EQ(ReadAppSetting(true, longName, Default), Default);
    EXPECT_EQ(ReadAppSetting(true, "server", Default), "kept");
    EXPECT_EQ(ValueCount(true, ThisExe), 1u);

    const std::string longestName(16383, 'n');
    EXPECT_EQ(WriteFailure(true, longestName, "value"), std::nullopt);
    EXPECT_EQ(ReadAppSetting(true, longestName, Default), "value");
}

// The size of a value and its data are asked for in two calls; another
// program that makes the value longer in between leaves data that cannot be
// read into the room asked for. Such a read raises; every other read gives
// one of the two texts whole.
TEST_F(AppSettings, ValueGrowingDuringTheReadRaises) {
    const std::string shortText = "a";
    const std::string longText(300, 'x');
    ASSERT_EQ(WriteFailure(true, "server", shortText), std::nullopt);

    std::atomic<bool> stop = false;
    std::atomic<bool> writeFailed = false;
    std::thread writer([&] {
        while (!stop && !writeFailed) {
            writeFailed = WriteFailure(true, "server", longText).has_value() ||
                          WriteFailure(true, "server", shortText).has_value();
        }
    });
    int failures = 0;
    int unexpected = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int read = 0; read < 200 || (failures == 0 && std::chrono::steady_clock::now() < deadline);
         ++read) {
        try {
            const std::string value = ReadAppSetting(true, "server", Default);
            if (value != shortText && value != longText)
                ++unexpected;
        } catch (const ERegistryException& error) {
            if (error.what() == GetDataFailed("server"))
                ++failures;
            else
                ++unexpected;
        }
    }
    stop = true;
    writer.join();

    EXPECT_FALSE(writeFailed);
    EXPECT_EQ(unexpected, 0);
    EXPECT_GT(failures, 0);
}

// The key is named after the executable file: a renamed copy of this program
// finds nothing of ours, and keeps its values under a key of its own.
TEST_F(AppSettings, AnotherExecutableNameHasItsOwnKey) {
    ASSERT_EQ(WriteFailure(true, "server", "ours"), std::nullopt);
    const TempFolder temp;
    const std::string copy = temp.File(OtherExe);
    ASSERT_TRUE(CopyFileW(Wide(ThisProgramPath()).c_str(), Wide(copy).c_str(), TRUE));

    const auto call = [&](const std::vector<std::string>& arguments) {
        std::vector<std::string> all = {SettingsMode};
        all.insert(all.end(), arguments.begin(), arguments.end());
        const ProgramRun run = RunProgram(copy, all);
        return run.exitCode == 0 ? run.output : "(exit code " + std::to_string(run.exitCode) + ")";
    };

    EXPECT_EQ(call({"read", "server", "none"}), "none");
    EXPECT_FALSE(SettingsKeyExists(true, OtherExe));
    EXPECT_EQ(call({"write", "server", "theirs"}), "");
    EXPECT_EQ(call({"read", "server", "none"}), "theirs");

    EXPECT_EQ(ReadAppSetting(true, "server", Default), "ours");
    EXPECT_EQ(StoredBytes(true, OtherExe, "server"), TextData("theirs"));
    EXPECT_EQ(StoredBytes(true, ThisExe, "server"), TextData("ours"));
}

// HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE each have their own key; a value
// of one root is not seen from the other.
class AppSettingsRoots : public AppSettingsTable<bool> {};

TEST_P(AppSettingsRoots, AreKeptApart) {
    const bool perUser = GetParam();
    ASSERT_EQ(WriteFailure(perUser, "server", "mine"), std::nullopt);

    EXPECT_EQ(StoredBytes(perUser, ThisExe, "server"), TextData("mine"));
    EXPECT_FALSE(SettingsKeyExists(!perUser, ThisExe));
    EXPECT_EQ(ReadAppSetting(perUser, "server", Default), "mine");
    EXPECT_EQ(ReadAppSetting(!perUser, "server", Default), Default);

    ASSERT_EQ(WriteFailure(!perUser, "server", "other"), std::nullopt);
    EXPECT_EQ(ReadAppSetting(perUser, "server", Default), "mine");
    EXPECT_EQ(ReadAppSetting(!perUser, "server", Default), "other");
    EXPECT_EQ(StoredBytes(!perUser, ThisExe, "server"), TextData("other"));
}

INSTANTIATE_TEST_SUITE_P(Windows, AppSettingsRoots, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "HKEY_CURRENT_USER_first"
                                               : "HKEY_LOCAL_MACHINE_first";
                         });
