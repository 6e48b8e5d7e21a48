#pragma once

// MD5 (RFC 1321), only for the names other programs derive with it: the
// freedesktop thumbnail cache names a file's thumbnail by the MD5 of its URI.
// Not for anything that needs a secure hash.

#include <cstdint>
#include <string>
#include <string_view>

namespace quenlo::shredlist {

// The digest as 32 lower-case hexadecimal digits.
std::string Md5Hex(std::string_view data);
// The digest's first eight bytes as a number (its first 16 hexadecimal
// digits): enough to tell a million files apart, in an eighth of the space.
std::uint64_t Md5Prefix(std::string_view data);

}  // namespace quenlo::shredlist
