/*
 * Opens Qt's file and folder dialogs, or calls the test answer functions in their place, and turns
 * the chosen texts into filesystem paths. A file-scope folder, remembered after each successful
 * choice, is where the next dialog of either kind opens; it lasts as long as the process.
 */
#include "app/gui/FileChooser.h"

#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>

#include "platform/qt/QtShell.h"

namespace quenlo::gui {
namespace {
std::function<QStringList()> filesAnswer;
std::function<QString()> folderAnswer;
// Empty until a choice succeeds; while it is empty, startFolder falls back to Documents or home.
QString lastFolder;

void Remember(const std::filesystem::path& folder) {
    lastFolder = platform::displayText(folder);
}
}  // namespace

QString FileChooser::startFolder() {
    if (!lastFolder.isEmpty()) {
        return lastFolder;
    }
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return documents.isEmpty() ? QDir::homePath() : documents;
}

std::vector<std::filesystem::path> FileChooser::chooseFiles(QWidget* parent) {
    const QStringList names =
        filesAnswer
            ? filesAnswer()
            : QFileDialog::getOpenFileNames(parent, QStringLiteral("Add File(s)"), startFolder());
    std::vector<std::filesystem::path> paths;
    for (const QString& name : names) {
        paths.push_back(platform::pathFromText(name));
    }
    if (!paths.empty()) {
        // All files from one dialog share a folder, so the first one's parent is remembered; a
        // cancelled dialog leaves the old folder in place.
        Remember(paths.front().parent_path());
    }
    return paths;
}

std::optional<std::filesystem::path> FileChooser::chooseFolder(QWidget* parent) {
    const QString folder = folderAnswer ? folderAnswer()
                                        : QFileDialog::getExistingDirectory(
                                              parent, QStringLiteral("Add Folder"), startFolder());
    if (folder.isEmpty()) {
        return std::nullopt;
    }
    const std::filesystem::path chosen = platform::pathFromText(folder);
    // The folder above the chosen one is remembered, so the next dialog opens beside the choice; a
    // path without a parent part is remembered itself.
    Remember(chosen.has_parent_path() ? chosen.parent_path() : chosen);
    return chosen;
}

void FileChooser::setAnswers(std::function<QStringList()> files, std::function<QString()> folder) {
    filesAnswer = std::move(files);
    folderAnswer = std::move(folder);
}

}  // namespace quenlo::gui
