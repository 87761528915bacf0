#pragma once

#include <curl/curl.h>

#include <chrono>

// A libcurl multi handle running one easy handle at a time, driven by its
// caller's thread: a read that pulls bytes runs the transfer only as far as
// it needs. Move-only; the destructor never throws.
class CurlMulti {
public:
    // Throws std::bad_alloc when libcurl cannot make one.
    CurlMulti();
    CurlMulti(const CurlMulti&) = delete;
    CurlMulti& operator=(const CurlMulti&) = delete;
    ~CurlMulti();

    void add(CURL* easy);
    void remove(CURL* easy) noexcept;
    // Runs what can run now; returns the result of the transfer when it has
    // ended, CURLE_AGAIN while it goes on.
    CURLcode perform();
    // Waits up to `timeout` for the transfer's socket.
    void wait(std::chrono::milliseconds timeout);

private:
    CURLM* multi_;
};
