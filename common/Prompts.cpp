/*
 * Keeps the installed prompt service in one file-local pointer; null until set.
 */
#include "common/Prompts.h"

namespace quenlo::common {
namespace {
Prompts* current = nullptr;
}

Prompts* CurrentPrompts() {
    return current;
}
void SetCurrentPrompts(Prompts* prompts) {
    current = prompts;
}

}  // namespace quenlo::common
