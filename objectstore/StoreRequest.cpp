/*
 * Carries out one signed request on a libcurl handle that the caller lends. The constructor sets
 * every option; then either perform() runs the transfer, or the caller drives the handle itself
 * and passes the result to finish(). Meanwhile libcurl calls the static callbacks with `this`, so
 * the StoreCall must stay in place until the transfer is over. The callbacks send body_ and fill
 * reply_, or feed the writer, and finish() turns the outcome into a StoreReply or an
 * ObjectStoreError.
 */
#include "objectstore/StoreRequest.h"

#include "objectstore/ObjectStoreError.h"
#include "objectstore/Sha256.h"
#include "objectstore/StoreReplies.h"

#include <algorithm>
#include <cstdio>

namespace {

// Stalled this long, a transfer counts as dropped (and is tried again).
constexpr long stallSeconds = 30;
// Bounds the connection phase alone; a transfer under way has no limit on its total time.
constexpr long connectSeconds = 10;

// Percent-encoding as Signature V4 wants it: only the unreserved characters
// stay, and the slashes of a key.
std::string encoded(const std::string& text, bool keepSlash) {
    std::string out;
    for (const char c : text) {
        // std::isalnum is undefined for negative values, which bytes above 127 have where char is
        // signed.
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || c == '-' || c == '_' || c == '.' || c == '~' ||
            (keepSlash && c == '/')) {
            out += c;
        } else {
            // Room for "%", two digits and the null. A space gives "%20", and "é" in UTF-8 gives
            // "%C3%A9".
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", byte);
            out += hex;
        }
    }
    return out;
}

// url() adds its own slash after the endpoint; one left here would give an empty path segment
// before the bucket.
std::string trimmedEndpoint(std::string endpoint) {
    while (endpoint.ends_with('/'))
        endpoint.pop_back();
    return endpoint;
}

} // namespace

std::string StoreCall::encodedKey(const std::string& key) {
    return encoded(key, true);
}

std::string StoreCall::url(const StoreSettings& settings, const ObjectAddress& object,
                           const std::map<std::string, std::string>& query) {
    // Without an endpoint the bucket is part of the AWS host name; with one it is the first
    // segment of the path, so the endpoint's host needs no name for each bucket.
    std::string url = settings.endpoint.empty()
                          ? "https://" + object.bucket + ".s3." + settings.region +
                                ".amazonaws.com/" + encoded(object.key, true)
                          : trimmedEndpoint(settings.endpoint) + "/" + object.bucket + "/" +
                                encoded(object.key, true);
    char separator = '?';
    // The map yields the names in sorted order. A name with an empty value keeps its "=", as in
    // "?uploads=", and a "/" in a value becomes "%2F".
    for (const auto& [name, value] : query) {
        url += separator + encoded(name, false) + "=" + encoded(value, false);
        separator = '&';
    }
    return url;
}

StoreCall::StoreCall(CurlHandle& handle, const StoreSettings& settings, const StoreRequest& request,
                     Writer writer, StopCheck stopCheck, RateLimit* sendLimit)
    : handle_(handle), settings_(settings), object_(request.object.text()),
      url_(url(settings, request.object, request.query)), body_(request.body),
      writer_(std::move(writer)), stopCheck_(std::move(stopCheck)), sendLimit_(sendLimit) {
    // Clears the options and callbacks of the previous request, which may point into a StoreCall
    // already destroyed; the reset keeps libcurl's open connections.
    handle_.reset();
    CURL* curl = handle_.get();
    // The body is read piece by piece through onRead, after the headers have gone, so its hash
    // must be computed beforehand.
    headers_.add("x-amz-content-sha256: " + sha256Hex(body_));
    if (!settings.sessionToken.empty())
        headers_.add("x-amz-security-token: " + settings.sessionToken);
    for (const std::string& line : request.headers)
        headers_.add(line);
    const std::string provider = "aws:amz:" + settings.region + ":s3";
    curl_easy_setopt(curl, CURLOPT_URL, url_.c_str());
    // Keeps libcurl from folding "/./" and "/../", which are legal in a key: folded, the URL would
    // name another object.
    curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);
    // Names the region and service outright, since a custom endpoint's host does not tell them.
    // The user name and password below serve as the signing keys.
    curl_easy_setopt(curl, CURLOPT_AWS_SIGV4, provider.c_str());
    curl_easy_setopt(curl, CURLOPT_USERNAME, settings.accessKey.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, settings.secretKey.c_str());
    // libcurl does not copy the list, so headers_ has to live as long as the transfer.
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers_.get());
    // Keeps libcurl's timeouts from using signals, which do not suit a program with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, connectSeconds);
    // Less than 1 byte per second for stallSeconds ends the transfer with a timeout, which
    // finish() reports with status 0.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, stallSeconds);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &StoreCall::onWrite);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &StoreCall::onHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
    if (stopCheck_) {
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &StoreCall::onProgress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
        // libcurl calls no progress function until this is turned off.
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    }
    if (settings.limitRate > 0) {
        const auto rate = static_cast<curl_off_t>(settings.limitRate);
        // A shared limit paces the sending in onRead, so libcurl's own cap is set for receiving
        // only.
        if (!sendLimit_)
            curl_easy_setopt(curl, CURLOPT_MAX_SEND_SPEED_LARGE, rate);
        curl_easy_setopt(curl, CURLOPT_MAX_RECV_SPEED_LARGE, rate);
    }
    if (request.method == "HEAD") {
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    } else if (request.method == "PUT" || request.method == "POST") {
        // Upload mode makes a PUT whose body comes from onRead; CUSTOMREQUEST changes just the
        // method's name, which is how a POST takes the same path. The size given lets libcurl
        // announce a Content-Length.
        curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, &StoreCall::onRead);
        curl_easy_setopt(curl, CURLOPT_READDATA, this);
        curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(body_.size()));
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    } else if (request.method != "GET") {
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
}

