#pragma once
// Base64 (RFC 4648 alphabet, "=" padding, no line breaks).
#include <cstddef>
#include <string>

std::string base64Encode(const void* bytes, std::size_t byteCount);
