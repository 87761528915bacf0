#pragma once

// What FileDescriptor holds on Windows: a file HANDLE (void* in <windows.h>,
// left out here), null for none. INVALID_HANDLE_VALUE never gets stored.
using NativeFile = void*;
inline constexpr NativeFile noFile = nullptr;
