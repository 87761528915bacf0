#pragma once

#include <string>

// The pieces of the sentences the workflow composes for its user.
namespace Sentence {

// `text` without its final full stop and blanks, for a text that goes on
// after it (". La base précédente a été remise en place").
std::string withoutFullStop(std::string text);

} // namespace Sentence
