/*
 * Owns libcurl's easy handles and header lists, and frees them on destruction.
 */
#include "objectstore/CurlHandle.h"

#include <mutex>
#include <new>
#include <utility>

CurlHandle::CurlHandle() {
    static std::once_flag started;
    // The global set-up must run once, before the first handle is made, whichever thread makes it.
    std::call_once(started, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    handle_ = curl_easy_init();
    if (!handle_)
        throw std::bad_alloc();
}

CurlHandle::CurlHandle(CurlHandle&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)) {}

CurlHandle& CurlHandle::operator=(CurlHandle&& other) noexcept {
    // The old handle goes to `other`, whose destructor frees it.
    std::swap(handle_, other.handle_);
    return *this;
}

CurlHandle::~CurlHandle() {
    if (handle_)
        curl_easy_cleanup(handle_);
}

void CurlHeaders::add(const std::string& line) {
    // A failed append returns null and leaves the list intact, so list_ keeps it for the
    // destructor.
    curl_slist* longer = curl_slist_append(list_, line.c_str());
    if (!longer)
        throw std::bad_alloc();
    list_ = longer;
}
