#include "app/gui/MessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QIcon>

namespace quenlo::gui {
namespace {
MessageBox::Handler& handler() {
    static MessageBox::Handler instance;
    return instance;
}
}  // namespace

QMessageBox::StandardButton MessageBox::ask(const Request& request) {
    if (handler()) {
        return handler()(request);
    }
    const auto box = build(request, QApplication::activeWindow());
    return static_cast<QMessageBox::StandardButton>(box->exec());
}

std::unique_ptr<QMessageBox> MessageBox::build(const Request& request, QWidget* parent) {
    const QMessageBox::Icon icon =
        request.icon == QMessageBox::Question ? QMessageBox::NoIcon : request.icon;
    auto box = std::make_unique<QMessageBox>(icon, request.title, request.text, request.buttons,
                                             parent);
    for (QAbstractButton* button : box->buttons()) {
        button->setIcon(QIcon());
    }
    if (!request.details.isEmpty()) {
        box->setDetailedText(request.details);
    }
    if (request.defaultButton != QMessageBox::NoButton) {
        box->setDefaultButton(request.defaultButton);
    }
    return box;
}

void MessageBox::showError(const QString& text) {
    ask({QMessageBox::Critical, QCoreApplication::applicationName(), text, QMessageBox::Ok});
}

void MessageBox::setHandler(Handler newHandler) {
    handler() = std::move(newHandler);
}

}  // namespace quenlo::gui
