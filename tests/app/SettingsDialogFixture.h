#pragma once

// The settings dialog opened from the main window, over a registry and
// prompts of the test's own, with the shell integration's registration
// recorded instead of run.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "app/ProgramRegistry.h"
#include "app/gui/Application.h"
#include "app/gui/Forms.h"
#include "app/gui/TfrmMain.h"
#include "app/gui/TfrmSettings.h"
#include "common/ActiveSettings.h"
#include "common/ShellContract.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/support/TempDir.h"

namespace quenlo::gui {

class SettingsDialog : public ::testing::Test {
protected:
    void SetUp() override {
        app::SetProgramRegistry(registry.get());
        common::SetCurrentPrompts(&prompts);
        common::ActiveSettings = {};
        TfrmSettings::setRegistration(
            [this](bool install, const TfrmSettings::RegistrationEnded& onEnded) {
                registrations.push_back(install);
                if (failRegistration) {
                    throw std::runtime_error("No such file or directory");
                }
                if (onEnded) {
                    onEnded(registrationStatus, registrationReport);
                }
            });
    }
    void TearDown() override {
        DestroyForms();
        TfrmSettings::setRegistration({});
        app::SetProgramRegistry(nullptr);
        common::SetCurrentPrompts(nullptr);
    }
    void StartPlain() {
        CreateFormsForMode(app::StartupMode::Plain);
        frmMain->show();
        QApplication::processEvents();  // the posted restore runs
    }
    // Opens the dialog, lets `act` work on it, and returns once it closed.
    void WithDialog(const std::function<void(TfrmSettings&)>& act) {
        QTimer::singleShot(0, frmSettings, [&] { act(*frmSettings); });
        frmMain->gOptionsItems0Click();
    }
    std::unique_ptr<platform::RegistryKey> Settings() {
        return registry->openKey(shell::kSettingsKey);
    }

    test::TempDir dir;
    std::unique_ptr<platform::Registry> registry = platform::openRegistryStore(dir / "r.sqlite3");
    test::ScriptedPrompts prompts;
    std::vector<bool> registrations;
    bool failRegistration = false;
    // How the recorded registration ends, told to whoever waits for it.
    int registrationStatus = 0;
    std::string registrationReport;
};

}  // namespace quenlo::gui
