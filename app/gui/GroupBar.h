#pragma once

// The group bar: captioned groups of commands stacked down a gradient, every
// group open. Qt has no such control; this is the program's one.

#include <QAbstractButton>
#include <QColor>
#include <QFrame>
#include <QIcon>
#include <QWidget>
#include <functional>

namespace quenlo::gui {

// One command of a group: its icon and its caption, which wraps when the
// bar is too narrow for it; underlined under the pointer.
class GroupItem : public QAbstractButton {
    Q_OBJECT
public:
    GroupItem(const QString& caption, const QIcon& icon, QWidget* parent);
    QSize sizeHint() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static constexpr int kIconSize = 16;
    static constexpr int kPadding = 2;
    QRect textRect(int width) const;
};

class GroupBar : public QWidget {
    Q_OBJECT
public:
    // Drawn from the palette: the desktop's light or dark theme, whichever
    // is in use, and again when it changes.
    explicit GroupBar(QWidget* parent = nullptr);

    // A new group at the end; `name` is its object name.
    QFrame* addGroup(const QString& name, const QString& caption);
    // A new item at the end of `group`; `name` is its object name.
    QAbstractButton* addItem(QFrame* group, const QString& name, const QString& caption,
                             const QIcon& icon, std::function<void()> handler);

    // The background's colours, from the palette's window colour.
    QColor gradientTop() const;
    QColor gradientBottom() const;
    // The width that shows every item's caption on one line.
    int widthForOneLineCaptions() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyPaletteStyle();
};

}  // namespace quenlo::gui
