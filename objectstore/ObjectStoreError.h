#pragma once

#include <stdexcept>
#include <string>

// A request the object store did not carry out: what() is a French sentence
// that says what failed and what to check, without any secret. Where the
// store's address comes from, what() names as this module reads it (the
// environment); a face that takes one too names its own with text().
class ObjectStoreError : public std::runtime_error {
public:
    enum class Kind {
        // No answer came: the address, the network.
        NoAnswer,
        // The store answered with an error.
        Refused,
        // The store's answer was not the one asked for (Failure::fault).
        WrongAnswer,
    };

    struct Failure {
        // The HTTP status, 0 when no answer came.
        long status = 0;
        // The store's code ("SignatureDoesNotMatch"), or libcurl's text
        // when no answer came.
        std::string code{};
        std::string message{};
        // What was asked: "s3://bucket/key".
        std::string object{};
        std::string endpoint{};
        // What this program found wrong in an answer the store gave (a part
        // of the object other than the one asked for), said in place of the
        // advice. Such a failure is not transient.
        std::string fault{};
    };

    explicit ObjectStoreError(const Failure& failure);

    const Failure& failure() const noexcept { return failure_; }
    Kind kind() const noexcept;
    // The sentence of what(), where a store that does not answer has its
    // address checked in `addressSources` ("AWS_ENDPOINT_URL" in what()).
    std::string text(const std::string& addressSources) const;
    // A failure that may pass: no answer, a dropped connection, a timeout,
    // the store busy or failing (5xx, SlowDown, RequestTimeout), but no
    // fault of an answer.
    bool transient() const noexcept;
    bool notFound() const noexcept { return failure_.status == 404; }

private:
    Failure failure_;
};
