// The free-space wizard over drives on Linux file systems the test mounts.

#include <algorithm>

#include "tests/freespace/WizardFixture.h"
#include "tests/support/FakeShell.h"
#include "tests/support/PosixFixtures.h"

namespace quenlo::gui {
namespace {

namespace fs = std::filesystem;

// The wizard over drives on small file systems mounted by the test.
class WizardOnMountedDrives : public Wizard {
protected:
    // Mounts tmpfs drives of 2 MiB; skips the test when that is impossible.
    bool MountDrives(int count) {
        for (int i = 0; i < count; ++i) {
            mounts.push_back(std::make_unique<test::LoopMount>("tmpfs", 2));
            if (!mounts.back()->mounted()) {
                why = mounts.back()->whyNot();
                return false;
            }
        }
        return true;
    }
    std::string Root(std::size_t i) const { return mounts[i]->root().string(); }

    std::vector<std::unique_ptr<test::LoopMount>> mounts;
    std::string why;
};

TEST_F(WizardOnMountedDrives, DriveListOffersFixedAndRemovableDrivesWithTheirCaptions) {
    auto system = std::make_unique<test::LoopMount>("ext4", 8, "SYSTEM");
    auto blank = std::make_unique<test::LoopMount>("ext4", 8, "   ");
    if (!system->mounted() || !blank->mounted() || !MountDrives(2)) {
        GTEST_SKIP() << (system->mounted() ? why : system->whyNot());
    }
    // A: a floppy drive without a disk; C: a labelled fixed drive; D: an
    // optical drive; E: a removable drive without a label; F: a fixed drive
    // whose label is blanks.
    test::DriveMap drives("A=" + (dir / "no-disk").string() + ":removable;C=" +
                          system->root().string() + ";D=" + Root(0) + ":cdrom;E=" + Root(1) +
                          ":removable;F=" + blank->root().string() + ":fixed");
    TfrmDiskSpace& wizard = Open();
    const std::vector<std::pair<std::string, std::string>> expected = {{"A:\\", "FLOPPY DRIVE"},
                                                                       {"C:\\", "SYSTEM"},
                                                                       {"E:\\", "Removable Disk"},
                                                                       {"F:\\", "LOCAL DISK"}};
    const int checkLeft = 30 + wizard.driveLabels[1]->width() + 10;
    for (std::size_t slot = 1; slot <= expected.size(); ++slot) {
        SCOPED_TRACE(slot);
        const int top = 15 + 20 * static_cast<int>(slot - 1);
        EXPECT_EQ(wizard.driveLabels[slot]->text().toStdString(), expected[slot - 1].first);
        EXPECT_EQ(wizard.driveChecks[slot]->text().toStdString(), expected[slot - 1].second);
        EXPECT_EQ(wizard.driveLabels[slot]->pos(), QPoint(30, top));
        EXPECT_EQ(wizard.driveChecks[slot]->pos(), QPoint(checkLeft, top));
        EXPECT_FALSE(wizard.driveChecks[slot]->isChecked());
    }
    EXPECT_EQ(wizard.driveLabels[0], nullptr);
    EXPECT_EQ(wizard.driveLabels[5], nullptr);
    // Building the list again replaces the entries rather than adding to them.
    wizard.UcitajDrajvove();
    EXPECT_EQ(wizard.ScrollBox1->widget()->findChildren<QCheckBox*>().size(), 4);
    EXPECT_EQ(wizard.ScrollBox1->widget()->findChildren<QLabel*>().size(), 4);
}

TEST_F(WizardOnMountedDrives, StartRunsTheCheckedDrivesAndHoldsTheWindowUntilTheEnd) {
    if (!MountDrives(3)) {
        GTEST_SKIP() << why;
    }
    KeepWriteRate();
    test::FakeShell shell;
    TfrmFiles::setShellForTests(&shell);
    CreateFormsForMode(app::StartupMode::Plain);
    frmMain->hide();  // as while the main window's command has the wizard open

    test::DriveMap drives("C=" + Root(0) + ";D=" + Root(1) + ";E=" + Root(2) + ":removable");
    TfrmDiskSpace& wizard = Open();
    QPointer<TfrmDiskSpace> alive(&wizard);
    wizard.cmbAlg->setCurrentIndex(0);
    wizard.driveChecks[3]->setChecked(true);
    wizard.driveChecks[1]->setChecked(true);
    wizard.bNext->click();
    wizard.bStart->click();
    EXPECT_TRUE(wizard.RunAlive());

    // During the first fill: running state, and closing is refused.
    ASSERT_TRUE(ProcessUntil([&] { return wizard.WipeRunning(); }));
    EXPECT_FALSE(wizard.bStart->isVisible());
    EXPECT_TRUE(wizard.btnStop->isVisible());
    EXPECT_FALSE(wizard.bBack->isEnabled());
    EXPECT_EQ(wizard.labTime->text(), "00:00:00");
    EXPECT_EQ(wizard.panDisk->text(), "DRIVE C:");
    wizard.close();
    EXPECT_EQ(prompts.asked, std::vector<std::string>{kStillRunning});
    EXPECT_TRUE(wizard.isVisible());

    // In the pause after the first drive the window looks idle, yet the run
    // still uses it: Start is ignored and closing is still refused.
    ASSERT_TRUE(ProcessUntil([&] { return LogLines(wizard).back() == "0 Disk wiped C:\\"; }));
    ASSERT_TRUE(ProcessUntil([&] { return !wizard.WipeRunning(); }));
    EXPECT_TRUE(wizard.bStart->isVisible());
    EXPECT_TRUE(wizard.bBack->isEnabled());
    EXPECT_EQ(wizard.pbWipe->value(), wizard.pbWipe->maximum());
    wizard.bStart->click();
    EXPECT_EQ(freespace::TDiskWiper::RunningThreads(), 1);
    wizard.close();
    EXPECT_EQ(prompts.asked.size(), 2u);
    EXPECT_TRUE(wizard.isVisible());

    ASSERT_TRUE(ProcessUntil([&] { return !wizard.RunAlive(); }));
    const auto lines = LogLines(wizard);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[2], "0 Start Wiping disk C:\\");
    std::vector<std::string> starts;
    for (const std::string& line : lines) {
        if (line.rfind("0 Start Wiping disk ", 0) == 0) {
            starts.push_back(line);
        }
    }
    EXPECT_EQ(starts,
              (std::vector<std::string>{"0 Start Wiping disk C:\\", "0 Start Wiping disk E:\\"}))
        << "the checked drives, in slot order, and only those";
    EXPECT_EQ(lines.back(), "0 Wipe finshed.");
    // Scrolled to its end, the log's top row is whole under its header.
    const int top = wizard.LV->rowAt(0);
    ASSERT_GE(top, 0);
    EXPECT_EQ(wizard.LV->visualRect(wizard.LV->model()->index(top, 0)).top(), 0);
    // The forecast gives way to how long the wipe took.
    EXPECT_TRUE(wizard.labEstimate->text().startsWith("The wipe ended after 00:"))
        << wizard.labEstimate->text().toStdString();
    EXPECT_FALSE(wizard.labEstimate->text().contains("not known yet"));
    for (std::size_t i = 0; i < mounts.size(); ++i) {
        EXPECT_FALSE(fs::exists(mounts[i]->root() / "$clean_tmp"));
    }

