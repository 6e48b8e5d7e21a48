// The main of GUI tests: a real QApplication on the offscreen platform.

#include <gtest/gtest.h>

#include <QApplication>

#include "app/gui/ErrorHandlingApplication.h"
#include "shredlist/ShredJob.h"

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    quenlo::gui::ErrorHandlingApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    // The windows' questions must not depend on the storage of the machine
    // the tests run on; the caveats themselves are tested in the core.
    quenlo::shredlist::ShredJob::SetStorageCaveatSource(
        [](const std::vector<std::filesystem::path>&) { return std::vector<std::string>{}; });
    return RUN_ALL_TESTS();
}
