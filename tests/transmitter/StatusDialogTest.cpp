// "Transmitter Status" against the simulated loop: the status fields, the maintenance actions with
// their completion poll, and the wait window that leaves the dialog working.
#include "TransmitterFixture.h"
#include "pages/transmitter/TransmitterIds.h"
#include "pages/transmitter/TransmitterStatus.h"
#include "pages/transmitter/WaitDialog.h"
#include "sim/cmd/TransmitterState.h"

#include <QElapsedTimer>

using namespace testing_support;
using namespace res;

namespace {

// Fixture for the status dialog on the simulated loop: each test adds its own device and calls
// OpenAt before it reads or clicks anything in the dialog.
class StatusTest : public PageOnSimTest {
protected:
    // The dialog is destroyed before the base teardown, so it never outlives the host and line it
    // was built on.
    void TearDown() override {
        dialog.reset();
        PageOnSimTest::TearDown();
    }
    // ASSERT_TRUE inside this void helper only returns from the helper, so a caller that goes on
    // after a failed open works on a dialog whose first request never went out.
    void OpenAt(int address) {
        ConnectTo(address);
        dialog = std::make_unique<CTransmitterStatus>(*host);
        dialog->show();
        ASSERT_TRUE(WaitSent(1));
    }
    // Counts the sent requests that carry the given command number; for example, sent commands
    // {48, 42, 1, 1} give 2 for command 1.
    std::size_t CountOf(int command) {
        const auto all = SentCommands(*line);
        return static_cast<std::size_t>(std::count(all.begin(), all.end(), command));
    }
    // A copy of the device's maintenance state, taken under the loop's lock.
    sim::TransmitterState State(sim::SimDevice& d) {
        return loop.With([&](sim::SimLoop&) { return d.Ext<sim::TransmitterState>(); });
    }

    // Reset at the start of each table case and in TearDown, so only one dialog exists at a time.
    std::unique_ptr<CTransmitterStatus> dialog;
};

} // namespace

TEST_F(StatusTest, FieldsFilledAsFarAsTheAnswerReaches) {
    struct Case {
        const char* model;
        int universalRevision;
        int filled; // fields 0 .. filled-1 have a text, the rest stay empty
    };
    // Another maker's revision 7 device ends its answer with two standardized status bytes: too
    // few for "A/O Sat :", which stays empty rather than showing what follows the data.
    for (const Case& c : {Case{"3051", 5, 8}, Case{"3051", 7, 8}, Case{"KP510", 5, 21}}) {
        // Each case starts from an empty loop: the old dialog goes first, then the loop is stopped
        // before its devices are removed and a single device is put at address 0.
        dialog.reset();
        loop.Stop();
        loop.RemoveAll();
        sim::SimDevice& d = loop.AddDevice(c.model, 0, 1);
        d.universalRevision = static_cast<std::uint8_t>(c.universalRevision);
        // With the loop current fixed, field 0 must read "01" in every case, whatever the model or
        // revision.
        d.fixedCurrent = 12.0f;
        OpenAt(0);
        // Opening reads the status with a single command 48 and sends nothing more.
        EXPECT_EQ(SentCommands(*line), std::vector<int>{48});
        // Field i must be empty exactly when i is at or past `filled`: the 3051 cases fill fields
        // 0 to 7 only, and the KP510 case fills 0 to 20.
        for (int i = 0; i < CTransmitterStatus::kStatusFields; ++i)
            EXPECT_EQ(dialog->FieldText(i).isEmpty(), i >= c.filled)
                << c.model << " revision " << c.universalRevision << " field " << i << ": "
                << dialog->FieldText(i).toStdString();
        EXPECT_EQ(dialog->FieldText(0), "01") << "fixed current";
        // Only the KP510 answer reaches fields 8 and later, so their formats are checked only for
        // it.
        if (c.filled == 21) {
            EXPECT_EQ(dialog->FieldText(8), "000000");
            EXPECT_EQ(dialog->FieldText(9), "000001") << "A/O fixed, six digits";
            EXPECT_EQ(dialog->FieldText(10), "0C") << "Stat 14, two capital digits";
        }
    }
    // These checks run against the dialog left from the last case, the KP510 one.
    auto* list = Control<QComboBox>(dialog.get(), IDC_STATUS_EEPROM_LIST);
    EXPECT_EQ(list->count(), 3);
    EXPECT_EQ(list->currentText(), "Burn EEPROM(P)");
    // These controls exist in the dialog but must not be shown.
    for (int hidden : {IDC_STATUS_MCU_STATUS, IDC_STATUS_EXT_MEM_WRITE, IDC_STATUS_SELF_RECOVERY})
        EXPECT_FALSE(Control<QWidget>(dialog.get(), hidden)->isVisible()) << hidden;
}

