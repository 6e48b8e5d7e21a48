/*
 * Builds the main window by hand out of panels: a title strip with the banner and Exit, the group
 * bar of commands beside a content panel, and a status bar with a notice label and a blinking link
 * pane. The shared list window frmFiles is docked into the content panel on each requested show,
 * and the saved list is loaded on the first show. The settings dialog's state is copied into
 * common::ActiveSettings through a posted event once the show completes. Group-bar items call the
 * handlers at the end, which pass the work on to frmFiles, the file chooser, the wizard, the
 * dialogs or the program shell.
 */
#include "app/gui/TfrmMain.h"

#include <algorithm>

#include <QApplication>
#include <QCoreApplication>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QScreen>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "app/FileVersion.h"
#include "app/MainWindowStore.h"
#include "app/ProgramRegistry.h"
#include "app/SettingsStore.h"
#include "app/ShellRegistration.h"
#include "app/WebSite.h"
#include "app/gui/FileChooser.h"
#include "app/gui/Forms.h"
#include "app/gui/Pictures.h"
#include "app/gui/ProgramShell.h"
#include "app/gui/Skin.h"
#include "app/gui/TfrmAbout.h"
#include "app/gui/TfrmSettings.h"
#include "common/ActiveSettings.h"
#include "common/Prompts.h"
#include "common/ShellContract.h"
#include "freespace/TfrmDiskSpace.h"
#include "platform/FileSystem.h"
#include "shredlist/TfrmFiles.h"

namespace quenlo::gui {
namespace {

// The Updates command reads its version from here; setVersionSource swaps the source, and a null
// source restores the running program's.
TfrmMain::VersionSource versionSource = &app::RunningFileVersionText;

const QColor kLinkText(0, 0, 128);  // navy
// The hover fill; showText compares against it to choose the dark link colour.
const QColor kHoverFill(255, 255, 0);

QString Text(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

void OpenPage(std::string_view page) {
    ProgramShell().openWebAddress(app::WebPage(page));  // failure ignored
}

QFrame* Panel(const char* name, QWidget* parent) {
    auto* panel = new QFrame(parent);
    panel->setObjectName(name);
    return panel;
}

// Asks `question` when removals are to be confirmed; true to go on.
bool ConfirmRemoval(const char* question) {
    common::Prompts* prompts = common::CurrentPrompts();
    // Confirmation switched off, or no prompt service at all, both count as yes, so the removal
    // goes ahead without asking.
    return !common::ActiveSettings.ConfirmAddRemoveFiles || prompts == nullptr ||
           prompts->askYesNo(question);
}

}  // namespace

LinkPane::LinkPane(QWidget* parent) : QLabel(parent) {
    // Without auto-fill the label would not paint its Window colour, and setFill would show
    // nothing.
    setAutoFillBackground(true);
    setFill(palette().color(QPalette::Button));
    blink_.setInterval(500);
    // Each 500 ms tick flips the text between the link colour and the fill colour, which hides it:
    // that is the blink.
    connect(&blink_, &QTimer::timeout, this, [this] { showText(!textShown_); });
}

void LinkPane::setFill(const QColor& colour) {
    fill_ = colour;
    QPalette colours = palette();
    colours.setColor(QPalette::Window, colour);
    setPalette(colours);
}

void LinkPane::setBlinking(bool on) {
    if (on) {
        blink_.start();
    } else {
        blink_.stop();
        // A stop can fall in a hidden phase, so the text is shown again explicitly.
        showText(true);
    }
}

void LinkPane::showText(bool shown) {
    textShown_ = shown;
    QPalette colours = palette();
    // The desktop's link colour on the bar; the dark link colour on the
    // yellow of a hover, which it was made for.
    const QColor link =
        fill_ == kHoverFill ? kLinkText : QApplication::palette().color(QPalette::Link);
    // Hiding draws the text in the fill colour instead of clearing it, so the label's size and
    // layout do not change while it blinks.
    colours.setColor(QPalette::WindowText, shown ? link : fill_);
    setPalette(colours);
}

void LinkPane::enterEvent(QEnterEvent* event) {
    QLabel::enterEvent(event);
    emit entered();
}

void LinkPane::leaveEvent(QEvent* event) {
    QLabel::leaveEvent(event);
    emit left();
}

void LinkPane::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    emit clicked();
}

void TfrmMain::setVersionSource(VersionSource source) {
    versionSource = source != nullptr ? source : &app::RunningFileVersionText;
}

TfrmMain::TfrmMain() {
    setObjectName("frmMain");
    setWindowTitle("Quenlo v2.5");
    // Set for the whole application before any widget is built, so style-sheet widgets such as the
    // group bar take it up.
    UseDialogFontEverywhere();
    setFont(DialogFont());
    resize(706, 458);

    panMain = Panel("panMain", this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(panMain);
    auto* main = new QVBoxLayout(panMain);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);

    // The order of these calls is the window's top-to-bottom order; each adds its part to the
    // panMain layout.
    BuildTitle(*main);
    BuildGroupBarAndContent(*main);
    BuildStatusBar(*main);

    // Centred on the primary screen's available area; with no screen, it stays where Qt puts it.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
}

void TfrmMain::BuildTitle(QVBoxLayout& main) {
    // The top title: banner on the left, Exit on the right, a bevel below.
    panTop = Panel("panTop", panMain);
    panTop->setFixedHeight(61);
    // The id selector keeps the base colour on panTop alone and off its child widgets.
    panTop->setStyleSheet("QFrame#panTop { background: palette(base); }");
    auto* top = new QVBoxLayout(panTop);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    auto* topRow = new QHBoxLayout;
    topRow->setContentsMargins(0, 0, 0, 0);
    Image1 = new QLabel(panTop);
    Image1->setObjectName("Image1");
    Image1->setFixedSize(333, 58);
    // The title in light letters on a dark desktop theme.
    const bool dark = palette().color(QPalette::Base).lightness() < 128;
    const QPixmap darkBanner = dark ? Picture("banner-dark") : QPixmap();
    Image1->setPixmap(darkBanner.isNull() ? Picture("banner") : darkBanner);
    Image1->setAttribute(Qt::WA_TranslucentBackground);
    topRow->addWidget(Image1);
    topRow->addStretch(1);
    Panel1 = Panel("Panel1", panTop);
    Panel1->setFixedWidth(84);
    bExit = new QPushButton(Picture("exit", QSize(16, 16)), "Exit", Panel1);
    bExit->setObjectName("bExit");
    // Panel1 has no layout, so the button is placed by hand inside the fixed-width panel.
    bExit->setGeometry(10, 22, 66, 31);
    connect(bExit, &QPushButton::clicked, this, &TfrmMain::bExitClick);
    topRow->addWidget(Panel1);
    top->addLayout(topRow, 1);
    Bevel1 = Panel("Bevel1", panTop);
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);
    Bevel1->setFixedHeight(3);
    top->addWidget(Bevel1);
    main.addWidget(panTop);
}

