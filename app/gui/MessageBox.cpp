/*
 * Builds and shows every modal message box, or passes the request to a handler set for tests, in
 * which case no box is made. build turns a request into a QMessageBox without a question icon and
 * without button pictures. It moves a text too tall for the screen into a scroll area, so the
 * buttons stay reachable.
 */
#include "app/gui/MessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

namespace quenlo::gui {
namespace {
MessageBox::Handler& handler() {
    // One handler for the whole process, made on first use; it is empty until setHandler fills it.
    static MessageBox::Handler instance;
    return instance;
}
// A box taller than the screen would put its buttons out of reach: a text
// that needs more than this share of the screen's height scrolls instead,
// and the buttons stay below it.
constexpr int kTextHeightPercent = 60;

void KeepWithinScreen(QMessageBox& box) {
    // qt_msgbox_label is the object name QMessageBox gives its text label; without it, a grid
    // layout or a screen, the box is left as Qt made it.
    auto* label = box.findChild<QLabel*>("qt_msgbox_label");
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    const QScreen* screen = box.screen() ? box.screen() : QGuiApplication::primaryScreen();
    if (label == nullptr || grid == nullptr || screen == nullptr) {
        return;
    }
    const QRect available = screen->availableGeometry();
    // On an available area 1080 pixels high, the limit is 1080 * 60 / 100 = 648 pixels; the text's
    // width is capped at two thirds of the screen's width.
    const int limit = available.height() * kTextHeightPercent / 100;
    const int width = std::min(label->sizeHint().width(), available.width() * 2 / 3);
    label->setWordWrap(true);
    if (label->heightForWidth(width) <= limit) {
        return;
    }
    int row = 0, column = 0, rows = 0, columns = 0;
    // The scroll area takes the label's old cell in the grid, so the icon and buttons keep their
    // places.
    grid->getItemPosition(grid->indexOf(label), &row, &column, &rows, &columns);
    grid->removeWidget(label);
    auto* scroll = new QScrollArea(&box);
    scroll->setObjectName("scrollMessage");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(label);
    scroll->setFixedHeight(limit);
    // Leaves room for the vertical scroll bar beside the text, since the horizontal bar is off and
    // the text must not be squeezed.
    scroll->setMinimumWidth(width + scroll->verticalScrollBar()->sizeHint().width());
    grid->addWidget(scroll, row, column, rows, columns);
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
    auto box =
        std::make_unique<QMessageBox>(icon, request.title, request.text, request.buttons, parent);
    for (QAbstractButton* button : box->buttons()) {
        button->setIcon(QIcon());
    }
    if (!request.details.isEmpty()) {
        box->setDetailedText(request.details);
    }
    if (request.defaultButton != QMessageBox::NoButton) {
        box->setDefaultButton(request.defaultButton);
    }
    KeepWithinScreen(*box);
    return box;
}

void MessageBox::showError(const QString& text) {
    ask({QMessageBox::Critical, QCoreApplication::applicationName(), text, QMessageBox::Ok});
}

void MessageBox::setHandler(Handler newHandler) {
    handler() = std::move(newHandler);
}

}  // namespace quenlo::gui
