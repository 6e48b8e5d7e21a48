#include "app/report/Certificate.h"

namespace quenlo::report {

// The windows plug-in needs no window to render, and it knows the
// system's fonts.
const char* HeadlessPlatform() {
    return "";
}

}  // namespace quenlo::report