void TfrmMain::BuildGroupBarAndContent(QVBoxLayout& main) {
    // The group bar and the content area side by side.
    auto* middle = new QHBoxLayout;
    middle->setContentsMargins(0, 0, 0, 0);
    middle->setSpacing(0);
    MenuR = new GroupBar(panMain);
    MenuR->setObjectName("MenuR");
    struct Item {
        const char* name;
        const char* caption;
        int icon;
        void (TfrmMain::*handler)();
    };
    struct Group {
        const char* name;
        const char* caption;
        std::vector<Item> items;
    };
    // The icon numbers are indices into MenuIcon's table; Add File(s) and Add Folder share index
    // 0.
    const Group groups[] = {
        {"gFiles",
         "Quenlo",
         {{"gFilesItems0", "Add File(s)", 0, &TfrmMain::gFilesItems0Click},
          {"gFilesItems1", "Add Folder", 0, &TfrmMain::gFilesItems1Click},
          {"gFilesItems2", "Remove Selected", 1, &TfrmMain::gFilesItems2Click},
          {"gFilesItems3", "Remove All", 9, &TfrmMain::gFilesItems3Click}}},
        {"gActions",
         "Disks",
         {{"gActionsItems1", "Shred Free Disk Space", 6, &TfrmMain::gActionsItems1Click},
          {"gActionsItems2", "Shred Trash", 9, &TfrmMain::gActionsItems2Click}}},
        {"gOptions",
         "Options",
         {{"gOptionsItems0", "Quenlo Settings", 13, &TfrmMain::gOptionsItems0Click},
          {"gOptionsItems1", "Updates", 11, &TfrmMain::gOptionsItems1Click}}},
        {"gHelp",
         "Help",
         {{"gHelpItems0", "Online Help", 5, &TfrmMain::gHelpItems0Click},
          {"gHelpItems2", "Related Software", 15, &TfrmMain::gHelpItems2Click},
          {"gHelpItems3", "About", 7, &TfrmMain::gHelpItems3Click}}},
    };
    for (const Group& group : groups) {
        QFrame* frame = MenuR->addGroup(group.name, group.caption);
        for (const Item& item : group.items) {
            // Each lambda binds the item's member-function pointer to this window, which owns the
            // bar through panMain.
            MenuR->addItem(frame, item.name, item.caption, MenuIcon(item.icon),
                           [this, handler = item.handler] { (this->*handler)(); });
        }
    }
    // As wide as its longest caption on one line, and never narrower than
    // the bar always was.
    MenuR->setFixedWidth(std::max(160, MenuR->widthForOneLineCaptions()));
    middle->addWidget(MenuR);
    pan = Panel("pan", panMain);
    auto* content = new QVBoxLayout(pan);
    content->setContentsMargins(0, 0, 0, 0);
    panContainer = Panel("panContainer", pan);
    content->addWidget(panContainer);
    // Stretch 1 gives the content panel all the width the fixed-width bar leaves.
    middle->addWidget(pan, 1);
    main.addLayout(middle, 1);
}

