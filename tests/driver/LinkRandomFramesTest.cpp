// The fuzz input of the link run on seeded random frames, so that the sanitizer builds
// (which cannot build the libFuzzer target) throw arbitrary bytes at the decoders too:
// random lengths, random bytes, and valid frames with random bytes spoilt.

#include "LinkFuzzInput.h"

#include <gtest/gtest.h>

#include <random>

namespace {

TEST(LinkRandomFrames, DecodersOfBothEndsTakeArbitraryBytes)
{
    LinkFuzzTarget target;
    std::mt19937 random(20);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> length(0, 300);
    for (int run = 0; run < 20000; ++run) {
        // Each input in its own allocation of exactly its size, so that a read past it shows.
        std::vector<uint8_t> bytes(static_cast<size_t>(length(random)));
        for (uint8_t& b : bytes) b = static_cast<uint8_t>(byte(random));
        if (run % 2 == 0 && bytes.size() >= 22) {
            // A frame of the link's type with a plausible length, so the checks behind the
            // header are reached.
            bytes[12] = 0x15;
            bytes[13] = 0xB3;
            bytes[14] = static_cast<uint8_t>(bytes.size() - 20 - (run % 7));
            bytes[15] = 0;
        }
        std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size() + (bytes.empty() ? 1 : 0)]);
        std::copy(bytes.begin(), bytes.end(), exact.get());
        target.Run(exact.get(), bytes.size());
    }
    EXPECT_TRUE(target.CountsAddUp());
    EXPECT_TRUE(target.StillAnswers());
}

} // namespace
