#pragma once
// Texts written as byte values, for the escape tests.
#include <initializer_list>
#include <string>

inline std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out.push_back(static_cast<char>(v));
    return out;
}
