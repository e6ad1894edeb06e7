// The point-table form, its chunked transfer and the step sequencer, driven without a link: a
// recording sender stands for the window's frames and the test answers them.
#include "common/SimFixture.h"
#include "pages/common/PointTable.h"
#include "pages/common/StepSequencer.h"
#include "platform/TimeScale.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWidget>

using namespace testing_support;
using Op = CPointTransfer::Op;
using Ending = CPointTransfer::Ending;

namespace {

// One call recorded from the transfer's sender: which operation, the first point index and how
// many points.
struct Frame {
    Op op;
    int index;
    int count;
};

class PointTableTest : public ::testing::Test {
protected:
    // The form has 20 rows, and these are the point numbers 0 to 19 that the transfer may touch.
    static constexpr int kRows = 20;
    void SetUp() override {
        Boxes().Clear();
        window = std::make_unique<QWidget>();
        read = new QPushButton(window.get());
        write = new QPushButton(window.get());
        form = new CPointTableForm(window.get());
        for (int row = 0; row < kRows; ++row) {
            auto* a = new QLineEdit(window.get());
            auto* b = new QLineEdit(window.get());
            a->setReadOnly(true);
            b->setReadOnly(true);
            form->AddRow(a, b, new QCheckBox(window.get()));
        }
        // The transfer is built with 2; every frame these tests see carries at most two points.
        transfer = new CPointTransfer(window.get(), *form, 2);
        transfer->SetButtons(read, write);
        // Stands in for the link: each request is recorded, and the return value decides whether
        // it counts as sent; false makes a start end as NotSent.
        transfer->SetSender([this](Op op, int index, int count) {
            frames.push_back({op, index, count});
            return sendOk;
        });
        // Each ending is recorded so tests can check that a transfer ends exactly once and how.
        transfer->SetOnEnded([this](Op, Ending how) { endings.push_back(how); });
        window->show();
    }
    void TearDown() override { window.reset(); }

    // Point k has first value 100·k, second value k and Use ticked; for example, point 19 shows
    // "1900" in its first field.
    static std::vector<CPointRecord> Points(int from, int n) {
        std::vector<CPointRecord> out;
        for (int k = from; k < from + n; ++k)
            out.push_back({static_cast<short>(k), 100.0f * static_cast<float>(k), static_cast<float>(k), true});
        return out;
    }
    // Reads a whole table of `total` points, answering two a frame.
    void ReadTable(int total) {
        ASSERT_TRUE(transfer->StartRead());
        while (transfer->IsBusy()) {
            const Frame f = frames.back();
            ASSERT_EQ(f.op, Op::Read);
            // Answers the last frame with the points from its index on, at most two and never past
            // `total`; for total 20 the frames start at 0, 2, … 18, ten in all.
            transfer->ReadAnswered(Points(f.index, std::min(2, total - f.index)), total);
        }
    }
    // Ticks "Use" and types both values, as a user does.
    void Enter(int row, const QString& a, const QString& b) {
        // Use is clicked only when unticked, so a row that is already on stays on; the fields are
        // cleared and then typed into key by key.
        if (!form->Use(row)->isChecked())
            form->Use(row)->click();
        form->First(row)->setText(QString());
        QTest::keyClicks(form->First(row), a);
        form->Second(row)->setText(QString());
        QTest::keyClicks(form->Second(row), b);
    }

    std::unique_ptr<QWidget> window;
    QPushButton* read = nullptr;
    QPushButton* write = nullptr;
    CPointTableForm* form = nullptr;
    CPointTransfer* transfer = nullptr;
    std::vector<Frame> frames;
    std::vector<Ending> endings;
    bool sendOk = true;
};

} // namespace

TEST_F(PointTableTest, ReadAsksFromThePointsReceivedUntilTheDeviceHasNoMore) {
    ReadTable(20);
    ASSERT_EQ(frames.size(), 10u);
    for (std::size_t i = 0; i < frames.size(); ++i)
        EXPECT_EQ(frames[i].index, static_cast<int>(2 * i));
    EXPECT_EQ(endings, std::vector<Ending>{Ending::Done});
    EXPECT_EQ(transfer->ReadList().size(), 20u);
    EXPECT_EQ(form->First(19)->text(), "1900");
    EXPECT_TRUE(form->IsTracking());
    EXPECT_TRUE(write->isEnabled());
    // The points read are what a write without edits sends back.
    EXPECT_EQ(transfer->WriteList().size(), 20u);
}

