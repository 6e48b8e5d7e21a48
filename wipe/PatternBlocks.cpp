/*
 * Builds the byte blocks a method's passes write, from its pass table. The constructor sizes the
 * buffers the method needs: the complement and second random blocks for DoD, the triple block for
 * Gutmann. prepareRepetition must run before each repetition's blockForPass calls, since it draws
 * the random blocks and the random-byte values those calls hand out. The returned spans point into
 * this object's own buffers.
 */
#include "wipe/PatternBlocks.h"

#include <algorithm>

#include "wipe/RandomSource.h"

namespace quenlo::wipe {

void FillTriplePattern(const TriplePattern& pattern,
                       std::span<std::uint8_t, kTripleBlockBytes> block) {
    // Cell c takes pattern[c % 3] and fills bytes 2c and 2c+1, low byte first; for example, cell 4
    // uses pattern[1] at bytes 8 and 9.
    for (std::size_t cell = 0; cell < kTripleRepetitions * 3; ++cell) {
        const char16_t unit = pattern[cell % 3];
        block[cell * 2] = static_cast<std::uint8_t>(unit & 0xFF);
        block[cell * 2 + 1] = static_cast<std::uint8_t>(unit >> 8);
    }
}

PatternBlocks::PatternBlocks(const WipeMethodInfo& method)
    : method_(method), write_(method.blockSize, 0) {
    if (method.method == wmDoD) {
        complement_.resize(method.blockSize);
        second_.resize(method.blockSize);
    }
    if (method.method == wmGutmann) {
        // The last cell is never written by a pattern; it stays zero.
        triple_.assign(kTripleBlockBytes, 0);
    }
}

void PatternBlocks::prepareRepetition() {
    if (method_.method == wmDoD) {
        for (std::size_t i = 0; i < write_.size(); ++i) {
            const auto c = static_cast<std::uint8_t>(RandomBetween(0, 255));
            write_[i] = c;
            complement_[i] = static_cast<std::uint8_t>(255 - c);
            second_[i] = static_cast<std::uint8_t>(RandomBetween(0, 255));
        }
    }
    // One slot per pass, so blockForPass can index by pass - 1; passes that are not random-byte
    // keep 0.
    randomBytes_.assign(method_.passes.size(), 0);
    for (std::size_t pass = 0; pass < method_.passes.size(); ++pass) {
        if (method_.passes[pass].kind == PatternKind::RandomByte) {
            randomBytes_[pass] = static_cast<std::uint8_t>(RandomBelow(255));
        }
    }
}

std::span<const std::uint8_t> PatternBlocks::blockForPass(int pass) {
    // Pass 1 reads passes[0].
    const PassPattern& pattern = method_.passes[static_cast<std::size_t>(pass - 1)];
    switch (pattern.kind) {
        case PatternKind::Byte:
            std::fill(write_.begin(), write_.end(), pattern.value);
            return write_;
        case PatternKind::RandomByte:
            std::fill(write_.begin(), write_.end(),
                      randomBytes_.at(static_cast<std::size_t>(pass - 1)));
            return write_;
        case PatternKind::RandomBlock:
            // This still holds R1 only while no Byte or RandomByte pass has refilled write_ since
            // prepareRepetition.
            return write_;
        case PatternKind::ComplementBlock:
            return complement_;
        case PatternKind::SecondRandomBlock:
            return second_;
        case PatternKind::Triple:
            // .at throws for a pattern index outside kTriplePatterns.
            FillTriplePattern(kTriplePatterns.at(pattern.value),
                              std::span<std::uint8_t, kTripleBlockBytes>(triple_));
            return triple_;
    }
    // Reached only for a value outside the listed kinds.
    return write_;
}

}  // namespace quenlo::wipe
