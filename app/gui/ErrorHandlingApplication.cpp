#include "app/gui/ErrorHandlingApplication.h"

#include <exception>

#include "common/Prompts.h"

namespace quenlo::gui {

bool ErrorHandlingApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        if (app::Prompts* prompts = app::CurrentPrompts()) {
            prompts->error(error.what());
        }
    } catch (...) {
        if (app::Prompts* prompts = app::CurrentPrompts()) {
            prompts->error("An unexpected error occurred.");
        }
    }
    return false;
}

}  // namespace quenlo::gui
