#pragma once

#include <map>
#include <string>
#include <vector>

// What the store's XML answers hold (Qt's XML stream reader).
namespace StoreReplies {

// The text of the first element `name`; empty when there is none.
std::string firstText(const std::string& xml, const std::string& name);
// For each element `name`, the texts of its child elements by their names
// ("Contents" of a listing: "Key", "Size"...).
std::vector<std::map<std::string, std::string>> records(const std::string& xml,
                                                        const std::string& name);

} // namespace StoreReplies
