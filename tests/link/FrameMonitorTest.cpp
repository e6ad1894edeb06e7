// The link's copies of every request and judged answer to the frame monitor.
#include "common/SimFixture.h"
#include "platform/RemoteEndpoint.h"

#include <unistd.h>

using namespace testing_support;

namespace {

// The fixture listens as the frame monitor under a title made unique by the process id and keeps
// every message it gets in records. Before each test it points the link's frame monitor at that
// title.
class FrameMonitorTest : public LinkOnSimTest {
protected:
    void SetUp() override {
        LinkOnSimTest::SetUp();
        title = QStringLiteral("FrameDebugTest-%1").arg(::getpid());
        ASSERT_TRUE(server.Listen(title));
        server.SetHandler([this](const vmc::RemoteMessage& m) { records.push_back(m); });
        comm().SetFrameMonitorTitle(title);
    }
    // Records of one kind, in order.
    std::vector<qint64> Values(quint32 msg) const {
        // The lParam carries the value as the tests read it: a frame byte, a size or a command
        // number.
        std::vector<qint64> out;
        for (const auto& r : records)
            if (r.msg == msg)
                out.push_back(r.lParam);
        return out;
    }
    QString title;
    vmc::EndpointServer server;
    std::vector<vmc::RemoteMessage> records;
};

} // namespace

// Command 0 to address 3 from the primary master is the 10-byte request shown below. Its bytes are
// copied one per message and closed by a final mark. The answer's size counts its bytes without
// that mark.
TEST_F(FrameMonitorTest, RequestAndAnswerAreCopiedWithEndMarks) {
    loop.AddDevice("KP510", 3, 1);
    Connect();
    ASSERT_TRUE(session->Transact(3, 0, {}, false).ok());
    // The copies are waited for, so nothing is read before the answer's end mark has come.
    ASSERT_TRUE(SpinUntil([&] { return !Values(vmc::WM_FRAMEDEBUG_RSP_BYTE).empty() &&
                                       Values(vmc::WM_FRAMEDEBUG_RSP_BYTE).back() == vmc::kFrameDebugEndMark; }));
    EXPECT_EQ(Values(vmc::WM_FRAMEDEBUG_REQ_COMMAND), std::vector<qint64>({0}));
    EXPECT_EQ(Values(vmc::WM_FRAMEDEBUG_REQ_SIZE), std::vector<qint64>({10}));
    EXPECT_EQ(Values(vmc::WM_FRAMEDEBUG_REQ_BYTE),
              std::vector<qint64>({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x83, 0x00, 0x00, 0x81, 9999}));
    const auto rsp = Values(vmc::WM_FRAMEDEBUG_RSP_BYTE);
    ASSERT_EQ(Values(vmc::WM_FRAMEDEBUG_RSP_SIZE).size(), 1u);
    EXPECT_EQ(static_cast<qint64>(rsp.size()) - 1, Values(vmc::WM_FRAMEDEBUG_RSP_SIZE).front());
    // A record's wParam carries the link's process id.
    EXPECT_EQ(records.front().wParam, ::getpid());
}

// With two bad check bytes the device is asked three times. Each of the three answers is copied
// with its own end mark, but only the first request is copied.
TEST_F(FrameMonitorTest, RejectedAnswersAreCopiedRetriesAreNot) {
    loop.AddDevice("KP510", 0, 1).faults.badCheck = 2;
    Connect();
    ASSERT_TRUE(session->Transact(0, 0, {}, false).ok());
    ASSERT_TRUE(SpinUntil([&] { return Values(vmc::WM_FRAMEDEBUG_RSP_SIZE).size() == 3u; }));
    const auto marks = Values(vmc::WM_FRAMEDEBUG_RSP_BYTE);
    EXPECT_EQ(std::count(marks.begin(), marks.end(), 9999), 3) << "two rejected answers and the accepted one";
    EXPECT_EQ(Values(vmc::WM_FRAMEDEBUG_REQ_SIZE).size(), 1u) << "the two resends are not copied";
}

// With no listener under this title, the transaction must run as any answered one, and the link
// must not even try to connect.
TEST_F(LinkOnSimTest, WithoutAMonitorNothingIsSentAndNothingWaits) {
    loop.AddDevice("KP510", 0, 1);
    Connect();
    const QString title = QStringLiteral("NoSuchMonitor-%1").arg(::getpid());
    comm().SetFrameMonitorTitle(title);
    session->ClearMessages();
    ASSERT_TRUE(session->Transact(0, 0, {}, false).ok());
    // Nothing waited: the transaction went as any answered one, one send and no retry.
    std::vector<std::pair<int, int>> states;
    // Receive-state messages are skipped, leaving the transaction's states 1, 3 and 0, each with
    // lParam 0.
    for (const auto& m : session->Messages())
        if (m.msg == vmc::WM_HART_COMSTATE && m.wParam != hart::RECEIVE_COM_STATE)
            states.emplace_back(static_cast<int>(m.wParam), static_cast<int>(m.lParam));
    EXPECT_EQ(states, (std::vector<std::pair<int, int>>{{1, 0}, {3, 0}, {0, 0}}));
    EXPECT_EQ(line->Writes().size(), 1u);
    // Nothing sent: the link looked for the monitor's endpoint and tried no connection.
    ASSERT_NE(comm().FrameMonitor(), nullptr);
    EXPECT_EQ(comm().FrameMonitor()->ConnectAttempts(), 0);

    // Nor was anything kept for later: a monitor started now sees only what follows.
    vmc::EndpointServer server;
    std::vector<vmc::RemoteMessage> records;
    ASSERT_TRUE(server.Listen(title));
    server.SetHandler([&](const vmc::RemoteMessage& m) { records.push_back(m); });
    // A monitor started only now must see command 1 alone, with nothing from command 0 held back,
    // and the link's connect attempts rise to 1.
    ASSERT_TRUE(session->Transact(0, 1).ok());
    ASSERT_TRUE(SpinUntil([&] {
        return !records.empty() && records.back().msg == vmc::WM_FRAMEDEBUG_RSP_BYTE &&
               records.back().lParam == vmc::kFrameDebugEndMark;
    }));
    std::vector<qint64> commands;
    for (const auto& r : records)
        if (r.msg == vmc::WM_FRAMEDEBUG_REQ_COMMAND)
            commands.push_back(r.lParam);
    EXPECT_EQ(commands, std::vector<qint64>{1});
    EXPECT_EQ(comm().FrameMonitor()->ConnectAttempts(), 1);
}
