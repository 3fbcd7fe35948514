// The Huffman decoder of archive entries. Input: uint32 decoded size (taken modulo 1 MB), then the run.
#include "data/huffman_codec.h"
#include "fuzz_support.h"
#include "support/archive_encoders.h"
#include "support/sample_payloads.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    prepareFuzzProcess();
    FuzzInput input(data, size);
    const std::size_t outSize = input.u32() % (1u << 20);
    const std::string run = input.rest();
    // Exactly the sizes given, so that a write past either end is caught.
    std::vector<std::uint8_t> src(run.begin(), run.end());
    std::vector<std::uint8_t> out(outSize);
    huffmanDecode(src.data(), src.size(), out.data(), out.size());
    return 0;
}

FuzzSeeds fuzzSeeds() {
    FuzzSeeds seeds;
    const std::vector<std::vector<std::uint8_t>> payloads = {sampleText(4000, 1), mixedPayload(20000, 2),
                                                             randomBytes(500, 3), {}};
    for (std::size_t i = 0; i < payloads.size(); ++i)
        seeds.emplace_back("payload-" + std::to_string(i),
                           fuzzU32(static_cast<std::uint32_t>(payloads[i].size())) +
                               fuzzBytes(huffmanEncode(payloads[i])));
    return seeds;
}