void TfrmMain::BuildStatusBar(QVBoxLayout& main) {
    // The status bar: the link pane and an empty pane at the right end.
    RzStatusBar1 = Panel("RzStatusBar1", panMain);
    RzStatusBar1->setFixedHeight(19);
    RzStatusBar1->setFrameShape(QFrame::StyledPanel);
    auto* status = new QHBoxLayout(RzStatusBar1);
    status->setContentsMargins(0, 0, 0, 0);
    status->setSpacing(0);
    labNotice = new QLabel(RzStatusBar1);
    labNotice->setObjectName("labNotice");
    labNotice->setContentsMargins(4, 0, 4, 0);
    // A long notice never widens the window past the screen: it wraps, and
    // the status bar grows to hold it (FitNotice).
    labNotice->setWordWrap(true);
    // With an Ignored horizontal policy, the label's text width never pushes the window wider; the
    // layout gives it only the room left over.
    labNotice->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    status->addWidget(labNotice, 1);
    pStatus = new LinkPane(RzStatusBar1);
    pStatus->setObjectName("pStatus");
    pStatus->setFixedWidth(260);
    pStatus->setFont(DialogFont());
    pStatus->setCursor(Qt::PointingHandCursor);
    pStatus->setText("Visit Quenlo Online   " + Text(app::kWebSite));
    // Called once so the text gets the link colour at the start instead of the palette's plain
    // text colour.
    pStatus->setBlinking(false);
    connect(pStatus, &LinkPane::entered, this, &TfrmMain::pStatusMouseEnter);
    connect(pStatus, &LinkPane::left, this, &TfrmMain::pStatusMouseLeave);
    connect(pStatus, &LinkPane::clicked, this, &TfrmMain::pStatusClick);
    status->addWidget(pStatus);
    RzStatusPane2 = Panel("RzStatusPane2", RzStatusBar1);
    RzStatusPane2->setFixedWidth(20);
    status->addWidget(RzStatusPane2);
    main.addWidget(RzStatusBar1);
}

void TfrmMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only shows the program asks for run FormShow; a spontaneous show from the window system does
    // not dock or reload anything.
    if (!event->spontaneous()) {
        FormShow();
    }
}

void TfrmMain::FormShow() {
    // Docking runs on every show; DockListWindow adds the layout entry and the connection only
    // once, however often it is called.
    DockListWindow(panContainer, frmFiles);
    SaveLocation();
    // The list is loaded only once, even though the free-space wizard hides this window and shows
    // it again.
    if (!listLoaded_) {
        LoadListFromRegistry();
        listLoaded_ = true;
    }
    // Posted, so the settings come into force once the show has completed.
    QCoreApplication::postEvent(this, new QEvent(kRestoreSettingsEvent));
}

bool TfrmMain::event(QEvent* event) {
    if (event->type() == kRestoreSettingsEvent) {
        WMRestoreSettings();
        // Handled here and not passed on, since QWidget::event does not know this custom type.
        return true;
    }
    return QWidget::event(event);
}

void TfrmMain::WMRestoreSettings() {
    if (frmSettings != nullptr) {
        // Both steps need the settings dialog, so both are skipped without one; ApplySettings then
        // returns at once as well.
        RegisterShellIntegrationOnFirstStart();
        frmSettings->RestoreSettings();
    }
    ApplySettings();
    // Settings that cannot be read are the defaults now: said once, at the start.
    const std::string notice = app::UnreadableSettingsNotice(
        app::ProgramRegistry(), common::ActiveSettings.DefaultAlgorithm);
    if (common::Prompts* prompts = common::CurrentPrompts();
        prompts != nullptr && !notice.empty()) {
        prompts->warning(notice);
    }
}

