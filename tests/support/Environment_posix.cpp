/*
 * Wraps setenv, which overwrites any existing value, and unsetenv, for the test process.
 */
#include <cstdlib>

#include "tests/support/Environment.h"

namespace quenlo::test {

void SetVariable(const std::string& name, const std::string& value) {
    ::setenv(name.c_str(), value.c_str(), 1);
}

void ClearVariable(const std::string& name) {
    ::unsetenv(name.c_str());
}

}  // namespace quenlo::test
