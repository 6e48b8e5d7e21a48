#include <cstdlib>

#include "tests/support/Environment.h"

namespace quenlo::test {

// The narrow environment is the one std::getenv reads.
void SetVariable(const std::string& name, const std::string& value) {
    ::_putenv_s(name.c_str(), value.c_str());
}

void ClearVariable(const std::string& name) {
    ::_putenv_s(name.c_str(), "");
}

}  // namespace quenlo::test
