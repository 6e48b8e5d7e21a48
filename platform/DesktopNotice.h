#pragma once

// A short notice on the desktop that needs no click: the freedesktop
// notification service over the session's D-Bus where one runs; nothing
// where none does (and on Windows, where this program shows none).

#include <string>

namespace quenlo::platform {

// Shows `summary` with `body` below it; false when no notification service
// took it.
bool ShowDesktopNotice(const std::string& summary, const std::string& body);

}  // namespace quenlo::platform
