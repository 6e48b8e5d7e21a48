// qnreg: Quenlo's registry store from the command line; see RegTool.h and
// docs/qnreg.1.

#include <iostream>
#include <string>
#include <vector>

#include "app/cli/RegTool.h"
#include "platform/Console.h"
#include "platform/Process.h"
#include "platform/Registry.h"

int main(int argc, char** argv) {
    quenlo::platform::UseUtf8Console();
    const std::vector<std::string> arguments = quenlo::platform::commandLineArguments(argc, argv);
    return quenlo::cli::RunRegTool(arguments, quenlo::platform::currentUserRegistry(), std::cin,
                                   std::cout, std::cerr);
}
