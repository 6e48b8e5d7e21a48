#pragma once

// Setting and clearing the test process's environment variables, the same
// on every system (setenv on POSIX, _putenv_s on Windows).

#include <string>

namespace quenlo::test {

void SetVariable(const std::string& name, const std::string& value);
void ClearVariable(const std::string& name);

}  // namespace quenlo::test
