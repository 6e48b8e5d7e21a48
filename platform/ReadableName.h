#pragma once

// Names as the user reads them. A file name may hold any byte but '/' and
// NUL on Linux, and any UTF-16 unit on Windows: bytes that are no UTF-8,
// terminal control characters and the bidirectional controls would, printed
// as they are, be dropped by a terminal, move its cursor, or make one name
// read as another ("exe.txt" shown for "txt.exe" after U+202E). Every place
// that shows a name to the user (the command line, the questions, the
// windows) shows it through this one rule, so a name looks the same
// everywhere and never like another name.

#include <filesystem>
#include <string>
#include <string_view>

namespace quenlo::platform {

// `text` (UTF-8, or a name's raw bytes) with every byte that is not part of
// valid UTF-8 written "\xE9", every C0 control character and DEL written
// "\x0A", and every C1 control, line or paragraph separator and
// bidirectional control written "<U+202E>". Other text stays as it is.
std::string ReadableName(std::string_view text);

// A path's text (its bytes on POSIX, WTF-8 on Windows) shown that way.
std::string ReadablePath(const std::filesystem::path& path);

}  // namespace quenlo::platform
