#pragma once

#include <QWidget>

namespace quenlo::gui {

// The program's look, kept in this one place: the desktop's own style and
// palette (light or dark), with a framed panel and progress bars drawn from
// that palette.
inline void ApplyDialogSkin(QWidget* window) {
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
