#pragma once

// What each pass of a Wipe method must leave, computed from the documented
// patterns and generator, kept apart from the program's own code so the
// expected bytes do not come from the code under test.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "wipe/WipeMethods.h"

namespace quenlo::wipe::reference {

// The generator as documented, kept apart from the program's own so the
// expected patterns do not come from the code under test.
struct ReferenceRandom {
    std::uint32_t state;
    std::uint32_t below(std::uint32_t n) {
        state = state * 134775813u + 1u;
        return static_cast<std::uint32_t>((static_cast<std::uint64_t>(state) * n) >> 32);
    }
};

inline std::string Tile(const std::string& block, std::size_t size) {
    std::string out;
    while (out.size() < size) {
        out += block.substr(0, std::min(block.size(), size - out.size()));
    }
    return out;
}

inline std::string Triple(const char (&bytes)[7]) {
    std::string block;
    for (int i = 0; i < 1000; ++i) {
        block.append(bytes, 6);
    }
    return block + std::string(2, '\0');
}

// What each pass of `method` must leave in a file of `size` bytes when the
// clock's counter is `counter`.
inline std::vector<std::string> ExpectedPasses(std::int32_t method, std::size_t size,
                                               std::uint32_t counter) {
    ReferenceRandom random{counter};
    auto fixed = [&](int value, std::size_t block) {
        return Tile(std::string(block, static_cast<char>(value)), size);
    };
    switch (method) {
        case wmSimpleOnePass:
            return {fixed(0xFF, 16384)};
        case wmSimpleTwoPass:
            return {fixed(0x00, 16384), fixed(0xFF, 16384)};
        case wmDoD: {
            std::string r1, complement, r2;
            for (int i = 0; i < 16384; ++i) {
                const auto c = random.below(255);
                r1 += static_cast<char>(c);
                complement += static_cast<char>(255 - c);
                r2 += static_cast<char>(random.below(255));
            }
            return {Tile(r1, size), Tile(complement, size), Tile(r2, size)};
        }
        case wmMilitary: {
            std::vector<std::string> passes;
            for (int value : {0x00, 0xFF, 0x55, 0xAA, 0xFF, 0x55, 0xAA, 0x00}) {
                passes.push_back(fixed(value, 32768));
            }
            return passes;
        }
        default: {
            const std::string triples[] = {
                Triple("\x19\x20\x49\x00\x24\x00"), Triple("\x49\x00\x24\x00\x19\x20"),
                Triple("\x24\x00\x19\x20\x49\x00"), Triple("\x6D\x00\xB6\x00\x55\x00"),
                Triple("\xB6\x00\x55\x00\x6D\x00"), Triple("\x55\x00\x6D\x00\xB6\x00")};
            const char* const kinds = "ARRRbbABCbbbbbbbbbbbbbbbbABCDEFRRRR";
            const int bytes[] = {0x55, 0xAA, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66,
                                 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
            std::vector<std::string> passes;
            int nextByte = 0;
            for (int p = 0; p < 35; ++p) {
                const char kind = kinds[p];
                if (kind == 'R') {
                    passes.push_back(fixed(static_cast<int>(random.below(255)), 32768));
                } else if (kind == 'b') {
                    passes.push_back(fixed(bytes[nextByte++], 32768));
                } else {
                    passes.push_back(Tile(triples[kind - 'A'], size));
                }
            }
            return passes;
        }
    }
}

}  // namespace quenlo::wipe::reference
