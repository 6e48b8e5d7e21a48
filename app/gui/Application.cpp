#include "app/gui/Application.h"

#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QTimer>

#include "app/InstallLayout.h"
#include "app/ProgramRegistry.h"
#include "app/gui/ErrorHandlingApplication.h"
#include "app/gui/Forms.h"
#include "app/gui/Pictures.h"
#include "app/gui/QtPrompts.h"
#include "app/gui/TfrmAbout.h"
#include "app/gui/TfrmMain.h"
#include "app/gui/TfrmSettings.h"
#include "common/Prompts.h"
#include "freespace/TfrmDiskSpace.h"
#include "freespace/WipeJournal.h"
#include "platform/PathText.h"
#include "shredlist/TfrmFiles.h"
#include "wipe/TfrmShred.h"

namespace quenlo::gui {
namespace {

// Ends the message loop when the main window is closed, shown or not (in
// "-shell" mode it closes before the loop even starts, so the quit is
// queued for the loop to find).
class MainFormWatcher : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Close) {
            QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
        }
        return QObject::eventFilter(watched, event);
    }
};

void WatchMainForm(QWidget* form) {
    form->installEventFilter(new MainFormWatcher(form));
}

}  // namespace

QWidget* CreateFormsForMode(app::StartupMode mode) {
    InstallQtPrompts();
    QWidget* mainForm = nullptr;
    switch (mode) {
        case app::StartupMode::Plain:
        case app::StartupMode::List:
            mainForm = CreateForm(frmMain);
            WatchMainForm(mainForm);
            CreateForm(frmSettings);
            CreateForm(frmShred);
            CreateForm(frmFiles);
            if (mode == app::StartupMode::List) {
                CreateForm(frmAbout);
            }
            break;
        case app::StartupMode::Shell:
            mainForm = CreateForm(frmShred);
            WatchMainForm(mainForm);
            CreateForm(frmSettings);
            CreateForm(frmFiles);
            CreateForm(frmAbout);
            break;
        case app::StartupMode::None:
            break;
    }
    return mainForm;
}

void DestroyForms() {
    delete frmDiskSpace;
    delete frmAbout;
    if (frmFiles != nullptr && frmFiles->parent() == nullptr) {
        delete frmFiles;  // not docked: the main window does not own it
    }
    delete frmSettings;
    delete frmShred;
    delete frmMain;
}

namespace {

void OfferToRemoveLeftTemporaryFiles(freespace::WipeJournal& journal) {
    common::Prompts* prompts = common::CurrentPrompts();
    if (prompts == nullptr) {
        return;
    }
    for (const std::filesystem::path& folder : journal.LeftTemporaryFolders()) {
        const std::string where = platform::pathToNativeText(folder);
        if (prompts->askYesNo("A Free-space wipe that was interrupted left its temporary files in "
                              "\"" +
                              where + "\", where they fill the drive.\nRemove them now?") &&
            !journal.RemoveLeftTemporaryFolder(folder)) {
            prompts->warning("The temporary files in \"" + where + "\" cannot all be removed.");
        }
    }
}

}  // namespace

int RunApplication(int argc, char** argv) {
    const app::StartupMode mode = app::ChooseStartupMode(argc, argv);
    if (mode == app::StartupMode::None) {
        return 0;  // not an error: nothing is created, shown or read
    }
    app::SetFirstArgument(argc > 1 ? argv[1] : "");

    ErrorHandlingApplication application(argc, argv);
    QApplication::setApplicationName("Quenlo ");
    QApplication::setWindowIcon(ProgramIcon());
    QGuiApplication::setDesktopFileName(app::kDesktopId);
    QApplication::setQuitOnLastWindowClosed(false);

    // Before the windows: what a Free-space wipe that was killed left.
    // A released reserve is put back at once; temporary files filling a
    // drive are offered for removal (not in shell mode, which asks nothing
    // but its own question).
    freespace::WipeJournal journal(app::ProgramRegistry());
    journal.RestoreReserves();
    journal.RestoreTipSizes();
    QWidget* mainForm = CreateFormsForMode(mode);
    if (mode != app::StartupMode::Shell) {
        mainForm->show();
        OfferToRemoveLeftTemporaryFiles(journal);
    }
    QApplication::exec();
    DestroyForms();
    return 0;
}

}  // namespace quenlo::gui
