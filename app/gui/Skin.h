#pragma once

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QStringList>
#include <QWidget>

namespace quenlo::gui {

// The program's look, kept in this one place: the desktop's own style and
// palette (light or dark), with a framed panel and progress bars drawn from
// that palette.
// The dialog font the windows were drawn for (Tahoma, which Windows' "MS
// Shell Dlg 2" stands for, or its successor Segoe UI) where it is
// installed; elsewhere the desktop's own UI font, or else a common
// sans-serif one. Always a family that is
// installed: a missing one falls back to whatever the system picks, a serif
// font in a fresh Wine prefix, and a style sheet passes on the first family
// alone, so a list of fallbacks would not reach every widget.
inline QString DialogFamily() {
    static const QString family = [] {
        const QStringList installed = QFontDatabase::families();
        QStringList wanted = {QStringLiteral("Tahoma"), QStringLiteral("Segoe UI")};
        // Windows' "MS Shell Dlg" names are listed, yet name no font of their
        // own: where Tahoma is missing they are drawn in a serif one.
        if (const QString desktop = QGuiApplication::font().family();
            !desktop.startsWith(QStringLiteral("MS Shell Dlg"))) {
            wanted << desktop;
        }
        wanted << QStringLiteral("DejaVu Sans") << QStringLiteral("Liberation Sans")
               << QStringLiteral("Noto Sans") << QStringLiteral("Arial");
        for (const QString& candidate : wanted) {
            if (installed.contains(candidate)) {
                return candidate;
            }
        }
        return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    }();
    return family;
}

inline QFont DialogFont(int pointSize = 8) {
    QFont font(DialogFamily());
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(pointSize);
    return font;
}

// The dialog font for every widget of the program: widgets under a style
// sheet (the group bar's) take the application's font, not their parent's.
inline void UseDialogFontEverywhere() {
    static const bool done = [] {
        QApplication::setFont(DialogFont());
        return true;
    }();
    (void)done;
}

inline void ApplyDialogSkin(QWidget* window) {
    UseDialogFontEverywhere();
    window->setStyleSheet(
        "QWidget { font-size: 8pt; }"
        "QFrame#Bevel1 { border: 1px solid palette(mid); border-radius: 3px;"
        "  background: palette(base); }"
        "QProgressBar { border: 1px solid palette(mid); border-radius: 2px;"
        "  background: palette(base); text-align: center; height: 21px; }"
        "QProgressBar::chunk { background: palette(highlight); }"
        "QTabBar::tab { padding: 3px 5px; }");
}

}  // namespace quenlo::gui
