// Writes COUNT values named PREFIX0, PREFIX1, ... into KEY of the current
// user's registry, one call each, for the test of two writers at once:
//   quenlo_registry_writer KEY PREFIX COUNT

#include <cstdio>
#include <string>

#include "platform/Registry.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: quenlo_registry_writer KEY PREFIX COUNT\n");
        return 2;
    }
    const int count = std::stoi(argv[3]);
    int failed = 0;
    for (int i = 0; i < count; ++i) {
        auto key = quenlo::platform::currentUserRegistry().openKey(argv[1]);
        if (!key || !key->writeString(argv[2] + std::to_string(i), std::to_string(i))) {
            ++failed;
        }
    }
    return failed == 0 ? 0 : 1;
}
