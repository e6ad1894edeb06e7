// The device search: which addresses it polls, what the tree and the list show, the marks and the
// current device it leaves, Cancel, and answers without data.
#include "ShellFixture.h"

#include "hart/Codecs.h"
#include "platform/TimeScale.h"
#include "shell/ComSetupDialog.h"
#include "shell/DeviceListView.h"
#include "shell/SearchDialog.h"
#include "shell/SearchOption.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <map>
#include <QProgressBar>
#include <QPushButton>

using namespace testing_support;

namespace {

class SearchTest : public ShellTest {
protected:
    // Polling addresses of the command-0 frames the link wrote, in order (one per attempt).
    std::vector<int> PolledAddresses() {
        std::vector<int> out;
        for (const auto& r : Requests())
            if (r.shortFrame && r.command == 0 && (out.empty() || out.back() != r.shortAddress))
                out.push_back(r.shortAddress);
        return out;
    }
    // Both stay at -1 until the search dialog's progress bar emits valueChanged.
    int progressMax = -1;
    int progressValue = -1;
    // Must be called before Search, because the hook attaches when the dialog opens. The maximum
    // is read on every change, since it is only known once the run sizes the bar.
    void WatchProgress() {
        WhenDialogOpens<CSearchDialog>([this](CSearchDialog& d) {
            QObject::connect(d.Progress(), &QProgressBar::valueChanged, &d, [this, &d](int v) {
                progressMax = d.Progress()->maximum();
                progressValue = v;
            });
        });
    }
};

TEST_F(SearchTest, DevicesAt2And5AreListedMarkedAnd5IsCurrent) {
    loop.AddDevice("KT410", 2, 0x00B202).tag = "TT-2";
    loop.AddDevice("KP510F", 5, 0x00A605).tag = "FT-5";
    StartProgram();
    line->ClearWrites();
    WatchProgress();
    Search();

    // With Auto Searching left ticked, all addresses from 0 to 15 are polled, which gives a bar of
    // 16 steps.
    EXPECT_EQ(PolledAddresses(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
    EXPECT_EQ(progressMax, 16);
    EXPECT_EQ(progressValue, 16);
    EXPECT_EQ(TreeRows(), (QStringList{"02: TT-2    ", "05: FT-5    "}));
    CLeftView* tree = frame->DeviceTreeView();
    // Every device found is marked, and the last one found becomes the current device.
    EXPECT_TRUE(CLeftView::IsMarked(tree->RowOf(2)));
    EXPECT_TRUE(CLeftView::IsMarked(tree->RowOf(5)));
    EXPECT_EQ(frame->SelectedDevices(), (std::vector<std::int32_t>{2, 5}));
    EXPECT_EQ(frame->CurrentDevice(), 5);
    EXPECT_EQ(frame->StatusPanes().Pane(1)->text(), "Polling: 5");
    EXPECT_TRUE(frame->Menus().TopLevel(2)->isEnabled()) << "devices found: Transmitter Setup menu on";
    // The retry count is expected to be back at its configured value of 5 once the search ends.
    EXPECT_EQ(frame->Comm().GetRetryCount(), 5) << "the configured attempts are back after the search";
    EXPECT_FALSE(frame->IsSearching());
    EXPECT_FALSE(frame->Relay().Receiver().IsValid());

    CVMC70View* list = frame->DeviceListView();
    ASSERT_EQ(list->rowCount(), 2);
    EXPECT_EQ(list->item(0, 0)->text(), "02");
    EXPECT_EQ(list->item(1, 0)->text(), "05");
    EXPECT_EQ(list->item(1, 1)->text(), frame->Comm().GetManufacturerName(5));
    EXPECT_FALSE(list->item(1, 1)->text().isEmpty());
    EXPECT_EQ(list->item(1, 2)->text(), frame->Comm().GetDeviceTypeName(5));
    EXPECT_EQ(list->item(1, 3)->text(), "2024 / 01 / 01");
}

TEST_F(SearchTest, ChosenAddressesArePolledInOrder) {
    loop.AddDevice("KP510", 7, 0x000107);
    StartProgram();
    // Boxes are ticked as 7 then 3, but polling runs in ascending address order.
    ChooseAddresses({7, 3});
    line->ClearWrites();
    WatchProgress();
    Search();
    EXPECT_EQ(PolledAddresses(), (std::vector<int>{3, 7}));
    EXPECT_EQ(progressMax, 2);
    EXPECT_EQ(TreeRows().size(), 1);
}

// A search asks every address twice, whatever attempts Com. Setup holds: with the response timer
// the second attempt follows 1.5 s after the first, with HART timing as soon as RT1 passed.
TEST_F(SearchTest, AnEmptyAddressIsAskedTwiceWithEitherTiming) {
    loop.AddDevice("KP510", 7, 0x000107);
    StartProgram();
    ChooseAddresses({3, 7});
    struct Case {
        int timingChoice; // "HART Timing :" in Com. Setup
        hart::ResponseTiming timing;
        double attemptMs; // the least an unanswered attempt waits
    } cases[] = {
        {0, hart::ResponseTiming::Long, 1500.0},
        {1, hart::ResponseTiming::Hart, 302.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.timingChoice);
        // Sets the HART Timing choice in Com. Setup and confirms it with the button named "1"
        // before the search runs.
        WhenDialogOpens<CComSetupDlg>([&](CComSetupDlg& d) {
            d.findChild<QComboBox*>("1900")->setCurrentIndex(c.timingChoice);
            d.findChild<QPushButton*>("1")->click();
        });
        Command(res::ID_COM_SETUP);
        ASSERT_EQ(frame->Comm().GetResponseTiming(), c.timing);
        const int configured = frame->Comm().GetRetryCount();
        line->ClearWrites();
        QElapsedTimer clock;
        clock.start();
        Search();
        const double elapsedMs = static_cast<double>(clock.elapsed());
        std::map<int, int> attempts;
        for (const auto& r : Requests())
            if (r.shortFrame && r.command == 0)
                ++attempts[r.shortAddress];
        // Address 3 is silent and gets both attempts. Address 7 answers the first, so it is asked
        // only once.
        EXPECT_EQ(attempts, (std::map<int, int>{{3, 2}, {7, 1}}));
        // For example, with the response timer both attempts at address 3 wait at least 1500 ms
        // each, so the search lasts at least 3000 ms times the time scale.
        EXPECT_GE(elapsedMs, 2 * c.attemptMs * vmc::TimeScale()) << "both attempts waited out their window";
        EXPECT_EQ(frame->Comm().GetRetryCount(), configured);
        EXPECT_EQ(TreeRows().size(), 1);
    }
}

TEST_F(SearchTest, NoAddressChosenStillPollsAddress0Once) {
    loop.AddDevice("KP510", 0, 0x000100);
    StartProgram();
    // Ticking nothing leaves the option form with zero addresses, yet the search still asks
    // address 0.
    ChooseAddresses({});
    EXPECT_EQ(frame->SearchOptionView()->AddressCount(), 0);
    line->ClearWrites();
    Search();
    EXPECT_EQ(PolledAddresses(), (std::vector<int>{0}));
    EXPECT_EQ(TreeRows().size(), 1);
}

TEST_F(SearchTest, NothingFoundLeavesTheRootAndTheDeviceMenusOff) {
    StartProgram();
    Search();
    EXPECT_TRUE(TreeRows().isEmpty());
    EXPECT_EQ(RootText(), "Online");
    EXPECT_FALSE(frame->Menus().TopLevel(2)->isEnabled());
    EXPECT_TRUE(BoxTexts().empty()) << "silent addresses are skipped without a message";
}

TEST_F(SearchTest, CancelWhileIdentifyingAddress4KeepsEarlierDevicesAndStopsTheLink) {
    for (int a = 0; a <= 3; ++a)
        loop.AddDevice("KP510", a, 0x000200 + static_cast<std::uint32_t>(a));
    // With this setting the device never answers, so the search stays on address 4 until Cancel.
    loop.AddDevice("KT410", 4, 0x000204).faults.silent = -1; // answers nothing: identification hangs
    StartProgram();
    WhenDialogOpens<CSearchDialog>([this](CSearchDialog& d) {
        // A timer the dialog owns: it goes with the dialog, so nothing is left holding itself.
        auto* poll = new QTimer(&d);
        poll->setInterval(1);
        QObject::connect(poll, &QTimer::timeout, &d, [this, &d, poll] {
            if (d.CurrentAddress() == 4 && frame->Comm().FindDevice(4)) {
                poll->stop();
                d.findChild<QPushButton*>("2")->click();
            }
        });
        poll->start();
    });
    Search();
    EXPECT_EQ(TreeRows().size(), 4);
    EXPECT_EQ(frame->Comm().GetDeviceCount(), 4);
    EXPECT_EQ(frame->Comm().FindDevice(4), nullptr) << "the record of the device being identified is dropped";
    EXPECT_EQ(frame->SelectedDevices(), (std::vector<std::int32_t>{0, 1, 2, 3}));
    // The current device is the last one fully found before the cancel.
    EXPECT_EQ(frame->CurrentDevice(), 3);
    // No retry of the abandoned command goes out afterwards.
    const std::size_t written = line->Writes().size();
    // Writes are counted before and after a 300 ms idle wait, so any retry sent later would be
    // caught.
    SpinUntil([] { return false; }, 300);
    EXPECT_EQ(line->Writes().size(), written);
}

TEST_F(SearchTest, ADeviceThatAnswersWithoutDataDoesNotHoldTheSearchForever) {
    loop.AddDevice("KP510", 1, 0x000301);
    // Address 2 always answers with status bytes only. It must not stall the search, and it is
    // left out of the tree and the records.
    loop.AddDevice("KP510", 2, 0x000302).faults.refuse = -1; // status bytes only, every time
    loop.AddDevice("KP510", 3, 0x000303);
    StartProgram();
    ChooseAddresses({1, 2, 3});
    Search();
    EXPECT_EQ(TreeRows().size(), 2);
    EXPECT_EQ(frame->SelectedDevices(), (std::vector<std::int32_t>{1, 3}));
    EXPECT_EQ(frame->Comm().FindDevice(2), nullptr);
}

// Other makers' habits: a device in burst mode is found at its own address with its identity;
// one whose answers carry another device's address is not found, and none is made up for it.
TEST_F(SearchTest, ABurstModeDeviceIsFoundAndAnotherDevicesAnswerIsNot) {
    // This device sends burst frames as well as answering polls.
    loop.AddDevice("KT410", 2, 0x00B202).burstMode = true;
    // This device puts a different address in every answer, so its replies must not be taken for
    // any device.
    loop.AddDevice("KP510", 3, 0x000303).faults.wrongAddress = -1;
    StartProgram();
    ChooseAddresses({2, 3});
    Search();
    EXPECT_EQ(TreeRows(), (QStringList{"02: KT41-02 "}));
    EXPECT_EQ(frame->SelectedDevices(), (std::vector<std::int32_t>{2}));
    EXPECT_EQ(frame->Comm().GetUniqueIdText(2), "06 75 00 B2 02 ");
    EXPECT_EQ(frame->Comm().GetTag(2), "KT41-02 ");
    EXPECT_EQ(frame->Comm().FindDevice(4), nullptr);
    EXPECT_EQ(frame->DeviceListView()->item(0, 2)->text(), "KT410");
}

TEST_F(SearchTest, InvalidDateShowsAnEmptyDateColumn) {
    // Month 13 is out of range, so the date column is left empty.
    loop.AddDevice("KP510", 0, 0x000400).month = 13;
    StartProgram();
    Search();
    ASSERT_EQ(frame->DeviceListView()->rowCount(), 1);
    EXPECT_EQ(frame->DeviceListView()->item(0, 3)->text(), "");
}

TEST_F(SearchTest, SearchWhileDisconnectedIsRefused) {
    StartProgram(ProgramVariant::User, /*loopRunning=*/true);
    // With opening made to fail, the link cannot reconnect after the disconnect, so the search
    // stops with a single box.
    line->SetOpenFails(true);
    frame->Comm().Disconnect();
    Search();
    ASSERT_EQ(Boxes().Boxes().size(), 1u);
    EXPECT_EQ(Boxes().Boxes()[0].text, "Can not connect to COM port!");
    EXPECT_EQ(Boxes().Boxes()[0].caption, "VMC70");
}

TEST_F(SearchTest, SearchNowButtonAndCtrlSRunTheSearch) {
    loop.AddDevice("KP510", 0, 0x000500);
    StartProgram();
    ChooseAddresses({0});
    // The Search Now button on the option form starts the same search as the menu command.
    QTest::mouseClick(frame->SearchOptionView()->findChild<QPushButton*>("1396"), Qt::LeftButton);
    EXPECT_EQ(TreeRows().size(), 1);
    frame->activateWindow();
    // Ctrl+S reaches the window's shortcut only while the window is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
    QTest::keyClick(frame, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(TreeRows().size(), 1) << "a new search replaces the rows";
    // Both searches read the device at address 0 with command 13, so the count is at least 2.
    EXPECT_GE(loop.AtAddress(0)->received[13], 2);
}

} // namespace
