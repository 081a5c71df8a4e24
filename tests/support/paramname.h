#pragma once

#include <cstddef>
#include <string>

// A parameterised case's name as GoogleTest and ctest accept it: the case's
// index (so two cases never share a name) and its label with every character
// that is not a letter or a digit turned into '_'. An empty label reads "empty".
inline std::string paramName(std::size_t index, const std::string &label)
{
    std::string name = std::to_string(index) + "_";
    if (label.empty()) {
        return name + "empty";
    }
    for (const char c : label.substr(0, 40)) {
        const bool plain =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        name += plain ? c : '_';
    }
    return name;
}
