// The HART timing option: an attempt fails once no byte has come within the master's RT1 after
// the request left, while an answer that has begun is judged as under the response timer. A
// scripted device on the far end of the line answers the first request at chosen moments.
#include "common/SimFixture.h"
#include "platform/TimeScale.h"
#include "sim/SlaveFraming.h"

#include <atomic>
#include <poll.h>
#include <thread>
#include <unistd.h>

using namespace testing_support;
using hart::Outcome;

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

// Parts of one answer, each sent whole at its moment (ms after the request's last character).
struct Chunk {
    int atMs;
    Bytes bytes;
};

// Answers the first request with the chunks; later requests (retries) get nothing, as from a
// device that is still busy with its first answer.
class ScriptedDevice {
public:
    ScriptedDevice(int fd, std::vector<Chunk> chunks) : m_fd(fd), m_chunks(std::move(chunks)) {
        m_thread = std::thread([this] { Run(); });
    }
    ~ScriptedDevice() {
        m_stop = true;
        m_thread.join();
    }

private:
    void Run() {
        Bytes buffer;
        bool answered = false;
        while (!m_stop) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 5) <= 0)
                continue;
            std::uint8_t chunk[512];
            const ssize_t n = ::read(m_fd, chunk, sizeof chunk);
            if (n <= 0)
                continue;
            const auto received = Clock::now();
            buffer.insert(buffer.end(), chunk, chunk + n);
            sim::ParsedRequest r;
            std::size_t used = 0;
            if (sim::ParseRequest(buffer.data(), buffer.size(), r, &used) != sim::ParseStatus::Frame)
                continue;
            buffer.clear();
            if (answered)
                continue;
            answered = true;
            const auto requestEnd = received + vmc::Scaled(std::chrono::microseconds(11LL * 1000000 / 1200) *
                                                           static_cast<long>(used));
            for (const Chunk& c : m_chunks) {
                std::this_thread::sleep_until(requestEnd + vmc::Scaled(std::chrono::milliseconds(c.atMs)));
                [[maybe_unused]] const auto w = ::write(m_fd, c.bytes.data(), c.bytes.size());
            }
        }
    }

    int m_fd;
    std::vector<Chunk> m_chunks;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Command 1's answer: unit and value.
Bytes Command1Answer() {
    sim::ResponseFrame f;
    f.command = 1;
    f.longAddress = {0x86, 0x6B, 0, 0, 1};
    f.data = {12, 0x42, 0x48, 0, 0};
    return sim::BuildResponse(f);
}

std::vector<Chunk> WholeAt(int ms) { return {{ms, Command1Answer()}}; }

// The answer's first nine bytes at `beginMs`, the rest at `endMs`.
std::vector<Chunk> Spread(int beginMs, int endMs) {
    const Bytes all = Command1Answer();
    return {{beginMs, Bytes(all.begin(), all.begin() + 9)}, {endMs, Bytes(all.begin() + 9, all.end())}};
}

class HartTimingTest : public LinkOnSimTest {
protected:
    // The windows are a few hundred milliseconds wide and the cases sit tens of milliseconds from
    // their edges: run these at the line's own speed so scheduling cannot move a case across.
    void SetUp() override {
        LinkOnSimTest::SetUp();
        m_scale = vmc::TimeScale();
        vmc::SetTimeScale(1.0);
    }
    void TearDown() override {
        LinkOnSimTest::TearDown();
        vmc::SetTimeScale(m_scale);
    }
    double m_scale = 1.0;
};

} // namespace

TEST_F(HartTimingTest, AttemptEndsWhenNoAnswerHasBegunWithinRt1) {
    struct Case {
        const char* name;
        hart::ResponseTiming timing;
        int master;
        std::vector<Chunk> answer;
        Outcome::Kind expected;
    } cases[] = {
        {"silence, HART timing", hart::ResponseTiming::Hart, 0, {}, Outcome::NoResponse},
        {"answer at 500 ms, HART timing: the attempt is over by then", hart::ResponseTiming::Hart, 0, WholeAt(500),
         Outcome::NoResponse},
        {"answer at 500 ms, response timer", hart::ResponseTiming::Long, 0, WholeAt(500), Outcome::Answer},
        {"answer from 250 ms to 700 ms, HART timing", hart::ResponseTiming::Hart, 0, Spread(250, 700),
         Outcome::Answer},
        {"answer at 345 ms, primary master (RT1 302.5 ms)", hart::ResponseTiming::Hart, 0, WholeAt(345),
         Outcome::NoResponse},
        {"answer at 345 ms, secondary master (RT1 375.8 ms)", hart::ResponseTiming::Hart, 1, WholeAt(345),
         Outcome::Answer},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        comm().SetResponseTiming(c.timing);
        comm().SetMasterType(c.master);
        comm().SetRetryCount(1);
        ASSERT_EQ(comm().Connect(), 1);
        ScriptedDevice device(line->PeerFd(), c.answer);
        const Outcome out = session->Transact(0, 1, {}, false);
        EXPECT_EQ(out.kind, c.expected);
        if (c.expected == Outcome::Answer) {
            EXPECT_EQ(out.command, 1);
            EXPECT_EQ(out.data, (Bytes{12, 0x42, 0x48, 0, 0}));
        }
        EXPECT_EQ(line->Writes().size(), 1u) << "one attempt";
    }
}

// With attempts left, the silent first attempt is followed by a second send, and an answer that
// begins within RT1 of that one is taken.
TEST_F(HartTimingTest, SilentAttemptIsRetried) {
    comm().SetResponseTiming(hart::ResponseTiming::Hart);
    comm().SetRetryCount(3);
    sim::SimDevice& d = loop.AddDevice("KP510", 0, 1);
    d.faults.silent = 2;
    Connect();
    const Outcome out = session->Transact(0, 0, {}, false);
    ASSERT_TRUE(out.ok());
    EXPECT_EQ(line->Writes().size(), 3u);
    EXPECT_EQ(comm().GetManufacturerCode(0), 134);
}
