#pragma once

// The settings dialog. Its controls are the live holders of the settings:
// the program takes the settings in force from them (ApplySettings), and the
// store reads and writes them.

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <filesystem>
#include <functional>

#include "app/SettingsStore.h"

namespace quenlo::gui {

class TfrmSettings : public QDialog, public app::SettingsControls {
    Q_OBJECT
public:
    TfrmSettings();
    void FormCreate();

    QTabWidget* PageControl1;
    QCheckBox* WindowsShell;
    QCheckBox* ConfirmShreddFiles;
    QCheckBox* ConfirmAddRemoveFiles;
    QCheckBox* AskAlgorithm;
    QComboBox* DefaultAlgorithm;
    QCheckBox* TopTitle;
    QCheckBox* Maximized;
    QCheckBox* VerifyShredding;
    QCheckBox* TrimFreeSpace;
    QCheckBox* WipeClusterTips;
    QCheckBox* ShredTraces;
    // A JSON report of each job, written to ReportFolder.
    QCheckBox* KeepReports;
    QLineEdit* ReportFolder;
    QPushButton* bReportFolder;
    // Which file managers have the entries, for all users (a package) and
    // for this user; read at every show.
    QLabel* labShellInstalled;
    QPushButton* btnOk;
    QPushButton* btnCancel;
    QPushButton* btnHelp;

    void StoreSettings();
    void RestoreSettings();
    void btnOkClick();
    void btnCancelClick();
    void btnHelpClick();
    // How a registration ended: its exit status and what it reported.
    using RegistrationEnded = std::function<void(int status, const std::string& report)>;
    // Runs the registration of the file-manager integration for the box's
    // new state; `onEnded`, when given, is called once it ended, on another
    // thread. Throws when the command cannot be started.
    void WindowsShellClick(RegistrationEnded onEnded = {});

    // How the registration is run: (register?, ended) -> starts the command,
    // throws on failure. Tests put a recording one in place.
    using Registration = std::function<void(bool install, RegistrationEnded onEnded)>;
    static void setRegistration(Registration registration);

    // app::SettingsControls
    bool checked(std::string_view box) const override;
    void setChecked(std::string_view box, bool state) override;
    std::int32_t itemIndex() const override;
    void setItemIndex(std::int32_t index) override;
    std::string reportFolder() const override;
    void setReportFolder(const std::string& folder) override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;

private:
    void ShowRestartNotice();
    QWidget* MakeReportFolderRow();
    QGroupBox* MakeShellGroup();
    // OK, Cancel and Help, one above the other.
    QBoxLayout* MakeButtons();
    void ConnectControls();
    QCheckBox* box(std::string_view name) const;
    void FormClose();
    bool restoring_ = false;
};

}  // namespace quenlo::gui
