#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <string>

// What the user reads of a failure. A failure thrown while another was
// handled keeps it (Exception is a std::nested_exception), and its text most
// often holds that one's: each failure of the chain that has words of its
// own is said in those words, in place of its text, wherever that text
// stands. The face's words come first (what only it can name: its options,
// its fields), then the workflow's, for the facts the lower layers give
// without a sentence (a length the server's protocol refuses, a client
// library without the calls on databases). A failure worded by neither
// keeps its own text.
namespace FailureWords {

// The face's words for `fact`; none for a fact it leaves as it is.
using FaceWords = std::function<std::optional<std::string>(const std::exception& fact)>;

std::string of(const std::exception& failure, const FaceWords& face = {});

} // namespace FailureWords
