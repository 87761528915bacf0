#pragma once

#include <string>
#include <string_view>

// The SHA-256 of `data` in lower-case hex, as Signature V4 names a payload.
std::string sha256Hex(std::string_view data);
