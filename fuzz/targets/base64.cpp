// Base64 encoding: every input gives four characters per three bytes from the alphabet, padded.
#include <cstdlib>

#include "base/base64.h"
#include "fuzz_support.h"

// Encodes the input and aborts when the length or a character breaks the padded form, so a wrong
// result ends the run just as a crash does.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    prepareFuzzProcess();
    const std::string text = base64Encode(data, size);
    // Rounds up to whole groups: 4 bytes give 6 / 3 * 4 = 8 characters, and empty input gives 0.
    if (text.size() != (size + 2) / 3 * 4) std::abort();
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool alphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                              c == '+' || c == '/';
        // Adding to i rather than subtracting from the size avoids unsigned wrap-around.
        const bool padding = c == '=' && i + 2 >= text.size();
        if (!alphabet && !padding) std::abort();
    }
    return 0;
}

FuzzSeeds fuzzSeeds() {
    // The explicit length keeps the leading zero byte, at which a plain C string would end.
    return {{"empty", ""}, {"one", "a"}, {"two", "ab"}, {"three", "abc"}, {"binary", std::string("\0\xFF\x10\x80", 4)}};
}
