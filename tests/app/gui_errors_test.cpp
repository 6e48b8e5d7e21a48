// What every window shares: the application's handler of errors that escape
// a window handler, and how a message box shows a text's line breaks.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QProgressBar>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <stdexcept>

#include "app/gui/MessageBox.h"
#include "app/gui/QtPrompts.h"
#include "shredlist/ShredJob.h"
#include "tests/support/ScriptedPrompts.h"
#include "wipe/TfrmShred.h"

namespace quenlo::gui {
namespace {

// The scripted prompts are made current before the timers fire and cleared after, so the shown
// error lands in prompts.asked as "error:" followed by the exception's message.
TEST(ApplicationErrors, AnErrorOutOfAHandlerIsShownAndTheProgramGoesOn) {
    test::ScriptedPrompts prompts;
    common::SetCurrentPrompts(&prompts);
    bool later = false;
    // Two zero-delay timers queued in order: the first throws out of its handler and the second
    // only sets a flag, so the flag being true shows events still run after the throw.
    QTimer::singleShot(0, [] { throw std::runtime_error("the disk went away"); });
    QTimer::singleShot(0, [&] { later = true; });
    QApplication::processEvents();
    QApplication::processEvents();
    common::SetCurrentPrompts(nullptr);
    EXPECT_EQ(prompts.asked, std::vector<std::string>{"error:the disk went away"});
    EXPECT_TRUE(later) << "the loop goes on after the error";
}

TEST(MessageBoxes, ACarriageReturnBreaksTheLine) {
    QString shown;
    // The handler stands in for the real box: it keeps the request's text and answers Ok, so
    // nothing is shown; an empty handler afterwards restores the normal boxes for later tests.
    MessageBox::setHandler([&](const MessageBox::Request& request) {
        shown = request.text;
        return QMessageBox::Ok;
    });
    QtPrompts().warning(shredlist::kShredWarning);
    MessageBox::setHandler({});
    // The expected text breaks after "in use" with a newline, the form the warning's carriage
    // return must take in the box.
    EXPECT_EQ(shown,
              "Some files can't be shredded because it's in use\n or you don't have required "
              "privileges.");
}

// As current desktops draw them: a question carries no speech-bubble icon
// of its own, a warning keeps its sign, and no button carries a picture.
TEST(MessageBoxes, QuestionsAndButtonsLookAsTheDesktopsDrawThem) {
    // build returns an owned box that has not been shown, so its icon and buttons can be checked
    // directly.
    const auto question = MessageBox::build(
        {QMessageBox::Question, "Quenlo", "Shred?", QMessageBox::Ok | QMessageBox::Cancel});
    EXPECT_EQ(question->icon(), QMessageBox::NoIcon);
    const auto warning = MessageBox::build(
        {QMessageBox::Warning, "Quenlo", "Careful", QMessageBox::Yes | QMessageBox::No});
    EXPECT_EQ(warning->icon(), QMessageBox::Warning);
    // Each box gets exactly two buttons from its flags, and none of them may carry an icon.
    for (const QMessageBox* box : {question.get(), warning.get()}) {
        ASSERT_EQ(box->buttons().size(), 2);
        for (const QAbstractButton* button : box->buttons()) {
            EXPECT_TRUE(button->icon().isNull()) << button->text().toStdString();
        }
    }
}

// A question that names more than the screen holds scrolls its text, and
// its buttons stay on the screen, within reach.
TEST(MessageBoxes, ALongQuestionStaysWithinTheScreen) {
    QString text = "Are you sure to shred file(s)?";
    // 300 extra lines of long paths make the text far taller than any screen.
    for (int i = 0; i < 300; ++i) {
        text += "\n/home/user/Documents/a rather long folder name/file number " +
                QString::number(i) + ".txt";
    }
    const auto box = MessageBox::build(
        {QMessageBox::Question, "Quenlo", text, QMessageBox::Ok | QMessageBox::Cancel});
    box->show();
    QApplication::processEvents();
    // availableGeometry leaves out the space the desktop's panels take, so the box must fit what a
    // window can use.
    const QRect screen = box->screen()->availableGeometry();
    EXPECT_LE(box->frameGeometry().height(), screen.height());
    EXPECT_NE(box->findChild<QScrollArea*>("scrollMessage"), nullptr);
    for (QAbstractButton* button : box->buttons()) {
        // Each button's rectangle, mapped into the box's coordinates, must lie inside the box, not
        // scrolled away with the text.
        const QRect shown(button->mapTo(box.get(), QPoint(0, 0)), button->size());
        EXPECT_TRUE(button->isVisible());
        EXPECT_TRUE(box->rect().contains(shown)) << button->text().toStdString();
    }
    box->hide();
    // A short question stays a plain box.
    EXPECT_EQ(MessageBox::build({QMessageBox::Question, "Quenlo", "Shred?", QMessageBox::Ok})
                  ->findChild<QScrollArea*>("scrollMessage"),
              nullptr);
}

TEST(MessageBoxes, AWarningCarriesItsDetailsBehindAButton) {
    // The whole request is copied, so both its text and its details can be checked.
    MessageBox::Request shown{};
    MessageBox::setHandler([&](const MessageBox::Request& request) {
        shown = request;
        return QMessageBox::Ok;
    });
    // The details keep their trailing newline, unchanged.
    QtPrompts().detailedWarning(shredlist::kShredWarning, "/a/locked: no permission\n");
    MessageBox::setHandler({});
    EXPECT_EQ(shown.details, "/a/locked: no permission\n");
    EXPECT_TRUE(shown.text.startsWith("Some files can't be shredded"));
}

TEST(ProgressWindow, APassOverNothingShowsAnEmptyBarNotABusyOne) {
    TfrmShred window;
    // A pass of zero still needs a maximum above the minimum: a QProgressBar whose minimum and
    // maximum are both 0 draws a busy indicator instead of an empty bar.
    window.startPassBar(0);
    EXPECT_GT(window.ProgressBar1->maximum(), window.ProgressBar1->minimum());
    EXPECT_EQ(window.ProgressBar1->value(), window.ProgressBar1->minimum());
    // A nonzero pass size becomes the bar's maximum as given.
    window.startPassBar(10);
    EXPECT_EQ(window.ProgressBar1->maximum(), 10);
}

}  // namespace
}  // namespace quenlo::gui