StoreReply StoreCall::perform() {
    return finish(curl_easy_perform(handle_.get()));
}

// Call it once, after the transfer has ended: it moves reply_ out.
StoreReply StoreCall::finish(CURLcode result) {
    if (result != CURLE_OK)
        throw ObjectStoreError({.status = 0,
                                .code = curl_easy_strerror(result),
                                .object = object_,
                                .endpoint = settings_.endpoint});
    reply_.status = status();
    // Redirects are not followed, so a 3xx is a failure too. The error's XML is in reply_.body
    // even when there is a writer, because onWrite puts it there.
    if (reply_.status >= 300)
        throw ObjectStoreError({.status = reply_.status,
                                .code = StoreReplies::firstText(reply_.body, "Code"),
                                .message = StoreReplies::firstText(reply_.body, "Message"),
                                .object = object_,
                                .endpoint = settings_.endpoint});
    return std::move(reply_);
}

long StoreCall::status() const {
    long code = 0;
    curl_easy_getinfo(handle_.get(), CURLINFO_RESPONSE_CODE, &code);
    return code;
}

std::size_t StoreCall::onWrite(char* data, std::size_t size, std::size_t count, void* call) {
    auto& self = *static_cast<StoreCall*>(call);
    const std::size_t bytes = size * count;
    // The status is known before the body, so an error's text never reaches the writer as object
    // data. The writer's result goes back unchanged: it may ask for a pause or stop the transfer.
    if (self.writer_ && self.status() < 300)
        return self.writer_(data, bytes);
    self.reply_.body.append(data, bytes);
    return bytes;
}

std::size_t StoreCall::onRead(char* data, std::size_t size, std::size_t count, void* call) {
    auto& self = *static_cast<StoreCall*>(call);
    // With 100,000 bytes to send and 98,000 gone, a 16,384-byte buffer gets 2,000. The next call
    // returns 0, the end of the body; the limiter is not asked then, as it takes only counts above
    // 0.
    std::size_t bytes = std::min(size * count, self.body_.size() - self.sent_);
    if (self.sendLimit_ && bytes > 0)
        bytes = self.sendLimit_->take(bytes);
    std::copy_n(self.body_.data() + self.sent_, bytes, data);
    self.sent_ += bytes;
    return bytes;
}

std::size_t StoreCall::onHeader(char* data, std::size_t size, std::size_t count, void* call) {
    auto& self = *static_cast<StoreCall*>(call);
    const std::string line(data, size * count);
    // The quotes around the ETag are kept, since If-Match and the list of parts send it back as it
    // came; only the blanks and line end around it go.
    if (line.size() > 5 && (line.starts_with("ETag:") || line.starts_with("etag:"))) {
        std::string value = line.substr(5);
        const auto first = value.find_first_not_of(' ');
        const auto last = value.find_last_not_of(" \r\n");
        self.reply_.etag = first == std::string::npos ? "" : value.substr(first, last - first + 1);
    }
    return size * count;
}

int StoreCall::onProgress(void* call, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // Anything but 0 makes libcurl abort the transfer, which finish() then throws as a failure of
    // status 0.
    return static_cast<StoreCall*>(call)->stopCheck_() ? 1 : 0;
}
