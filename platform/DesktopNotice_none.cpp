// Builds without a desktop notification service to speak to: nothing is
// shown, and the caller says what it has to say where it can.

#include "platform/DesktopNotice.h"

namespace quenlo::platform {

bool ShowDesktopNotice(const std::string& /*summary*/, const std::string& /*body*/) {
    return false;
}

}  // namespace quenlo::platform
