#pragma once

// The application object of the program's windows. An error that escapes a
// window handler (a slot, a timer, an event) ends up here, as it would in
// the default handler of a Windows program: it is shown in a message box
// with its text, through the prompt service, and the program goes on.

#include <QApplication>

namespace quenlo::gui {

class ErrorHandlingApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace quenlo::gui