void TfrmMain::RegisterShellIntegrationOnFirstStart() {
    auto key = app::ProgramRegistry().openKey(shell::kSettingsKey);
    // Registration on first start happens only where RegistersOnFirstStart allows it, the settings
    // key opens, and no earlier choice for the box is stored.
    if (!app::RegistersOnFirstStart() || !key ||
        key->readString("WindowsShell_Checked").has_value()) {
        return;  // chosen before (the box shows what was stored), or the installer's work
    }
    // The notice waits for the helper's end: what it did is what is said.
    QPointer<TfrmMain> window(this);
    const auto ended = [window](int status, const std::string& report) {
        QMetaObject::invokeMethod(
            qApp,
            [window, status, report] {
                if (window) {
                    // A status of 0 counts as added.
                    window->ShowFirstRegistration(status == 0, app::RegistrationProblem(report));
                }
            },
            Qt::QueuedConnection);
    };
    try {
        frmSettings->WindowsShellClick(ended);  // the box starts checked: install
    } catch (const std::exception& error) {
        // ShowFirstRegistration stores FALSE, so later starts do not try again.
        ShowFirstRegistration(false, error.what());
        return;
    }
    // Stored as TRUE at once, so a later start does not register again even if the helper's end is
    // never reported; ShowFirstRegistration overwrites it with the outcome.
    key->writeString("WindowsShell_Checked", "TRUE");
    // Shown until ShowFirstRegistration replaces it with the outcome.
    ShowNotice("Adding Quenlo to the file manager's menu...");
}

void TfrmMain::ShowNotice(const QString& text) {
    labNotice->setText(text);
    FitNotice();
}

void TfrmMain::FitNotice() {
    // The width the bar leaves the label: its own, less the link pane and
    // the pane at its end (the label itself may not be laid out yet).
    const int width =
        RzStatusBar1->contentsRect().width() - pStatus->width() - RzStatusPane2->width();
    // For a word-wrapped label, heightForWidth gives the wrapped text's height; an empty notice
    // counts as 0.
    const int lines =
        labNotice->text().isEmpty() ? 0 : labNotice->heightForWidth(std::max(width, 1));
    // Never lower than the bar's usual 19 pixels: text 30 pixels high makes the bar 32.
    RzStatusBar1->setFixedHeight(std::max(19, lines + 2));
}

void TfrmMain::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    FitNotice();  // a narrower window wraps the notice into more lines
}

void TfrmMain::ShowFirstRegistration(bool added, const std::string& problem) {
    if (auto key = app::ProgramRegistry().openKey(shell::kSettingsKey)) {
        key->writeString("WindowsShell_Checked", added ? "TRUE" : "FALSE");
    }
    if (!added && frmSettings != nullptr) {
        // The box tells the truth; unchecking it here must not unregister.
        const QSignalBlocker quiet(frmSettings->WindowsShell);
        frmSettings->WindowsShell->setChecked(false);
    }
    // The restart notice, when the platform gives one, is appended only after a success.
    const std::string restart = added ? app::ShellRestartNotice() : std::string();
    ShowNotice(QString::fromStdString(
        added ? "Quenlo was added to the file manager's menu (Settings can take it out)." +
                    (restart.empty() ? std::string() : " " + restart)
              : "Quenlo could not be added to the file manager's menu" +
                    (problem.empty() ? std::string(".") : ": " + problem)));
}

void TfrmMain::ApplySettings() {
    if (frmSettings == nullptr) {
        return;
    }
    panTop->setVisible(frmSettings->TopTitle->isChecked());
    if (frmSettings->Maximized->isChecked()) {
        // Maximized is only ever added here, never removed: an unchecked box leaves a maximised
        // window as it is.
        setWindowState(windowState() | Qt::WindowMaximized);
    }
    // The algorithm is stored as the combo box's index, so the order of its entries carries the
    // meaning.
    common::ActiveSettings.DefaultAlgorithm = frmSettings->DefaultAlgorithm->currentIndex();
    common::ActiveSettings.ConfirmShreddFiles = frmSettings->ConfirmShreddFiles->isChecked();
    common::ActiveSettings.ConfirmAddRemoveFiles = frmSettings->ConfirmAddRemoveFiles->isChecked();
    common::ActiveSettings.AskAlgorithm = frmSettings->AskAlgorithm->isChecked();
    common::ActiveSettings.VerifyShredding = frmSettings->VerifyShredding->isChecked();
    common::ActiveSettings.TrimFreeSpace = frmSettings->TrimFreeSpace->isChecked();
    common::ActiveSettings.ShredTraces = frmSettings->ShredTraces->isChecked();
    common::ActiveSettings.WipeClusterTips = frmSettings->WipeClusterTips->isChecked();
    common::ActiveSettings.KeepReports = frmSettings->KeepReports->isChecked();
    common::ActiveSettings.ReportFolder = frmSettings->reportFolder();
}

