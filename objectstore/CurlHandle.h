#pragma once

#include <curl/curl.h>

#include <string>

// One libcurl easy handle, which keeps its connection between requests.
// Move-only; the destructor never throws.
class CurlHandle {
public:
    // Throws std::bad_alloc when libcurl cannot make one.
    CurlHandle();
    CurlHandle(CurlHandle&& other) noexcept;
    CurlHandle& operator=(CurlHandle&& other) noexcept;
    CurlHandle(const CurlHandle&) = delete;
    CurlHandle& operator=(const CurlHandle&) = delete;
    ~CurlHandle();

    CURL* get() const noexcept { return handle_; }
    // Forgets the options of the last request, keeping the connection.
    void reset() noexcept { curl_easy_reset(handle_); }

private:
    CURL* handle_ = nullptr;
};

// The header lines of one request. Move-only.
class CurlHeaders {
public:
    CurlHeaders() = default;
    CurlHeaders(CurlHeaders&& other) noexcept : list_(other.list_) { other.list_ = nullptr; }
    CurlHeaders& operator=(CurlHeaders&&) = delete;
    CurlHeaders(const CurlHeaders&) = delete;
    CurlHeaders& operator=(const CurlHeaders&) = delete;
    ~CurlHeaders() { curl_slist_free_all(list_); }

    // Throws std::bad_alloc.
    void add(const std::string& line);
    curl_slist* get() const noexcept { return list_; }

private:
    curl_slist* list_ = nullptr;
};
