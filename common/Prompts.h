#pragma once

// Every question and notice of the program goes through this service: modal
// boxes with fixed texts. The windows install the real one; tests install a
// scripted one that records the texts and answers.

#include <string>

namespace quenlo::common {

class Prompts {
public:
    virtual ~Prompts() = default;
    // OK / Cancel; true for OK. Closing the box counts as Cancel. With
    // `cancelByDefault`, Return answers Cancel (a question before destroying
    // folders, where one stray key must not be enough).
    virtual bool confirmOkCancel(const std::string& text, bool cancelByDefault = false) = 0;
    // Yes / No; true for Yes.
    virtual bool askYesNo(const std::string& text) = 0;
    virtual void warning(const std::string& text) = 0;
    // A warning with more to read behind a "Show Details" button (one line a
    // file, say); where there is no such button, the warning alone.
    virtual void detailedWarning(const std::string& text, const std::string& /*details*/) {
        warning(text);
    }
    virtual void information(const std::string& text) = 0;
    // The default handler of an error that escaped a window handler.
    virtual void error(const std::string& text) = 0;
};

// The program's prompt service; null until one is installed.
Prompts* CurrentPrompts();
void SetCurrentPrompts(Prompts* prompts);

}  // namespace quenlo::common