// A device claiming more points than the table has rows, and points numbered beyond the rows:
// the read stops at the table's end and no row outside it is touched or written back.
TEST_F(PointTableTest, PointsBeyondTheTableAreIgnored) {
    ASSERT_TRUE(transfer->StartRead());
    for (int guard = 0; transfer->IsBusy() && guard < 40; ++guard) {
        std::vector<CPointRecord> pts = Points(frames.back().index, 2);
        // Point k + 1 becomes k + 32, which is past the last row; only the first point of each
        // pair is kept, so 10 of the 20 answered points land in the read list.
        pts[1].m_nPoint = static_cast<short>(pts[1].m_nPoint + 31); // 31 + k: no such row
        transfer->ReadAnswered(pts, 200);
    }
    EXPECT_FALSE(transfer->IsBusy());
    // The device's claim of 200 points is capped at the 20 rows: ten frames of two.
    EXPECT_EQ(frames.size(), 10u) << "asks no further than the table's 20 rows";
    EXPECT_EQ(transfer->ReadList().size(), 10u);
    for (const CPointRecord& p : transfer->ReadList())
        EXPECT_LT(p.m_nPoint, kRows);
}

TEST_F(PointTableTest, AnAnswerWithoutPointsEndsTheReadWithAMessage) {
    ASSERT_TRUE(transfer->StartRead());
    transfer->ReadAnswered(Points(0, 2), 20);
    // An answer with no points ends the read at once with NoPoints and a single message box, and
    // the frame is not asked for again.
    transfer->ReadAnswered({}, 20);
    EXPECT_FALSE(transfer->IsBusy());
    EXPECT_EQ(frames.size(), 2u) << "the same frame is not asked again";
    EXPECT_EQ(endings, std::vector<Ending>{Ending::NoPoints});
    ASSERT_EQ(Boxes().Texts().size(), 1u);
    EXPECT_TRUE(read->isEnabled());
    EXPECT_TRUE(write->isEnabled());
}

TEST_F(PointTableTest, WriteAdvancesByWhatWasSentAndPausesBetweenFrames) {
    ReadTable(20);
    frames.clear();
    for (int row : {2, 7, 18, 19})
        Enter(row, QString::number(row * 10), QStringLiteral("1.5"));
    // Clicking Use again turns row 7 off; the row still counts as modified and goes out with
    // m_bUsed false.
    form->Use(7)->click(); // row 7 goes out switched off
    for (int row : {2, 7, 18, 19})
        EXPECT_TRUE(form->RowModified(row)) << row;
    transfer->SetDelayMs(1000);
    // The second argument is the message shown when there is nothing to write.
    ASSERT_TRUE(transfer->StartWrite(true, QStringLiteral("nothing")));
    EXPECT_FALSE(read->isEnabled());
    ASSERT_EQ(transfer->WriteList().size(), 4u);
    EXPECT_EQ(transfer->WriteList()[1].m_nPoint, 7);
    EXPECT_FALSE(transfer->WriteList()[1].m_bUsed);
    EXPECT_EQ(transfer->WriteList()[3].m_nPoint, 19);
    // Starting the write takes the modified rows into the write list in row order (2, 7, 18, 19)
    // and clears the form's modified flags.
    EXPECT_FALSE(form->AnyModified());
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].count, 2);
    // The device echoes one point only: the next frame still starts after the two sent.
    transfer->WriteAnswered(1);
    EXPECT_EQ(frames.size(), 1u) << "the next frame waits for the delay";
    // Waits out the 1000 ms delay, after which the second frame goes out from index 2, because the
    // first frame sent two points.
    ASSERT_TRUE(SpinUntil([&] { return frames.size() == 2u; }));
    EXPECT_EQ(frames[1].index, 2);
    EXPECT_EQ(frames[1].count, 2);
    transfer->WriteAnswered(2);
    EXPECT_EQ(endings.back(), Ending::Done);
    EXPECT_TRUE(read->isEnabled());
    EXPECT_TRUE(write->isEnabled());
}

TEST_F(PointTableTest, AnEmptyOrNonNumericFieldStopsTheWriteBeforeAnyFrame) {
    ReadTable(20);
    frames.clear();
    // Empty text, non-numeric text, and 1e39, which is beyond the float range, are each rejected
    // before any frame is sent.
    for (const QString& bad : {QString(), QStringLiteral("abc"), QStringLiteral("1e39")}) {
        Boxes().Clear();
        Enter(4, QStringLiteral("5"), QStringLiteral("6"));
        form->Second(4)->setText(bad);
        EXPECT_FALSE(transfer->StartWrite(true, QStringLiteral("nothing"))) << bad.toStdString();
        EXPECT_EQ(Boxes().Texts(), std::vector<QString>{"Please enter a number."});
        EXPECT_TRUE(frames.empty());
        EXPECT_TRUE(form->RowModified(4)) << "the edit is kept for the next try";
        EXPECT_FALSE(transfer->IsBusy());
    }
}

TEST_F(PointTableTest, EditsBeforeTrackingMarkNothing) {
    Enter(3, QStringLiteral("1"), QStringLiteral("2"));
    // Until a read has started tracking, typed edits set no modified flag, so a write has nothing
    // to send and shows its message.
    EXPECT_FALSE(form->AnyModified());
    EXPECT_FALSE(transfer->StartWrite(true, QStringLiteral("nothing to write")));
    EXPECT_EQ(Boxes().Texts(), std::vector<QString>{"nothing to write"});
    EXPECT_TRUE(frames.empty());
}

