#pragma once

// The file and folder choosers of the program, answerable by tests.

#include <QString>
#include <QStringList>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace quenlo::gui {

class FileChooser {
public:
    // Several files, no filter; empty when cancelled.
    static std::vector<std::filesystem::path> chooseFiles(QWidget* parent);
    // One folder; empty when cancelled.
    static std::optional<std::filesystem::path> chooseFolder(QWidget* parent);

    // Where the dialogs open: the folder the last choice was made in, at
    // first the user's Documents (never the program's own folder, which is
    // the working folder when started from the Start menu).
    static QString startFolder();

    // Tests: answer instead of a dialog, with the texts a dialog gives
    // (Qt's, with forward slashes on every system; an empty list or text:
    // cancelled). Empty functions: real dialogs again.
    static void setAnswers(std::function<QStringList()> files, std::function<QString()> folder);
};

}  // namespace quenlo::gui
