/*
 * Builds the modal settings dialog, with check boxes, the default wipe-method list and a
 * report-folder row on four tabs and OK, Cancel and Help beside them. Other code reads and writes
 * the controls by object name through checked/setChecked, itemIndex and reportFolder, while
 * StoreSettings and RestoreSettings hand the whole dialog to the app layer against the program
 * registry. Each show restores the stored values and the integration status text. Every close,
 * whether OK, Cancel or the close box, passes through done(), which has the main window apply the
 * settings unless the program runs in shell mode. Toggling the shell box runs a registration:
 * either a replaced Registration function or the shell-extension command through a process
 * launcher.
 */
#include "app/gui/TfrmSettings.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <algorithm>
#include <stdexcept>

#include "app/ProgramRegistry.h"
#include "app/ShellRegistration.h"
#include "app/StartupMode.h"
#include "app/WebSite.h"
#include "app/gui/FileChooser.h"
#include "app/gui/Forms.h"
#include "app/gui/Pictures.h"
#include "app/gui/ProgramShell.h"
#include "app/gui/Skin.h"
#include "app/gui/TfrmMain.h"
#include "common/Prompts.h"
#include "platform/PathText.h"
#include "platform/Storage.h"
#include "platform/qt/QtShell.h"
#include "wipe/WipeMethods.h"

