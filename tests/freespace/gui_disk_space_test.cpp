// The free-space wizard's window: what both systems share.

#include <QScrollBar>

#include "tests/freespace/WizardFixture.h"
#include "tests/support/TempDir.h"

namespace quenlo::gui {
namespace {

namespace fs = std::filesystem;

TEST_F(Wizard, DriveLimitNextWithNothingCheckedAndTheMethodAtEachOpening) {
    // 19 drives (none of them present: no medium) are all offered ...
    std::string map;
    // Letters 'A' to 'S' make 19 entries, each written as letter=path:removable followed by ';',
    // so the second map can add one more entry without a separator.
    for (char letter = 'A'; letter <= 'S'; ++letter) {
        map += std::string(1, letter) + "=" + (dir / "absent").string() + ":removable;";
    }
    {
        test::DriveMap drives(map);
        TfrmDiskSpace& wizard = Open();
        // Slots are counted from 1 in list order: A takes slot 1, so S, the 19th entry, has its
        // label at 19 and slot 20 gets no checkbox.
        EXPECT_EQ(wizard.driveLabels[19]->text(), "S:\\");
        // Slot 1 (A) is captioned as a floppy drive and slot 3 (C) as a removable disk, although
        // both entries were mapped alike.
        EXPECT_EQ(wizard.driveChecks[1]->text(), "FLOPPY DRIVE");
        EXPECT_EQ(wizard.driveChecks[3]->text(), "Removable Disk");
        EXPECT_EQ(wizard.driveChecks[20], nullptr);
        // Another method is picked before the window closes, so the reopened window shows whether
        // the choice is carried over.
        wizard.cmbAlg->setCurrentIndex(4);
        wizard.close();
        EXPECT_EQ(frmDiskSpace, nullptr);
    }
    // ... one more and the list stays empty, so Next can only complain.
    test::DriveMap drives(map + "T=" + (dir / "absent").string() + ":removable");
    TfrmDiskSpace& wizard = Open();
    // The box is back at index 2 rather than the 4 picked before closing, and that index is the
    // DoD 5220-22.M entry.
    EXPECT_EQ(wizard.cmbAlg->currentIndex(), 2) << "the method chosen before is not kept";
    EXPECT_EQ(wizard.cmbAlg->currentText(), "DoD 5220-22.M");
    // Every slot up to kSlots is null, so one drive too many empties the whole list instead of
    // dropping only the extra drive.
    for (int slot = 0; slot < TfrmDiskSpace::kSlots; ++slot) {
        EXPECT_EQ(wizard.driveChecks[static_cast<std::size_t>(slot)], nullptr);
    }
    EXPECT_TRUE(wizard.ScrollBox1->widget()->findChildren<QCheckBox*>().isEmpty());
    wizard.bNext->click();
    EXPECT_EQ(prompts.asked, std::vector<std::string>{"info:Please select disk to wipe."});
    // Next with nothing checked stays on page 0, returns focus to the method box and adds no log
    // rows.
    EXPECT_EQ(wizard.Notebook1->currentIndex(), 0);
    EXPECT_EQ(wizard.focusWidget(), wizard.cmbAlg);
    EXPECT_EQ(wizard.LV->rowCount(), 0);
}

TEST_F(Wizard, NextAfterBackRewritesTheOpeningLines) {
    // The next test leaves this call out, and its estimate reads 'not known yet' instead of a
    // duration.
    KeepWriteRate();
    fs::create_directory(dir / "stick");
    test::DriveMap drives("E=" + (dir / "stick").string() + ":removable");
    TfrmDiskSpace& wizard = Open();
    // E is the only entry, so it takes slot 1: slots follow list order, not the drive letter.
    wizard.driveChecks[1]->setChecked(true);
    wizard.bNext->click();
    EXPECT_TRUE(prompts.asked.empty());
    EXPECT_EQ(wizard.Notebook1->currentIndex(), 1);
    EXPECT_EQ(wizard.focusWidget(), wizard.bStart);
    EXPECT_EQ(wizard.labPGLabel->text(), "DoD 5220-22.M");
    EXPECT_EQ(LogLines(wizard),
              (std::vector<std::string>{"0 Algorithm: DoD 5220-22.M", "0 Waiting for start..."}));
    // The estimate names the free space and a duration for three passes.
    EXPECT_TRUE(wizard.labEstimate->text().startsWith("Free space to wipe: "));
    EXPECT_TRUE(wizard.labEstimate->text().contains("With 3 passes"))
        << wizard.labEstimate->text().toStdString();
    EXPECT_TRUE(wizard.bStart->isVisible());
    EXPECT_FALSE(wizard.btnStop->isVisible());

    // What a finished wipe leaves on the page is gone after Back and Next.
    wizard.SetDiskCaption("DRIVE E:");
    // A caption and a full bar are what a finished wipe leaves; after Back and then Next both must
    // be cleared.
    wizard.SetProgressPosition(100);
    wizard.bBack->click();
    EXPECT_EQ(wizard.Notebook1->currentIndex(), 0);
    EXPECT_TRUE(wizard.driveChecks[1]->isChecked()) << "the choices are kept";
    // Index 0 is the single-pass method, so Next must rewrite the log and the estimate with one
    // pass, in the singular.
    wizard.cmbAlg->setCurrentIndex(0);
    wizard.bNext->click();
    EXPECT_EQ(wizard.labPGLabel->text(), "Simple One Pass");
    EXPECT_EQ(LogLines(wizard),
              (std::vector<std::string>{"0 Algorithm: Simple One Pass", "0 Waiting for start..."}));
    EXPECT_TRUE(wizard.labEstimate->text().contains("With 1 pass"))
        << wizard.labEstimate->text().toStdString();
    EXPECT_EQ(wizard.panDisk->text(), "");
    EXPECT_EQ(wizard.pbWipe->value(), 0);
}

TEST_F(Wizard, WithoutAKeptRateNextWritesNothingAndTheRunSaysItsRate) {
    fs::create_directory(dir / "stick");
    test::DriveMap drives("E=" + (dir / "stick").string() + ":removable");
    TfrmDiskSpace& wizard = Open();
    wizard.driveChecks[1]->setChecked(true);
    wizard.bNext->click();
    EXPECT_TRUE(wizard.labEstimate->text().contains("not known yet"))
        << wizard.labEstimate->text().toStdString();
    EXPECT_TRUE(fs::is_empty(dir / "stick")) << "nothing is written before Start";
    // The rate is in bytes per second: 100 MiB/s is 104857600. Once a rate is given, the label
    // names a duration.
    wizard.ShowMeasuredRate(100.0 * (1 << 20));
    EXPECT_TRUE(wizard.labEstimate->text().contains("With 3 passes this takes"))
        << wizard.labEstimate->text().toStdString();
}

// The notes under the estimate are read whole: as many lines as they take,
// up to seven, and scrolling beyond; the log keeps a few rows and the
// buttons stay on the page.
TEST_F(Wizard, TheEstimateAndItsNotesAreNeverCutOff) {
    fs::create_directory(dir / "stick");
    test::DriveMap drives("E=" + (dir / "stick").string() + ":removable");
    TfrmDiskSpace& wizard = Open();
    wizard.driveChecks[1]->setChecked(true);
    wizard.bNext->click();
    // Each note starts with a line break, so every copy adds at least one line to the label.
    const QString note =
        "\nE:\\: deleted names in the file system's journal are not reached; cells the "
        "flash device keeps aside are not reached";
    // One and two notes may or may not fit; only eight are required to overflow and scroll.
    for (const int notes : {1, 2, 8}) {
        SCOPED_TRACE(notes);
        QString text = "Free space to wipe: 12.0 GB. With 3 passes this takes about 2 hours.";
        for (int i = 0; i < notes; ++i) {
            text += note;
        }
        wizard.SetEstimateText(text);
        QApplication::processEvents();  // the layouts settle as the window's loop runs
        // Layouts are activated between two event passes so the label and the scroll area have
        // their new sizes before anything is measured.
        wizard.Notebook1->currentWidget()->layout()->activate();
        QApplication::processEvents();
        QScrollBar* scroll = wizard.scrollEstimate->verticalScrollBar();
        const int whole = wizard.labEstimate->heightForWidth(wizard.labEstimate->width());
        // Shown whole where it fits (the fonts decide), else every line
        // scrolls into view; eight notes never fit.
        if (scroll->maximum() == 0) {
            EXPECT_GE(wizard.scrollEstimate->viewport()->height(), whole) << "shown whole";
        }
        EXPECT_GE(wizard.labEstimate->height(), whole) << "the label holds every line";
        // The scroll range plus the visible part must reach the label's bottom, so the last line
        // can be scrolled into view.
        EXPECT_GE(scroll->maximum() + wizard.scrollEstimate->viewport()->height(),
                  wizard.labEstimate->height());
        if (notes == 8) {
            EXPECT_GT(scroll->maximum(), 0);
        }
        // At least three log rows of 18 pixels, 54 in all.
        EXPECT_GE(wizard.LV->height(), 3 * 18);
        // Start's bottom edge, mapped into window coordinates, must lie inside the window.
        EXPECT_LE(wizard.bStart->mapTo(&wizard, QPoint(0, wizard.bStart->height())).y(),
                  wizard.height());
    }
}

TEST(ElapsedTime, HoursMinutesSecondsModuloADay) {
    EXPECT_EQ(ElapsedTimeText(0), "00:00:00");
    EXPECT_EQ(ElapsedTimeText(3 * 3600 + 25 * 60 + 7), "03:25:07");
    // One day and 61 seconds wraps to 00:01:01: the day is dropped.
    EXPECT_EQ(ElapsedTimeText(86400 + 61), "00:01:01");
}

TEST_F(Wizard, ElapsedTimeCountsWhileStartedAndKeepsItsValueWhenStopped) {
    test::DriveMap drives("");
    TfrmDiskSpace& wizard = Open();
    wizard.labTime->setText("07:00:00");
    wizard.StartElapsedTime();
    EXPECT_EQ(wizard.labTime->text(), "00:00:00");
    ASSERT_TRUE(ProcessUntil([&] { return wizard.labTime->text() != "00:00:00"; }));
    EXPECT_EQ(wizard.labTime->text().left(6), "00:00:");
    wizard.StopElapsedTime();
    const QString kept = wizard.labTime->text();
    // 1200 ms is longer than one second, so a timer still running would have changed the label by
    // then.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1200);
    ProcessUntil([&] { return std::chrono::steady_clock::now() > until; });
    EXPECT_EQ(wizard.labTime->text(), kept);
}

}  // namespace
}  // namespace quenlo::gui