    // Now closing is accepted: the window goes and the main window returns.
    wizard.close();
    EXPECT_EQ(prompts.asked.size(), 2u);
    EXPECT_EQ(frmDiskSpace, nullptr);
    EXPECT_TRUE(frmMain->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull()) << "the wizard frees itself once closed";
}

// Presses Stop the moment it appears, before the fill's first progress tick.
class PressWhenShown : public QObject {
public:
    explicit PressWhenShown(QPushButton* button) : button_(button) {
        button->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == button_ && event->type() == QEvent::Show) {
            button_->click();
        }
        return false;
    }

private:
    QPushButton* button_;
};

TEST_F(WizardOnMountedDrives, StopOnTheFirstDriveEndsTheRunWithTheseLines) {
    if (!MountDrives(2)) {
        GTEST_SKIP() << why;
    }
    KeepWriteRate();
    test::DriveMap drives("C=" + Root(0) + ";E=" + Root(1) + ":removable");
    TfrmDiskSpace& wizard = Open();
    wizard.cmbAlg->setCurrentIndex(0);
    wizard.driveChecks[1]->setChecked(true);
    wizard.driveChecks[2]->setChecked(true);
    wizard.bNext->click();
    PressWhenShown stop(wizard.btnStop);
    wizard.bStart->click();
    ASSERT_TRUE(ProcessUntil([&] { return !wizard.RunAlive(); }));

    // The request stays in force until the next Start, so the second drive
    // is stopped at its first tick too.
    EXPECT_EQ(LogLines(wizard), (std::vector<std::string>{
                                    "0 Algorithm: Simple One Pass",
                                    "0 Waiting for start...",
                                    "0 Start Wiping disk C:\\",
                                    "1 Wipe cancelled by user",
                                    "0 Flushing disk buffers",
                                    "0 Disk wiped C:\\",
                                    "0 Start Wiping disk E:\\",
                                    "1 Wipe cancelled by user",
                                    "0 Flushing disk buffers",
                                    "0 Disk wiped E:\\",
                                    "0 Wipe finshed.",
                                }));
    EXPECT_EQ(wizard.pbWipe->value(), 0) << "a stopped drive's bar goes back to 0";
    EXPECT_TRUE(wizard.bStart->isVisible());
    EXPECT_FALSE(wizard.btnStop->isVisible());
    EXPECT_FALSE(fs::exists(mounts[0]->root() / "$clean_tmp"));
    EXPECT_FALSE(fs::exists(mounts[1]->root() / "$clean_tmp"));
    EXPECT_FALSE(
        registry->openKey(freespace::kPolicyKey)->readDword(freespace::kPolicyValue).has_value());
}

