#pragma once

// What FileDescriptor holds on Linux: a file descriptor, -1 for none.
using NativeFile = int;
inline constexpr NativeFile noFile = -1;
