#pragma once

#include <deque>
#include <string>
#include <vector>

#include "common/Prompts.h"
#include "shredlist/DesktopTraces.h"

namespace quenlo::test {

// The line a shred question ends with where the desktop keeps traces no
// program can take out (Windows' thumbnail cache); nothing elsewhere.
inline std::string QuestionTracesLine() {
    const std::string traces = shredlist::DesktopTracesOutOfReach();
    return traces.empty() ? std::string() : "\n" + traces + ".";
}

// Answers questions from a script (true when it runs dry) and records every text.
class ScriptedPrompts : public common::Prompts {
public:
    std::deque<bool> answers;
    std::vector<std::string> asked;

    // Whether each OK/Cancel question had Cancel as its default button.
    std::vector<bool> cancelByDefault;

    bool confirmOkCancel(const std::string& text, bool cancelIsDefault = false) override {
        cancelByDefault.push_back(cancelIsDefault);
        return answer("ok?" + text);
    }
    bool askYesNo(const std::string& text) override { return answer("yes?" + text); }
    void warning(const std::string& text) override { asked.push_back("warning:" + text); }
    void information(const std::string& text) override { asked.push_back("info:" + text); }
    void error(const std::string& text) override { asked.push_back("error:" + text); }

private:
    bool answer(const std::string& text) {
        asked.push_back(text);
        if (answers.empty()) {
            return true;
        }
        const bool next = answers.front();
        answers.pop_front();
        return next;
    }
};

}  // namespace quenlo::test
