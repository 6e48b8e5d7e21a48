/*
 * Implements the prompt service on top of MessageBox. Each prompt becomes a request titled with
 * the application's name, with its UTF-8 text converted to Qt line breaks. Yes/no answers come
 * from comparing the button that was returned.
 */
#include "app/gui/QtPrompts.h"

#include <QCoreApplication>

#include "app/gui/MessageBox.h"

namespace quenlo::gui {
namespace {
QString title() {
    return QCoreApplication::applicationName();
}
// A carriage return in a text is where it breaks into lines (as the
// Windows message box shows it); Qt breaks at line feeds.
QString text(const std::string& utf8) {
    QString shown = QString::fromStdString(utf8);
    // Pairs go first: replacing single carriage returns first would turn a CR LF pair into two
    // line breaks.
    shown.replace("\r\n", "\n");
    shown.replace('\r', '\n');
    return shown;
}
}  // namespace

bool QtPrompts::confirmOkCancel(const std::string& question, bool cancelByDefault) {
    // Only Ok gives true; Cancel, Escape, or Return on a Cancel default all give false.
    return MessageBox::ask({QMessageBox::Question, title(), text(question),
                            QMessageBox::Ok | QMessageBox::Cancel, QString(),
                            cancelByDefault ? QMessageBox::Cancel : QMessageBox::Ok}) ==
           QMessageBox::Ok;
}

bool QtPrompts::askYesNo(const std::string& question) {
    return MessageBox::ask({QMessageBox::Question, title(), text(question),
                            QMessageBox::Yes | QMessageBox::No}) == QMessageBox::Yes;
}

void QtPrompts::warning(const std::string& notice) {
    MessageBox::ask({QMessageBox::Warning, title(), text(notice), QMessageBox::Ok});
}

void QtPrompts::detailedWarning(const std::string& notice, const std::string& details) {
    MessageBox::ask({QMessageBox::Warning, title(), text(notice), QMessageBox::Ok, text(details)});
}

void QtPrompts::information(const std::string& notice) {
    MessageBox::ask({QMessageBox::Information, title(), text(notice), QMessageBox::Ok});
}

void QtPrompts::error(const std::string& notice) {
    MessageBox::showError(text(notice));
}

void InstallQtPrompts() {
    // A function-local static, so the service outlives every caller; a service already installed,
    // such as a test's, is kept.
    static QtPrompts prompts;
    if (common::CurrentPrompts() == nullptr) {
        common::SetCurrentPrompts(&prompts);
    }
}

}  // namespace quenlo::gui
