/*
 * Sends every Qt event through QApplication::notify inside a try block, so an exception thrown by
 * any handler becomes an error box from the current prompt service instead of ending the program.
 */
#include "app/gui/ErrorHandlingApplication.h"

#include <exception>

#include "common/Prompts.h"

namespace quenlo::gui {

bool ErrorHandlingApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        if (common::Prompts* prompts = common::CurrentPrompts()) {
            prompts->error(error.what());
        }
    } catch (...) {
        if (common::Prompts* prompts = common::CurrentPrompts()) {
            prompts->error("An unexpected error occurred.");
        }
    }
    // Reached only after a caught exception; the event then counts as not handled. With no prompt
    // service installed, the error passes without a word.
    return false;
}

}  // namespace quenlo::gui