void TfrmMain::DockListWindow(QWidget* panel, TfrmFiles* listWindow) {
    // Remembered even when null, so docked_ always names the window last passed in.
    docked_ = listWindow;
    if (listWindow == nullptr) {
        return;
    }
    if (panel->layout() == nullptr) {
        auto* layout = new QVBoxLayout(panel);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    // Clearing the window flags makes it an ordinary child; setParent hides the widget, so the
    // show() below is needed.
    listWindow->setWindowFlags(Qt::Widget);  // a borderless child
    listWindow->setParent(panel);
    // Added to the layout only once across repeated docking.
    if (panel->layout()->indexOf(listWindow) < 0) {
        panel->layout()->addWidget(listWindow);
    }
    // Sized at once, before the layout's next pass, so it fills the panel straight away.
    listWindow->setGeometry(panel->contentsRect());
    listWindow->show();
    listWindow->raise();
    // Docked again, the window is still connected once.
    disconnect(listWindow, &TfrmFiles::wipeFreeWanted, this, nullptr);
    connect(listWindow, &TfrmFiles::wipeFreeWanted, this,
            [this](const QString& drives) { OpenWipeFreeWizard(drives.toStdString()); });
}

void TfrmMain::SaveLocation() {
    app::SaveLocation(app::ProgramRegistry());
}

void TfrmMain::LoadListFromRegistry() {
    const auto paths = app::ListedPathsToLoad(app::ProgramRegistry(), platform::systemFileSystem());
    if (!paths.empty() && frmFiles != nullptr) {
        frmFiles->AddEntries(paths);
    }
}

void TfrmMain::gFilesItems0Click() {
    const auto files = FileChooser::chooseFiles(this);
    if (!files.empty() && frmFiles != nullptr) {
        frmFiles->AddEntries(files);
    }
}

void TfrmMain::gFilesItems1Click() {
    if (const auto folder = FileChooser::chooseFolder(this); folder && frmFiles != nullptr) {
        frmFiles->AddEntries({*folder});
    }
}

void TfrmMain::gFilesItems2Click() {
    if (ConfirmRemoval("Are you sure to remove selected file(s)?") && frmFiles != nullptr) {
        frmFiles->RemoveSelectedEntries();
    }
}

void TfrmMain::gFilesItems3Click() {
    if (ConfirmRemoval("Are you sure to remove all?") && frmFiles != nullptr) {
        frmFiles->RemoveAllEntries();
    }
}

void TfrmMain::gActionsItems1Click() {
    OpenWipeFreeWizard({});
}

void TfrmMain::gActionsItems2Click() {
    if (frmFiles != nullptr) {
        frmFiles->ShredTrash();
    }
}

void TfrmMain::OpenWipeFreeWizard(const std::string& drives) {
    TfrmDiskSpace* wizard = CreateForm(frmDiskSpace);
    hide();
    wizard->ShowWizard(drives);  // modal; its close shows this window again
}

void TfrmMain::gOptionsItems0Click() {
    if (frmSettings != nullptr) {
        frmSettings->exec();
    }
}

void TfrmMain::gOptionsItems1Click() {
    // The page address is built from the version the source returns: the running program's, unless
    // a test set another source.
    ProgramShell().openWebAddress(app::UpdatePageAddress(versionSource()));
}

void TfrmMain::gHelpItems0Click() {
    OpenPage(app::kHelpPage);
}

void TfrmMain::gHelpItems2Click() {
    OpenPage(app::kRelatedSoftwarePage);
}

void TfrmMain::gHelpItems3Click() {
    if (frmAbout == nullptr) {
        // The about box clears frmAbout and deletes itself when it closes, so a new one is made
        // here after each close.
        CreateForm(frmAbout, this);
    }
    frmAbout->exec();
}

void TfrmMain::bExitClick() {
    close();
}

void TfrmMain::pStatusClick() {
    // The same address as the about box's web site link: WebPage with an empty page.
    OpenPage("");
}

void TfrmMain::pStatusMouseEnter() {
    // The yellow fill and the blinking last while the pointer is over the pane; leaving restores
    // the button colour and steady text.
    pStatus->setFill(kHoverFill);
    pStatus->setBlinking(true);
}

void TfrmMain::pStatusMouseLeave() {
    pStatus->setFill(palette().color(QPalette::Button));
    pStatus->setBlinking(false);
}

}  // namespace quenlo::gui