namespace quenlo::gui {
namespace {

// One Registration shared by every dialog, made on first use and empty until setRegistration fills
// it. While it is filled, WindowsShellClick calls it in place of starting the shell-extension
// command.
TfrmSettings::Registration& registration() {
    static TfrmSettings::Registration instance;
    return instance;
}

// The object name is the key that box() searches for, so each name here must match the names the
// stored settings use.
QCheckBox* MakeBox(const char* name, const char* caption, bool checked) {
    auto* box = new QCheckBox(caption);
    box->setObjectName(name);
    box->setChecked(checked);
    return box;
}

// The stretch after the widgets keeps them at their natural height at the top of the box.
QGroupBox* Group(const char* caption, std::initializer_list<QWidget*> widgets) {
    auto* group = new QGroupBox(caption);
    auto* layout = new QVBoxLayout(group);
    for (QWidget* widget : widgets) {
        layout->addWidget(widget);
    }
    layout->addStretch();
    return group;
}

QWidget* Page(std::initializer_list<QWidget*> groups) {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    for (QWidget* group : groups) {
        layout->addWidget(group);
    }
    layout->addStretch();
    return page;
}

}  // namespace

// Applies to every later shell-box change on any dialog. An empty Registration brings back the
// real command.
void TfrmSettings::setRegistration(Registration newRegistration) {
    registration() = std::move(newRegistration);
}

TfrmSettings::TfrmSettings() {
    setObjectName("frmSettings");
    setWindowTitle("Settings");
    // A first size only; it is set again once the layout can report its size hint.
    setFixedSize(377, 267);
    setModal(true);

    WindowsShell = MakeBox("WindowsShell", "Enable Shell Integration (Right Click)", true);
    ConfirmShreddFiles = MakeBox("ConfirmShreddFiles", " When Shred Files", true);
    ConfirmAddRemoveFiles =
        MakeBox("ConfirmAddRemoveFiles", " When removing files from list", true);
    AskAlgorithm = MakeBox("AskAlgorithm", " Always ask for secure algorithm", true);
    // Hidden but still listed in box(), so its stored value can still be read and written.
    AskAlgorithm->setVisible(false);
    TopTitle = MakeBox("TopTitle", "Visible", true);
    Maximized = MakeBox("Maximized", "Run Maximized", false);
    VerifyShredding = MakeBox("VerifyShredding", "Verify files after shredding", false);
    TrimFreeSpace = MakeBox("TrimFreeSpace", "Trim free space after a wipe", false);
    ShredTraces = MakeBox("ShredTraces", "Shred thumbnails and recent-file entries", true);
    WipeClusterTips = MakeBox("WipeClusterTips", "Wipe cluster tips (NTFS, exFAT, FAT)", false);
    KeepReports = MakeBox("KeepReports", "Keep a report of each job", false);
    QWidget* folderRow = MakeReportFolderRow();
    // A setting this system's build cannot carry out is shown off, with why.
    if (const std::string why = platform::TrimFreeSpaceUnavailable(); !why.empty()) {
        TrimFreeSpace->setEnabled(false);
        TrimFreeSpace->setToolTip(QString::fromStdString(why) + ".");
    }
    DefaultAlgorithm = new QComboBox;
    DefaultAlgorithm->setObjectName("DefaultAlgorithm");
    DefaultAlgorithm->setEditable(false);
    for (const auto& method : wipe::WipeMethods()) {
        DefaultAlgorithm->addItem(QString::fromUtf8(
            method.listText.data(), static_cast<qsizetype>(method.listText.size())));
    }
    // The index counts into the list just filled, so it relies on the combo order being
    // WipeMethods() order.
    DefaultAlgorithm->setCurrentIndex(wipe::kDefaultWipeMethod);

    QGroupBox* shellGroup = MakeShellGroup();
    auto* confirmations =
        Group(" Confirmations ", {ConfirmShreddFiles, ConfirmAddRemoveFiles, AskAlgorithm});
    // Hidden again after Group has placed it in the layout, so it takes no room.
    AskAlgorithm->hide();

    PageControl1 = new QTabWidget;
    PageControl1->setObjectName("PageControl1");
    PageControl1->addTab(Page({shellGroup, confirmations}), "Program Settings");
    PageControl1->addTab(Page({Group(" Default secure algorithm ", {DefaultAlgorithm}),
                               Group(" Thoroughness ", {VerifyShredding, TrimFreeSpace, ShredTraces,
                                                        WipeClusterTips})}),
                         "Algorithms");
    PageControl1->addTab(
        Page({Group(" Show Top Title ", {TopTitle}), Group(" Program start ", {Maximized})}),
        "Visual Options");
    PageControl1->addTab(Page({Group(" Job reports ", {KeepReports, folderRow})}), "Reports");

    PageControl1->setUsesScrollButtons(false);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(PageControl1, 1);
    layout->addLayout(MakeButtons());

    ApplyDialogSkin(this);
    // Drawn 377 pixels wide for three tabs; with the fourth, and in a wider
    // font, the captions and controls may need more: the dialog then grows
    // just enough to show each one whole (its tab bar never scrolls).
    setFixedSize(std::max(377, sizeHint().width()), 267);
    // Connected last, so that building the controls fires none of the handlers.
    ConnectControls();
}

// The file-manager menu's box with what the system holds of it.
QGroupBox* TfrmSettings::MakeShellGroup() {
    // The shield that marks a setting needing the administrator's consent,
    // beside its text.
    auto* elevationRow = new QWidget;
    auto* elevationLayout = new QHBoxLayout(elevationRow);
    elevationLayout->setContentsMargins(0, 0, 0, 0);
    auto* shield = new QLabel;
    shield->setObjectName("imgShield");
    shield->setPixmap(Picture("shield", QSize(16, 16)));
    auto* elevation = new QLabel("Elevation Required");
    elevation->setObjectName("labElevation");
    elevationLayout->addWidget(shield);
    elevationLayout->addWidget(elevation);
    elevationLayout->addStretch();
    // The file-manager entries are the user's own on every system (no
    // administrator's consent), so the shield is not shown.
    elevationRow->hide();
    labShellInstalled = new QLabel;
    labShellInstalled->setObjectName("labShellInstalled");
    labShellInstalled->setWordWrap(true);
    QFont small = labShellInstalled->font();
    // Scales the label's font to 85 %, for example 10 pt becomes 8.5 pt.
    small.setPointSizeF(small.pointSizeF() * 0.85);
    labShellInstalled->setFont(small);
    return Group(" Windows Shell Integration ", {WindowsShell, elevationRow, labShellInstalled});
}

QBoxLayout* TfrmSettings::MakeButtons() {
    btnOk = new QPushButton("OK");
    btnOk->setObjectName("btnOk");
    btnCancel = new QPushButton("Cancel");
    btnCancel->setObjectName("btnCancel");
    btnHelp = new QPushButton("Help");
    btnHelp->setObjectName("btnHelp");
    for (QPushButton* button : {btnOk, btnCancel, btnHelp}) {
        button->setFixedWidth(75);
    }
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnHelp);
    buttons->addStretch();
    return buttons;
}