namespace {
struct EndingCase {
    const char* name;
    Op op;
    std::function<void(CPointTransfer&)> end;
    Ending expected;
};
class EndingTest : public PointTableTest, public ::testing::WithParamInterface<EndingCase> {};
} // namespace

// Whatever ends a transfer, the button it turned off comes back, and the other one is as before.
TEST_P(EndingTest, ButtonsComeBack) {
    const EndingCase& c = GetParam();
    ReadTable(4);
    endings.clear();
    // With the sender failing, the start itself reports false and the transfer ends as NotSent.
    if (c.expected == Ending::NotSent)
        sendOk = false;
    const bool started =
        c.op == Op::Read ? transfer->StartRead() : transfer->StartWrite(false, QStringLiteral("nothing"));
    EXPECT_EQ(started, c.expected != Ending::NotSent);
    if (started)
        c.end(*transfer);
    EXPECT_FALSE(transfer->IsBusy());
    EXPECT_EQ(endings, std::vector<Ending>{c.expected});
    EXPECT_TRUE(read->isEnabled());
    EXPECT_TRUE(write->isEnabled());
}

// Error codes 5 and 6 both end as LinkFailed; an echo of zero points ends a write as NoPoints.
INSTANTIATE_TEST_SUITE_P(
    Endings, EndingTest,
    ::testing::Values(
        EndingCase{"ReadRefused", Op::Read, [](CPointTransfer& tr) { tr.Refused(); }, Ending::Refused},
        EndingCase{"WriteRefused", Op::Write, [](CPointTransfer& tr) { tr.Refused(); }, Ending::Refused},
        EndingCase{"ReadCommError", Op::Read, [](CPointTransfer& tr) { tr.Failed(5); }, Ending::LinkFailed},
        EndingCase{"ReadNoResponse", Op::Read, [](CPointTransfer& tr) { tr.Failed(6); }, Ending::LinkFailed},
        EndingCase{"WriteNoResponse", Op::Write, [](CPointTransfer& tr) { tr.Failed(6); }, Ending::LinkFailed},
        EndingCase{"ReadNotSent", Op::Read, [](CPointTransfer&) {}, Ending::NotSent},
        EndingCase{"WriteNotSent", Op::Write, [](CPointTransfer&) {}, Ending::NotSent},
        EndingCase{"WriteEchoWithoutPoints", Op::Write, [](CPointTransfer& tr) { tr.WriteAnswered(0); },
                   Ending::NoPoints}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(PointTableTest, ClosingTheWindowDropsThePendingFrame) {
    ReadTable(20);
    frames.clear();
    for (int row : {1, 2, 3})
        Enter(row, QStringLiteral("1"), QStringLiteral("2"));
    transfer->SetDelayMs(200);
    ASSERT_TRUE(transfer->StartWrite(true, QStringLiteral("nothing")));
    // After the first frame is answered, the second frame is waiting on its 200 ms delay when the
    // window closes.
    transfer->WriteAnswered(2);
    window->close();
    EXPECT_FALSE(transfer->IsBusy());
    EXPECT_EQ(endings.back(), Ending::NotSent);
    // Waits past the scaled delay to show the dropped frame is never sent.
    QTest::qWait(vmc::ScaledMs(600));
    EXPECT_EQ(frames.size(), 1u);
}

TEST(StepSequencerTest, StepsRunInOrderOnTheTimeScaleAndStopWithTheWindow) {
    QWidget window;
    window.show();
    CStepSequencer steps(&window);
    std::vector<int> ran;
    steps.Then(1000, [&] { ran.push_back(1); });
    steps.Then(3000, [&] {
        ran.push_back(2);
        // A step queued from inside a running step runs after the current one, here with no delay.
        steps.Then(0, [&] { ran.push_back(3); }); // a step may queue the next
    });
    EXPECT_TRUE(ran.empty()) << "nothing runs before its delay";
    // Both steps are queued and none has run; the step queued by step 2 is not yet counted.
    EXPECT_EQ(steps.Pending(), 2);
    ASSERT_TRUE(SpinUntil([&] { return ran.size() == 3u; }, 2000));
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(steps.IsRunning());

    bool dropped = false;
    QObject::connect(&steps, &CStepSequencer::Dropped, [&] { dropped = true; });
    steps.Then(500, [&] { ran.push_back(4); });
    // Closing the window stops the sequencer and emits Dropped; step 4 never runs, even after its
    // delay has passed.
    window.close();
    EXPECT_FALSE(steps.IsRunning());
    EXPECT_TRUE(dropped);
    QTest::qWait(vmc::ScaledMs(1000));
    EXPECT_EQ(ran.size(), 3u);
}