// The system's scheduler as the wizard's "Repeat" meets it: each task
// kept; one of the same id again is refused, as the real ones refuse it.
class RecordingScheduler : public platform::TaskScheduler {
public:
    std::vector<platform::ScheduledTask> added;
    std::error_code add(const platform::ScheduledTask& task, std::string& /*note*/) override {
        for (const auto& known : added) {
            if (known.id == task.id) {
                return std::make_error_code(std::errc::file_exists);
            }
        }
        added.push_back(task);
        return {};
    }
    std::vector<platform::ScheduledTask> list(std::error_code& /*error*/) override { return added; }
    std::error_code remove(const std::string& /*id*/) override { return {}; }
};

TEST_F(WizardOnMountedDrives, RepeatHandsTheWipeToTheSchedulerAndEachRunKeepsItsReport) {
    if (!MountDrives(1)) {
        GTEST_SKIP() << why;
    }
    KeepWriteRate();
    RecordingScheduler scheduler;
    TfrmDiskSpace::setSchedulerForTests(&scheduler);
    test::TempDir reports;
    common::ActiveSettings.KeepReports = true;
    common::ActiveSettings.ReportFolder = (reports / "new folder").string();
    struct Restore {
        ~Restore() {
            TfrmDiskSpace::setSchedulerForTests(nullptr);
            common::ActiveSettings = {};
        }
    } restore;
    test::DriveMap drives("C=" + Root(0));
    TfrmDiskSpace& wizard = Open();
    ASSERT_EQ(wizard.cbRepeat->count(), 4);
    EXPECT_EQ(wizard.cbRepeat->currentText(), "never");
    wizard.cmbAlg->setCurrentIndex(0);
    wizard.cbRepeat->setCurrentText("weekly");
    wizard.driveChecks[1]->setChecked(true);
    wizard.bNext->click();
    for (int run = 0; run < 2; ++run) {
        wizard.bStart->click();
        ASSERT_TRUE(ProcessUntil([&] { return !wizard.RunAlive(); }));
    }

    ASSERT_EQ(scheduler.added.size(), 1u);
    const platform::ScheduledTask& task = scheduler.added[0];
    EXPECT_EQ(task.every, "weekly");
    EXPECT_EQ(task.arguments,
              (std::vector<std::string>{
                  "wipe-free", "--yes", "--quiet", "--scheduled", "--method=one-pass",
                  "--report-dir=" + common::ActiveSettings.ReportFolder, "--", Root(0)}));
    EXPECT_EQ(task.program.filename(), "quenlo-cli");
    const auto lines = LogLines(wizard);
    const auto has = [&](const std::string& start) {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& line) { return line.rfind(start, 0) == 0; });
    };
    EXPECT_TRUE(
        has("0 Scheduled to repeat: wipe the free space of " + Root(0) + " weekly (Mondays) at "));
    EXPECT_TRUE(
        has("1 Cannot repeat the wipe: the same repeat is scheduled already (" + task.id + ")"));

    std::vector<fs::path> written;
    for (const auto& entry : fs::directory_iterator(reports / "new folder")) {
        written.push_back(entry.path());
    }
    ASSERT_EQ(written.size(), 2u) << "a report of each run";
    const std::string report = test::ReadAll(written[0]);
    for (const char* expected : {"\"job\": \"wipe-free\"", "\"name\": \"quenlo\"",
                                 "\"outcome\": \"shredded\"", "\"kind\": \"free-space\""}) {
        EXPECT_NE(report.find(expected), std::string::npos) << expected << "\n" << report;
    }
}

}  // namespace
}  // namespace quenlo::gui
