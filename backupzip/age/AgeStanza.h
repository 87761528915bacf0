#pragma once

#include <string>
#include <vector>

// One recipient stanza of an age header: "-> type args...", then its body in base64.
struct AgeStanza {
    std::string type{};
    std::vector<std::string> args{};
    std::vector<unsigned char> body{};

    // Its lines as age writes them: the body wrapped at 64 columns, its last line shorter
    // (empty when the body fills whole lines).
    void appendTo(std::string& header) const;
};
