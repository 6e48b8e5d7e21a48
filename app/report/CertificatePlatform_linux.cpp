/*
 * On Linux, certificates render with Qt's offscreen plug-in, which needs no display.
 */
#include "app/report/Certificate.h"

namespace quenlo::report {

const char* HeadlessPlatform() {
    return "offscreen";
}

}  // namespace quenlo::report
