// The Huffman decoder of archive entries.
#include "data/huffman_codec.h"
#include "fuzz_support.h"
#include "support/archive_encoders.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    prepareFuzzProcess();
    decodeInput(data, size, huffmanDecode);
    return 0;
}

FuzzSeeds fuzzSeeds() {
    // Seeds are made by the matching encoder, so the fuzzer starts from streams the decoder can
    // follow beyond their first bytes.
    return encodedSeeds([](const std::uint8_t* data, std::size_t size) { return huffmanEncode(data, size); });
}
