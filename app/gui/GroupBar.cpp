/*
 * Builds a vertical bar of framed, captioned groups, each holding clickable items that paint their
 * own icon and word-wrapped caption. addGroup inserts a frame before the bar's closing stretch,
 * and addItem appends a GroupItem to a frame and wires its click to the handler. Frames and
 * captions get their colours from a palette-based style sheet, and items get the palette's link
 * colour. The background is a gradient from the window colour.
 */
#include "app/gui/GroupBar.h"

#include <QEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

namespace quenlo::gui {
namespace {

// The border around and between the groups.
constexpr int kGroupBorder = 8;

}  // namespace

GroupBar::GroupBar(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kGroupBorder, kGroupBorder, kGroupBorder, kGroupBorder);
    layout->setSpacing(kGroupBorder);
    // The stretch stays last: addGroup inserts each new group just before it, which keeps the
    // groups packed at the top.
    layout->addStretch(1);
    applyPaletteStyle();
}

void GroupBar::applyPaletteStyle() {
    // Groups lie on the base colour the desktop gives lists, framed in its
    // mid tone; captions in the text colour, items in the link colour.
    setStyleSheet(
        "QFrame[group=\"true\"] { background: palette(base); border: 1px solid palette(mid);"
        " border-radius: 4px; }"
        "QLabel[caption=\"true\"] { color: palette(window-text); font-weight: bold;"
        " padding: 2px 4px; background: transparent; border: none; }");
}

void GroupBar::changeEvent(QEvent* event) {
    // Style-sheet colours follow the palette by themselves, but each item got its own palette in
    // addItem, so the link colour has to be copied into it again here.
    if (event->type() == QEvent::PaletteChange) {
        for (GroupItem* item : findChildren<GroupItem*>()) {
            QPalette colours = item->palette();
            colours.setColor(QPalette::WindowText, palette().color(QPalette::Link));
            item->setPalette(colours);
        }
    }
    QWidget::changeEvent(event);
}

QColor GroupBar::gradientTop() const {
    return palette().color(QPalette::Window);
}

QColor GroupBar::gradientBottom() const {
    const QColor window = palette().color(QPalette::Window);
    // Darker on a light theme, lighter on a dark one: always a step away.
    return window.lightness() > 128 ? window.darker(112) : window.lighter(125);
}

int GroupBar::widthForOneLineCaptions() const {
    int widest = 0;
    // findChildren searches recursively through the group frames, so every item and every caption
    // label is measured.
    for (const GroupItem* item : findChildren<GroupItem*>()) {
        widest = std::max(widest, item->sizeHint().width());
    }
    for (const QLabel* caption : findChildren<QLabel*>()) {
        widest = std::max(widest, caption->sizeHint().width());
    }
    // The groups' frames and margins, and the bar's border on both sides.
    return widest + 2 * kGroupBorder + 2 * 3 + 2;
}

QFrame* GroupBar::addGroup(const QString& name, const QString& caption) {
    auto* group = new QFrame(this);
    group->setObjectName(name);
    group->setProperty("group", true);
    auto* layout = new QVBoxLayout(group);
    // The left and right margins of 3 are the 2 * 3 that widthForOneLineCaptions adds, and the 2
    // there are the frame's 1-pixel borders.
    layout->setContentsMargins(3, 4, 3, 6);
    layout->setSpacing(1);
    auto* title = new QLabel(caption, group);
    title->setObjectName(name + "Caption");
    title->setProperty("caption", true);
    layout->addWidget(title);
    auto* bar = static_cast<QVBoxLayout*>(this->layout());
    bar->insertWidget(bar->count() - 1, group);  // before the closing stretch
    return group;
}

GroupItem::GroupItem(const QString& caption, const QIcon& icon, QWidget* parent)
    : QAbstractButton(parent) {
    setText(caption);
    setIcon(icon);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    // Never lower than its text: a bar with more entries than the window's
    // height holds makes the window taller instead of cutting them.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    // Height-for-width lets the layout ask heightForWidth, so a wrapped caption gets the lines it
    // needs.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QRect GroupItem::textRect(int width) const {
    // The text starts right of the icon, with padding on both sides and 2 pixels of gap: with a
    // 16-pixel icon and padding 2, that is 22.
    const int left = kIconSize + 2 * kPadding + 2;
    // The 1000-pixel height only bounds the wrapping; boundingRect returns the height the wrapped
    // text really takes. The width never drops below 1.
    return fontMetrics().boundingRect(
        QRect(left, kPadding, std::max(1, width - left - kPadding), 1000),
        Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text());
}

int GroupItem::heightForWidth(int width) const {
    return std::max(kIconSize, textRect(width).height()) + 2 * kPadding;
}

QSize GroupItem::sizeHint() const {
    // Wide enough for the caption on one line: the text's left edge (22), plus its right padding
    // of 2, plus the text's advance.
    const int width = kIconSize + 3 * kPadding + 2 + fontMetrics().horizontalAdvance(text());
    return {width, heightForWidth(width)};
}

void GroupItem::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    icon().paint(&painter, QRect(kPadding, kPadding, kIconSize, kIconSize));
    QFont font = this->font();
    font.setUnderline(underMouse());
    painter.setFont(font);
    painter.setPen(isDown() ? palette().color(QPalette::Highlight)
                            : palette().color(QPalette::WindowText));
    painter.drawText(textRect(width()), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text());
}

QAbstractButton* GroupBar::addItem(QFrame* group, const QString& name, const QString& caption,
                                   const QIcon& icon, std::function<void()> handler) {
    auto* item = new GroupItem(caption, icon, group);
    item->setObjectName(name);
    QPalette colours = item->palette();
    colours.setColor(QPalette::WindowText, palette().color(QPalette::Link));
    item->setPalette(colours);
    // The lambda owns the handler, so the std::function lives as long as the connection does.
    connect(item, &QAbstractButton::clicked, this, [handler = std::move(handler)] { handler(); });
    group->layout()->addWidget(item);
    return item;
}

void GroupBar::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, gradientTop());
    gradient.setColorAt(1, gradientBottom());
    painter.fillRect(rect(), gradient);
}

}  // namespace quenlo::gui