TEST_F(StatusTest, BurnEepromSendsItsCodeAndAnnouncesCompletion) {
    loop.AddDevice("KP510", 0, 1);
    OpenAt(0);
    Click(Control<QPushButton>(dialog.get(), IDC_STATUS_CONFIG_INIT));
    // The wait window appears on the click itself, before any answer has come back, and no
    // confirmation box is asked first.
    EXPECT_TRUE(dialog->WaitWindow().IsShown());
    EXPECT_EQ(dialog->WaitWindow().Message(), "Processing configuration data initializing... Please wait...");
    ASSERT_TRUE(WaitSent(4));
    // One command 48 at open, the action as command 39, one command 1 poll that finds it done,
    // then command 48 again to refresh the fields.
    EXPECT_EQ(SentCommands(*line), (std::vector<int>{48, 39, 1, 48}));
    // The second frame, the command 39 request, carries the single data byte 0x55.
    EXPECT_EQ(SentFrames(*line)[1].data, hart::Bytes{0x55});
    // Completion is told in exactly one box, captioned "VMC70".
    EXPECT_EQ(Boxes().Texts(), std::vector<QString>{"Complete Configuration data initialize!"});
    EXPECT_EQ(Boxes().Boxes()[0].caption, "VMC70");
    EXPECT_FALSE(dialog->WaitWindow().IsShown());
    EXPECT_FALSE(dialog->m_bConfigInit);
}

TEST_F(StatusTest, MasterResetIsPolledEveryThreeSecondsUntilTheDeviceIsReady) {
    sim::SimDevice& d = loop.AddDevice("KP510", 0, 1);
    OpenAt(0);
    // The answer is queued before the click because the confirmation box takes its answer from
    // this queue.
    Boxes().QueueAnswer(vmc::IDOK);
    Click(Control<QPushButton>(dialog.get(), IDC_STATUS_MASTER_RESET));
    ASSERT_FALSE(Boxes().Boxes().empty());
    EXPECT_EQ(Boxes().Boxes()[0].text, "Do you run Master Reset?");
    EXPECT_EQ(Boxes().Boxes()[0].caption, "Korvex VMC70 Ver 2.3.33");
    EXPECT_EQ(Boxes().Boxes()[0].buttons, vmc::MB_OKCANCEL);
    EXPECT_EQ(dialog->WaitWindow().Message(), "Processing Master Reset. Please wait...");

    // The three polls, timed as they go out; meanwhile the dialog stays usable.
    std::vector<qint64> pollTimes;
    // Timing starts after the click, and only gaps between polls are checked, so the delay before
    // the first poll does not matter.
    QElapsedTimer clock;
    clock.start();
    for (std::size_t n = 1; n <= 3; ++n) {
        ASSERT_TRUE(SpinUntil([&] { return CountOf(1) >= n; })) << "poll " << n;
        pollTimes.push_back(clock.elapsed());
        // Checked only while polls are still due: after the third poll the action may already be
        // done and the window hidden.
        if (n < 3) {
            EXPECT_TRUE(dialog->WaitWindow().IsShown());
            EXPECT_FALSE(dialog->WaitWindow().isModal());
            EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "nothing blocks the dialog";
        }
    }
    ASSERT_TRUE(WaitSent(6));
    // Exactly three command 1 polls, then command 48 once the device reports ready.
    EXPECT_EQ(SentCommands(*line), (std::vector<int>{48, 42, 1, 1, 1, 48}));
    for (std::size_t i = 1; i < pollTimes.size(); ++i)
        EXPECT_GE(pollTimes[i] - pollTimes[i - 1], vmc::ScaledMs(3000) * 9 / 10) << "poll " << i;
    EXPECT_EQ(Boxes().Texts().back(), "Complete Master Reset!");
    EXPECT_FALSE(dialog->WaitWindow().IsShown());
    EXPECT_FALSE(dialog->m_bMasterReset);
    // The device counted exactly one master reset, so the action went out once despite the three
    // polls.
    EXPECT_EQ(State(d).masterResets, 1);
}