void TfrmSettings::ConnectControls() {
    connect(btnOk, &QPushButton::clicked, this, &TfrmSettings::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmSettings::btnCancelClick);
    connect(btnHelp, &QPushButton::clicked, this, &TfrmSettings::btnHelpClick);
    // A user's click: a failure to start the command is shown, the box keeps
    // its new state. A restore's change goes through setChecked instead.
    connect(WindowsShell, &QCheckBox::toggled, this, [this] {
        // setChecked sets restoring_ around its own change and then calls WindowsShellClick
        // itself. Returning here keeps the command from running twice and lets its errors reach
        // that caller.
        if (restoring_) {
            return;
        }
        try {
            WindowsShellClick();
        } catch (const std::exception& error) {
            // With no prompts installed, the error is dropped and the box keeps its new state.
            if (common::Prompts* prompts = common::CurrentPrompts()) {
                prompts->error(error.what());
            }
        }
    });
}

// The report folder, with the chooser that fills it; usable while
// "Keep a report of each job" is checked.
QWidget* TfrmSettings::MakeReportFolderRow() {
    ReportFolder = new QLineEdit;
    ReportFolder->setObjectName("ReportFolder");
    // Documents, where a user looks for what the program made for them.
    ReportFolder->setText(
        platform::displayText(platform::pathFromText(QStandardPaths::writableLocation(
                                  QStandardPaths::DocumentsLocation)) /
                              "Quenlo Reports"));
    ReportFolder->setToolTip(
        "Each job writes a report (JSON) here: what it destroyed, with which method, and "
        "what stayed. Paths appear only as salted hashes.");
    bReportFolder = new QPushButton("Browse...");
    bReportFolder->setObjectName("bReportFolder");
    auto* folderRow = new QWidget;
    auto* folderLayout = new QHBoxLayout(folderRow);
    folderLayout->setContentsMargins(0, 0, 0, 0);
    folderLayout->addWidget(ReportFolder, 1);
    folderLayout->addWidget(bReportFolder);
    // A cancelled chooser returns nothing, which leaves the current text untouched.
    connect(bReportFolder, &QPushButton::clicked, this, [this] {
        if (const auto folder = FileChooser::chooseFolder(this)) {
            ReportFolder->setText(platform::displayText(*folder));
        }
    });
    // toggled fires only on a change, so the call after the connect sets the starting state.
    // KeepReports starts unchecked, so the row starts disabled.
    const auto followBox = [this, folderRow] { folderRow->setEnabled(KeepReports->isChecked()); };
    connect(KeepReports, &QCheckBox::toggled, this, followBox);
    followBox();
    return folderRow;
}

void TfrmSettings::FormCreate() {
    // In shell mode there is no main window settings to apply.
    if (!app::IsShellMode() && frmMain != nullptr) {
        frmMain->ApplySettings();
    }
}

// A linear search over the eleven boxes by object name. An unknown name throws
// std::invalid_argument rather than returning null.
QCheckBox* TfrmSettings::box(std::string_view name) const {
    for (QCheckBox* candidate :
         {WindowsShell, ConfirmShreddFiles, ConfirmAddRemoveFiles, AskAlgorithm, TopTitle,
          Maximized, VerifyShredding, TrimFreeSpace, ShredTraces, WipeClusterTips, KeepReports}) {
        if (candidate->objectName().toStdString() == name) {
            return candidate;
        }
    }
    throw std::invalid_argument("no such setting");
}

std::string TfrmSettings::reportFolder() const {
    // Converts the shown text back to a path, then to native text, the reverse of setReportFolder.
    return platform::pathToNativeText(platform::pathFromText(ReportFolder->text()));
}

void TfrmSettings::setReportFolder(const std::string& folder) {
    ReportFolder->setText(platform::displayText(platform::nativeTextToPath(folder)));
}

