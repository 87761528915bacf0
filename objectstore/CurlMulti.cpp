/*
 * Drives a transfer from the caller's thread: add() the handle, alternate perform() and wait()
 * until a result comes, then remove() it.
 */
#include "objectstore/CurlMulti.h"

#include <new>

CurlMulti::CurlMulti() : multi_(curl_multi_init()) {
    if (!multi_)
        throw std::bad_alloc();
}

CurlMulti::~CurlMulti() {
    curl_multi_cleanup(multi_);
}

void CurlMulti::add(CURL* easy) {
    if (curl_multi_add_handle(multi_, easy) != CURLM_OK)
        throw std::bad_alloc();
}

void CurlMulti::remove(CURL* easy) noexcept {
    curl_multi_remove_handle(multi_, easy);
}

CURLcode CurlMulti::perform() {
    int running = 0;
    curl_multi_perform(multi_, &running);
    int left = 0;
    // Reading a message takes it off libcurl's queue, so a transfer's result is returned only
    // once.
    while (CURLMsg* message = curl_multi_info_read(multi_, &left))
        if (message->msg == CURLMSG_DONE)
            return message->data.result;
    return CURLE_AGAIN;
}

void CurlMulti::wait(std::chrono::milliseconds timeout) {
    curl_multi_poll(multi_, nullptr, 0, static_cast<int>(timeout.count()), nullptr);
}