TEST_F(StatusTest, CancelledSelfTestSendsNothing) {
    sim::SimDevice& d = loop.AddDevice("KP510", 0, 1);
    OpenAt(0);
    Boxes().QueueAnswer(vmc::IDCANCEL);
    Click(Control<QPushButton>(dialog.get(), IDC_STATUS_SELF_TEST));
    // Half a scaled second gives a request that is sent late a chance to show up before the line
    // is checked.
    QTest::qWait(vmc::ScaledMs(500));
    EXPECT_EQ(Boxes().Texts(), std::vector<QString>{"Do you run Self Test?"});
    EXPECT_EQ(SentCommands(*line), std::vector<int>{48});
    EXPECT_FALSE(dialog->WaitWindow().IsShown());

    // Same button, now confirmed: the self test must run once and be announced as complete.
    Boxes().Clear();
    Boxes().QueueAnswer(vmc::IDOK);
    Click(Control<QPushButton>(dialog.get(), IDC_STATUS_SELF_TEST));
    ASSERT_TRUE(SpinUntil([&] { return Boxes().Texts().size() == 2; }, 10000));
    EXPECT_EQ(Boxes().Texts()[1], "Complete Self Test!");
    EXPECT_EQ(State(d).selfTests, 1);
}

TEST_F(StatusTest, SilenceDuringAnActionAbandonsIt) {
    sim::SimDevice& d = loop.AddDevice("KP510", 0, 1);
    // With a single retry, a silent device is given up on quickly instead of after several
    // retries.
    host->Comm().SetRetryCount(1);
    OpenAt(0);
    Boxes().QueueAnswer(vmc::IDOK);
    Click(Control<QPushButton>(dialog.get(), IDC_STATUS_MASTER_RESET));
    ASSERT_TRUE(SpinUntil([&] { return CountOf(1) >= 1; }));
    // Waiting for the first poll and an idle line makes the silence start between polls, not in
    // the middle of an exchange.
    ASSERT_TRUE(WaitIdle());
    loop.With([&](sim::SimLoop&) { return d.faults.silent = -1; });
    ASSERT_TRUE(SpinUntil([&] { return Boxes().Texts().size() == 2; }, 10000));
    // The second box, after the confirmation, reports the silence.
    EXPECT_EQ(Boxes().Texts()[1], "No Response!");
    EXPECT_FALSE(dialog->WaitWindow().IsShown());
    EXPECT_FALSE(dialog->m_bMasterReset);
    const std::size_t polls = CountOf(1);
    // Seven scaled seconds spans more than two three-second poll periods, so a poll timer still
    // running would have sent more command 1 polls.
    QTest::qWait(vmc::ScaledMs(7000));
    EXPECT_EQ(CountOf(1), polls) << "no more polls";
}

TEST_F(StatusTest, AnEepromWriteErrorKeepsTheActionPending) {
    sim::SimDevice& d = loop.AddDevice("KP510", 0, 1);
    d.Ext<sim::TransmitterState>().busyAfterAction = 1;
    OpenAt(0);
    Boxes().QueueAnswer(vmc::IDOK);
    Click(Control<QPushButton>(dialog.get(), IDC_STATUS_SELF_TEST));
    ASSERT_TRUE(SpinUntil([&] { return CountOf(1) >= 1; }));
    ASSERT_TRUE(WaitIdle());
    // From here the device refuses with code 1; the dialog reports it in a box without an icon and
    // keeps the wait window and the pending flag.
    loop.With([&](sim::SimLoop&) {
        d.faults.refuseCode = 1;
        return d.faults.refuse = 1;
    });
    ASSERT_TRUE(SpinUntil([&] { return Boxes().Texts().size() == 2; }, 10000));
    EXPECT_EQ(Boxes().Boxes()[1].text, "Analog EEPROM Write Error!!");
    EXPECT_EQ(Boxes().Boxes()[1].icon, vmc::BoxIcon::None);
    EXPECT_TRUE(dialog->WaitWindow().IsShown());
    EXPECT_TRUE(dialog->m_bSelfTest);

    // Closing the dialog ends the wait.
    Click(Control<QPushButton>(dialog.get(), 1));
    EXPECT_FALSE(dialog->WaitWindow().IsShown());
    EXPECT_FALSE(dialog->isVisible());
}
