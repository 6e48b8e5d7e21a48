#pragma once

// MD5 (RFC 1321), only for the names other programs derive with it: the
// freedesktop thumbnail cache names a file's thumbnail by the MD5 of its URI.
// Not for anything that needs a secure hash.

#include <string>
#include <string_view>

namespace quenlo::shredlist {

// The digest as 32 lower-case hexadecimal digits.
std::string Md5Hex(std::string_view data);

}  // namespace quenlo::shredlist
