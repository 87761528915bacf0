#pragma once

#include <cstddef>
#include <vector>

// What changes the bytes of a file on their way into it, such as its
// encryption: the writer's thread passes every piece through it in order.
class ByteFilter {
public:
    ByteFilter() = default;
    ByteFilter(const ByteFilter&) = delete;
    ByteFilter& operator=(const ByteFilter&) = delete;
    virtual ~ByteFilter() = default;

    // Appends to `out` what goes into the file for `data`, maybe nothing yet.
    virtual void pass(const char* data, std::size_t size, std::vector<char>& out) = 0;
    // Appends to `out` what ends the file.
    virtual void end(std::vector<char>& out) = 0;
};
