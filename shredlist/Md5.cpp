/*
 * Computes the MD5 digest of a byte string and gives it either as 32 lowercase hex digits or as
 * its first eight bytes in one integer. Md5State pads the input and feeds each 64-byte block to
 * Block, which mixes it into four 32-bit words. Both public functions read those words the same
 * way, low byte first.
 */
#include "shredlist/Md5.h"

#include <array>
#include <cstdint>

namespace quenlo::shredlist {
namespace {

// One constant per step of Block, in step order.
constexpr std::array<std::uint32_t, 64> kSines = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
// The rotation for each step. All lie between 4 and 23, so RotateLeft never shifts by 32, which
// would be undefined.
constexpr std::array<int, 64> kShifts = {
    7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 5,  9,  14, 20, 5,  9,
    14, 20, 5,  9,  14, 20, 5,  9,  14, 20, 4,  11, 16, 23, 4,  11, 16, 23, 4,  11, 16, 23,
    4,  11, 16, 23, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21};

std::uint32_t RotateLeft(std::uint32_t value, int bits) {
    return (value << bits) | (value >> (32 - bits));
}

void Block(std::array<std::uint32_t, 4>& state, const unsigned char* block) {
    std::array<std::uint32_t, 16> words{};
    for (std::size_t i = 0; i < 16; ++i) {
        // Each block is read as sixteen words, low byte first.
        words[i] = std::uint32_t{block[i * 4]} | (std::uint32_t{block[i * 4 + 1]} << 8) |
                   (std::uint32_t{block[i * 4 + 2]} << 16) |
                   (std::uint32_t{block[i * 4 + 3]} << 24);
    }
    auto [a, b, c, d] = state;
    for (std::size_t i = 0; i < 64; ++i) {
        std::uint32_t f = 0;
        std::size_t g = 0;
        // Four groups of sixteen steps, each with its own mixing function and its own order of
        // reading the words; step 16, for example, reads word (5*16+1)%16 = 1.
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (d & b) | (~d & c);
            g = (5 * i + 1) % 16;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
        }
        // The four words move one place each step; only b takes the newly mixed value.
        const std::uint32_t next = d;
        d = c;
        c = b;
        b = b + RotateLeft(a + f + kSines[i] + words[g], kShifts[i]);
        a = next;
    }
    // The block's result is added to the state it started from, not put in its place.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

std::array<std::uint32_t, 4> Md5State(std::string_view data) {
    std::array<std::uint32_t, 4> state = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    // Whole blocks are read straight from the input; only the remainder is copied.
    std::size_t whole = data.size() / 64;
    for (std::size_t i = 0; i < whole; ++i) {
        Block(state, reinterpret_cast<const unsigned char*>(data.data()) + i * 64);
    }
    // The tail, a 1 bit, zeros, and the length in bits.
    std::string tail(data.substr(whole * 64));
    tail += static_cast<char>(0x80);
    // Example: 3 bytes become 4 with the 0x80 byte, 56 with zeros, and 64 with the length, making
    // one block. 56 bytes would make 57, so padding runs to 120 and the tail is two blocks.
    while (tail.size() % 64 != 56) {
        tail += '\0';
    }
    // The length goes in as a count of bits, low byte first.
    const std::uint64_t bits = static_cast<std::uint64_t>(data.size()) * 8;
    for (int i = 0; i < 8; ++i) {
        tail += static_cast<char>((bits >> (8 * i)) & 0xFF);
    }
    for (std::size_t i = 0; i < tail.size(); i += 64) {
        Block(state, reinterpret_cast<const unsigned char*>(tail.data()) + i);
    }
    return state;
}

}  // namespace

std::uint64_t Md5Prefix(std::string_view data) {
    const std::array<std::uint32_t, 4> state = Md5State(data);
    // The digest's first eight bytes, the first one highest, as its
    // hexadecimal form reads.
    std::uint64_t prefix = 0;
    // state[0]'s low byte is the digest's first byte, so it lands in the top eight bits.
    for (std::size_t w = 0; w < 2; ++w) {
        for (int i = 0; i < 4; ++i) {
            prefix = (prefix << 8) | ((state[w] >> (8 * i)) & 0xFF);
        }
    }
    return prefix;
}

std::string Md5Hex(std::string_view data) {
    const std::array<std::uint32_t, 4> state = Md5State(data);
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (std::uint32_t word : state) {
        for (int i = 0; i < 4; ++i) {
            const auto byte = static_cast<unsigned>((word >> (8 * i)) & 0xFF);
            hex += kDigits[byte >> 4];
            hex += kDigits[byte & 0xF];
        }
    }
    return hex;
}

}  // namespace quenlo::shredlist
