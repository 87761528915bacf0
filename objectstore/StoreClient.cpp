/*
 * Turns each operation on the store into a StoreRequest and passes it to send(), which repeats
 * sendOnce() until it succeeds or the failure must go to the caller. Each try is a new StoreCall
 * on the shared handle_, which is why a client serves one thread at a time. XML answers are read
 * with StoreReplies. A multipart upload goes from startUpload() through uploadPart() to
 * completeUpload() or abortUpload(), with the caller keeping the id and the ETags.
 */
#include "objectstore/StoreClient.h"

#include "objectstore/Backoff.h"
#include "objectstore/ObjectStoreError.h"
#include "objectstore/StoreReplies.h"

StoreClient::StoreClient(StoreSettings settings, const std::atomic<bool>* stop,
                         RateLimit* sendLimit)
    : settings_(std::move(settings)), stop_(stop), sendLimit_(sendLimit) {}

StoreReply StoreClient::send(const StoreRequest& request) {
    // A stop ends the wait between two tries within a step.
    constexpr std::chrono::milliseconds pauseStep{50};
    // Made anew for each request, so that the tries of one do not count against the next.
    Backoff backoff(settings_);
    for (;;) {
        try {
            return sendOnce(request);
        } catch (const ObjectStoreError& e) {
            // The stop is tested first: a transfer it cuts short fails with status 0, which
            // transient() would take for a lost connection worth another try.
            if (stopped() || !backoff.allows(e))
                throw;
        }
        backoff.wait(pauseStep, [this] { return !stopped(); });
    }
}

StoreReply StoreClient::sendOnce(const StoreRequest& request) {
    // The empty writer leaves the whole body in the reply.
    StoreCall call(
        handle_, settings_, request, {}, [this] { return stopped(); }, sendLimit_);
    return call.perform();
}

std::vector<std::string> StoreClient::list(const std::string& bucket, const std::string& prefix) {
    std::vector<std::string> keys;
    std::string token;
    do {
        // The delimiter makes the store group the deeper keys under "CommonPrefixes", which are
        // not read here; "Contents" holds the others.
        StoreRequest request{.object = {bucket, ""},
                             .query = {{"list-type", "2"}, {"prefix", prefix}, {"delimiter", "/"}}};
        if (!token.empty())
            request.query["continuation-token"] = token;
        const StoreReply reply = send(request);
        for (const auto& record : StoreReplies::records(reply.body, "Contents"))
            keys.push_back(record.at("Key"));
        // An empty token ends the loop, whether the listing is complete or a truncated page names
        // no next one.
        token = StoreReplies::firstText(reply.body, "IsTruncated") == "true"
                    ? StoreReplies::firstText(reply.body, "NextContinuationToken")
                    : "";
    } while (!token.empty());
    return keys;
}

void StoreClient::remove(const ObjectAddress& object) {
    send({.method = "DELETE", .object = object});
}

void StoreClient::copy(const ObjectAddress& from, const ObjectAddress& to) {
    // The source travels in a header, outside the URL that StoreCall encodes, so its key is
    // encoded here: "a b" goes as "a%20b", with slashes kept.
    const StoreReply reply = send({.method = "PUT",
                                   .object = to,
                                   .headers = {"x-amz-copy-source: /" + from.bucket + "/" +
                                               StoreCall::encodedKey(from.key)}});
    refuseLateError(reply, to);
}

StoreClient::ObjectInfo StoreClient::head(const ObjectAddress& object) {
    const StoreReply reply = send({.method = "HEAD", .object = object});
    curl_off_t length = 0;
    // Read before any other request, since the next StoreCall resets the handle. libcurl gives -1
    // for an unknown length, which becomes 0.
    curl_easy_getinfo(handle_.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    return {.size = length < 0 ? 0 : static_cast<std::uint64_t>(length), .etag = reply.etag};
}

void StoreClient::checkAccess(const ObjectAddress& object) {
    try {
        // A ranged GET and not head(), because the answer to HEAD has no body and so no code. The
        // code is needed to tell a missing object, which passes, from a missing bucket, which is a
        // 404 too.
        range(object, 0, 1);
    } catch (const ObjectStoreError& e) {
        const std::string& code = e.failure().code;
        // 416: an empty object has no first byte.
        if (code != "NoSuchKey" && code != "AccessDenied" && e.failure().status != 416)
            throw;
    }
}

// `count` must be above 0, as the header names the last byte included: first 100 and count 50 ask
// for "bytes=100-149".
std::string StoreClient::range(const ObjectAddress& object, std::uint64_t first,
                               std::uint64_t count) {
    return send({.object = object,
                 .headers = {"Range: bytes=" + std::to_string(first) + "-" +
                             std::to_string(first + count - 1)}})
        .body;
}

void StoreClient::put(const ObjectAddress& object, std::string_view data) {
    send({.method = "PUT", .object = object, .body = data});
}

std::string StoreClient::startUpload(const ObjectAddress& object) {
    const StoreReply reply = send({.method = "POST", .object = object, .query = {{"uploads", ""}}});
    return StoreReplies::firstText(reply.body, "UploadId");
}

// The ETag comes from the answer's header; completeUpload() needs it back.
std::string StoreClient::uploadPart(const ObjectAddress& object, const std::string& uploadId,
                                    int number, std::string_view data) {
    return send({.method = "PUT",
                 .object = object,
                 .query = {{"partNumber", std::to_string(number)}, {"uploadId", uploadId}},
                 .body = data})
        .etag;
}

// The position gives the part number: etags[0] goes with part 1, etags[1] with part 2. So the list
// must follow the numbers given to uploadPart(), from 1 and without gaps.
void StoreClient::completeUpload(const ObjectAddress& object, const std::string& uploadId,
                                 const std::vector<std::string>& etags) {
    std::string body = "<CompleteMultipartUpload>";
    for (std::size_t index = 0; index < etags.size(); ++index)
        body += "<Part><PartNumber>" + std::to_string(index + 1) + "</PartNumber><ETag>" +
                etags[index] + "</ETag></Part>";
    body += "</CompleteMultipartUpload>";
    const StoreReply reply =
        send({.method = "POST", .object = object, .query = {{"uploadId", uploadId}}, .body = body});
    refuseLateError(reply, object);
}

// A copy or the end of an upload may fail after their 200 has gone out: the
// error is then in the body.
void StoreClient::refuseLateError(const StoreReply& reply, const ObjectAddress& object) const {
    // The 500 replaces the real status, a success, so that the failure reads as the store's and
    // counts as transient. It is thrown after send() has returned, so send() does not try it
    // again.
    if (reply.body.find("<Error>") != std::string::npos)
        throw ObjectStoreError({.status = 500,
                                .code = StoreReplies::firstText(reply.body, "Code"),
                                .message = StoreReplies::firstText(reply.body, "Message"),
                                .object = object.text(),
                                .endpoint = settings_.endpoint});
}

void StoreClient::abortUpload(const ObjectAddress& object, const std::string& uploadId) {
    send({.method = "DELETE", .object = object, .query = {{"uploadId", uploadId}}});
}