bool TfrmSettings::checked(std::string_view name) const {
    return box(name)->isChecked();
}

void TfrmSettings::setChecked(std::string_view name, bool state) {
    QCheckBox* target = box(name);
    // Same state: no toggled signal and no registration, so restoring unchanged values starts no
    // command.
    if (target->isChecked() == state) {
        return;
    }
    // The flag makes the toggled handler return early. The call below then runs the registration
    // directly, so exceptions propagate to the caller instead of being shown.
    restoring_ = true;
    target->setChecked(state);
    restoring_ = false;
    if (target == WindowsShell) {
        WindowsShellClick();  // as a user's click would; errors reach the caller
    }
}

std::int32_t TfrmSettings::itemIndex() const {
    return DefaultAlgorithm->currentIndex();
}

void TfrmSettings::setItemIndex(std::int32_t index) {
    DefaultAlgorithm->setCurrentIndex(index);
}

// Called only from OK, so Cancel and the close box leave the stored values as they were.
void TfrmSettings::StoreSettings() {
    app::StoreSettings(app::ProgramRegistry(), *this);
}

void TfrmSettings::RestoreSettings() {
    app::RestoreSettings(app::ProgramRegistry(), *this);
}

void TfrmSettings::WindowsShellClick(RegistrationEnded onEnded) {
    // Read after the toggle, so checked means install and unchecked means remove.
    const bool install = WindowsShell->isChecked();
    // The replacement receives the same install flag and end callback, and the launcher is never
    // used.
    if (registration()) {
        registration()(install, std::move(onEnded));
        ShowRestartNotice();
        return;
    }
    // A static launcher lives as long as the program, not as long as this dialog.
    static platform::ProcessLauncher launcher;
    std::function<void(const platform::ProcessLauncher::Result&)> ended;
    // The callback is wrapped only when one is given; otherwise an empty function goes to the
    // command. The wrapper passes on only the status and the output.
    if (onEnded) {
        ended = [onEnded](const platform::ProcessLauncher::Result& result) {
            onEnded(result.status, result.output);
        };
    }
    // The command is looked for in the running executable's folder.
    app::RegisterShellExtension(launcher, platform::executablePath().parent_path(), install,
                                std::move(ended));
    ShowRestartNotice();
}

void TfrmSettings::ShowRestartNotice() {
    // A file manager that reads its menu only when it starts keeps showing
    // the old one: said where the change was made.
    const std::string notice = app::ShellRestartNotice();
    // An empty notice leaves the label as it was, showing the integration status.
    if (!notice.empty()) {
        labShellInstalled->setText(QString::fromStdString(notice));
        labShellInstalled->setVisible(true);
    }
}

void TfrmSettings::btnOkClick() {
    // Storing comes before accept(), because accept ends in done() and FormClose, where the main
    // window applies the settings.
    StoreSettings();
    accept();
}

void TfrmSettings::btnCancelClick() {
    reject();
}

void TfrmSettings::btnHelpClick() {
    ProgramShell().openWebAddress(app::WebPage(app::kHelpPage));  // failure ignored
}

void TfrmSettings::showEvent(QShowEvent* event) {
    // Each opening starts on the first tab.
    PageControl1->setCurrentIndex(0);
    // Restoring at every show discards edits left by an earlier Cancel.
    RestoreSettings();
    const std::string installed = app::IntegrationStatusText();
    labShellInstalled->setText(QString::fromStdString(installed));
    // The label takes no room when there is no status to show.
    labShellInstalled->setVisible(!installed.empty());
    QDialog::showEvent(event);
}

void TfrmSettings::FormClose() {
    if (!app::IsShellMode() && frmMain != nullptr) {
        frmMain->ApplySettings();
    }
}

// accept() and reject() both end here, so FormClose runs after every close, OK or Cancel alike.
void TfrmSettings::done(int result) {
    QDialog::done(result);
    FormClose();
}

void TfrmSettings::closeEvent(QCloseEvent* event) {
    // The close box: a close without storing; done() brings the settings in.
    event->ignore();
    reject();
}

}  // namespace quenlo::gui
