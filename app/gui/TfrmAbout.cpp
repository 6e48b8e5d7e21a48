/*
 * Builds the fixed-size about dialog by hand: a banner, the version read from the running program,
 * a Qt licence link that opens Qt's own about box, and a web site label that opens the site when
 * clicked. The dialog centres over its owner or the main window. When it finishes, it clears
 * frmAbout if frmAbout points to it and schedules its own deletion.
 */
#include "app/gui/TfrmAbout.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QVBoxLayout>

#include "app/FileVersion.h"
#include "app/WebSite.h"
#include "app/gui/Forms.h"
#include "app/gui/Pictures.h"
#include "app/gui/ProgramShell.h"
#include "app/gui/Skin.h"
#include "app/gui/TfrmMain.h"

namespace quenlo::gui {

TfrmAbout::TfrmAbout(QWidget* owner) : QDialog(owner) {
    setObjectName("frmAbout");
    setWindowTitle("About");
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(344, 177);
    ApplyDialogSkin(this);
    setFont(DialogFont());

    Image1 = new QLabel(this);
    Image1->setObjectName("Image1");
    Image1->setPixmap(Picture("banner"));
    // The version every other place shows (the installer, the files'
    // version resource), read from the running program.
    const std::string version = app::RunningFileVersionText();
    // An empty version text, when the running program's version cannot be read, falls back to a
    // fixed text.
    Label1 = new QLabel(
        QStringLiteral("Version ") + QString::fromStdString(version.empty() ? "2.5" : version),
        this);
    Label1->setObjectName("Label1");
    Label2 = new QLabel("Copyright \u00A9 2026 the Quenlo developers.", this);
    Label2->setObjectName("Label2");
    // The libraries' licence travels with them (LICENSE.txt and the
    // licenses folder beside the Windows program).
    labQt = new QLabel(
        QStringLiteral("Uses Qt under the GNU LGPL 3.0 (<a href=\"qt\">About Qt</a>)."), this);
    labQt->setObjectName("labQt");
    labQt->setTextFormat(Qt::RichText);
    // The link's target is not checked: any activated link in the label opens About Qt.
    connect(labQt, &QLabel::linkActivated, this, [this] { QMessageBox::aboutQt(this); });
    Label3 = new QLabel("Web site:", this);
    Label3->setObjectName("Label3");
    Label5 = new QLabel(
        QString::fromUtf8(app::kWebSite.data(), static_cast<qsizetype>(app::kWebSite.size())),
        this);
    Label5->setObjectName("Label5");
    Label5->setStyleSheet("color: palette(link);");
    Label5->setCursor(Qt::PointingHandCursor);
    // A QLabel has no click signal, so the dialog watches the label's mouse releases in
    // eventFilter.
    Label5->installEventFilter(this);
    btnOk = new QPushButton("OK", this);
    btnOk->setObjectName("btnOk");
    btnOk->setDefault(true);
    connect(btnOk, &QPushButton::clicked, this, &TfrmAbout::btnOkClick);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 4, 5, 8);
    layout->setSpacing(3);
    layout->addWidget(Image1, 0, Qt::AlignHCenter);
    layout->addWidget(Label1);
    layout->addWidget(Label2);
    layout->addWidget(labQt);
    auto* site = new QHBoxLayout;
    site->addWidget(Label3);
    site->addWidget(Label5);
    site->addStretch(1);
    site->addWidget(btnOk);
    layout->addLayout(site);
    if (owner != nullptr) {
        // Placed once at construction; showEvent centres the dialog again in case the owner has
        // moved since.
        move(owner->geometry().center() - rect().center());
    }
}

void TfrmAbout::showEvent(QShowEvent* event) {
    const QWidget* over = parentWidget();
    if (over == nullptr) {
        // A dialog made without an owner centres on the main window instead, when there is one.
        over = frmMain;
    }
    if (over != nullptr && over->isVisible()) {
        move(over->geometry().center() - rect().center());
    }
    QDialog::showEvent(event);
}

bool TfrmAbout::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Label5 && event->type() == QEvent::MouseButtonRelease) {
        Label5Click();
        // Consumed, so the label never handles the release itself.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmAbout::btnOkClick() {
    accept();
}

void TfrmAbout::Label5Click() {
    ProgramShell().openWebAddress(app::WebPage(""));  // failure ignored
}

void TfrmAbout::done(int result) {
    // Accept and reject both end here, so the form is freed however it closes; deleteLater waits
    // until exec has returned.
    QDialog::done(result);
    FormClose();
}

void TfrmAbout::FormClose() {
    if (frmAbout == this) {
        frmAbout = nullptr;
    }
    deleteLater();
}

}  // namespace quenlo::gui
