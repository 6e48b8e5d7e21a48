#pragma once

// The free-space wizard opened as the main window's command opens it, over a
// registry and prompts of the test's own (shared by the wizard's tests of
// both systems and of the Linux file systems).

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <chrono>
#include <functional>
#include <thread>

#include "app/ProgramRegistry.h"
#include "app/gui/Application.h"
#include "app/gui/Forms.h"
#include "app/gui/TfrmMain.h"
#include "freespace/DiskWiper.h"
#include "freespace/TfrmDiskSpace.h"
#include "freespace/WipeEstimate.h"
#include "shredlist/TfrmFiles.h"
#include "tests/freespace/FillFixture.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/support/TempDir.h"

namespace quenlo::gui {

inline constexpr const char* kStillRunning =
    "info:Wipe is still runing, please stop Wipe process first.";

// Carries out window events until `done` holds; false after a minute.
inline bool ProcessUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A wizard over a registry and prompts of the test's own, opened as the main
// window's command opens it, but shown without a modal loop so the test can
// drive it.
class Wizard : public ::testing::Test {
protected:
    void SetUp() override {
        app::SetProgramRegistry(registry.get());
        common::SetCurrentPrompts(&prompts);
    }
    void TearDown() override {
        if (frmDiskSpace != nullptr) {
            ProcessUntil([] { return !frmDiskSpace->RunAlive(); });
            delete frmDiskSpace;
        }
        ProcessUntil([] { return freespace::TDiskWiper::RunningThreads() == 0; });
        DestroyForms();
        TfrmFiles::setShellForTests(nullptr);
        app::SetProgramRegistry(nullptr);
        common::SetCurrentPrompts(nullptr);
    }

    TfrmDiskSpace& Open() {
        TfrmDiskSpace* wizard = CreateForm(frmDiskSpace);
        wizard->Notebook1->setCurrentIndex(0);
        wizard->UcitajDrajvove();
        wizard->show();
        return *wizard;
    }

    // The rows of LV as "icon caption".
    static std::vector<std::string> LogLines(const TfrmDiskSpace& wizard) {
        std::vector<std::string> lines;
        for (int row = 0; row < wizard.LV->rowCount(); ++row) {
            const QTableWidgetItem* item = wizard.LV->item(row, 0);
            lines.push_back(std::to_string(item->data(Qt::UserRole).toInt()) + " " +
                            item->text().toStdString());
        }
        return lines;
    }

    // A kept write rate, so the estimate never measures a write of its own.
    void KeepWriteRate() {
        registry->openKey(freespace::kWriteRateKey)
            ->writeDword(freespace::kWriteRateValue, 100'000);
    }

    test::TempDir dir;
    std::unique_ptr<platform::Registry> registry = platform::openRegistryStore(dir / "r.sqlite3");
    test::ScriptedPrompts prompts;
};

}  // namespace quenlo::gui
