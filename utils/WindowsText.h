#pragma once

#include <windows.h>

#include <string>

// Text crosses into the wide calls of the system as UTF-16. The texts of the
// program are UTF-8; paths and the executable name go to and come from the
// ANSI calls, in the process's code page (UTF-8 too when the executable asks
// for it in its manifest).
namespace UtilsPlatform {

// `text`, in the code page `codePage`, as UTF-16.
std::wstring Widen(const std::string& text, UINT codePage);

// UTF-16 `text` as UTF-8.
std::string Narrow(const std::wstring& text);

} // namespace UtilsPlatform
