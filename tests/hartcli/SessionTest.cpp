// The session of hartcli in-process on a simulated loop: JSON lines in, one answer a line out,
// device records kept between requests so command 0 is asked once per device.
#include "common/SimFixture.h"
#include "tools/hartcli/Cli.h"

#include <iostream>
#include <sstream>

using namespace testing_support;

namespace {

using Json = nlohmann::ordered_json;

// Runs cli::RunSession in the test process against the simulated loop that LinkOnSimTest connects.
class SessionTest : public LinkOnSimTest {
protected:
    // Runs the session over the given input; returns its exit code, the output lines in `out`.
    int RunSession(const std::string& input, std::vector<Json>& out) {
        // The input is fed by swapping std::cin's buffer and the output captured by swapping
        // std::cout's; both are restored before parsing, so the test's own output is not captured.
        std::istringstream in(input);
        std::ostringstream captured;
        auto* oldIn = std::cin.rdbuf(in.rdbuf());
        auto* oldOut = std::cout.rdbuf(captured.rdbuf());
        const int rc = cli::RunSession(*session, cli::Options{});
        std::cin.rdbuf(oldIn);
        std::cout.rdbuf(oldOut);
        std::istringstream lines(captured.str());
        // Each output line must be JSON: a blank or non-JSON line makes parse throw.
        for (std::string text; std::getline(lines, text);)
            out.push_back(Json::parse(text));
        return rc;
    }
};

} // namespace

TEST_F(SessionTest, CommandZeroOncePerDeviceForManyRequests) {
    // KP510 at address 3 and H7PT at address 5. The blank input line gets no answer, so six lines
    // give five answers.
    sim::SimDevice& kp = loop.AddDevice("KP510", 3, 0x103);
    sim::SimDevice& h7 = loop.AddDevice("H7PT", 5, 0xC0DE);
    Connect();
    std::vector<Json> out;
    const int rc = RunSession("{\"address\":3,\"command\":1}\n"
                              "{\"address\":3,\"command\":1}\n"
                              "\n"
                              "{\"address\":5,\"command\":20}\n"
                              "{\"address\":3,\"command\":1}\n"
                              "{\"address\":5,\"command\":9,\"data\":\"00 F6\"}\n",
                              out);
    EXPECT_EQ(rc, cli::kOk);
    ASSERT_EQ(out.size(), 5u);
    // Outputs 0, 1 and 3 are the three command 1 requests to address 3.
    for (std::size_t i : {0u, 1u, 3u}) {
        EXPECT_EQ(out[i]["address"], 3);
        EXPECT_EQ(out[i]["command"], 1);
        EXPECT_EQ(out[i]["items"].size(), 2u);
    }
    EXPECT_EQ(out[2]["command"], 20);
    EXPECT_EQ(out[2]["items"].size(), 1u) << "the long tag as one field";
    EXPECT_EQ(out[4]["command"], 9);
    // Spaced hex: (1 + 2 * 8 + 4) = 21 bytes give 62 characters.
    EXPECT_EQ(out[4]["data"].get<std::string>().size(), (1 + 2 * 8 + 4) * 3 - 1);
    // received counts the commands each device got. Command 0 once per device, against three and
    // two requests, shows the session kept its device records between requests.
    loop.With([&](sim::SimLoop&) {
        EXPECT_EQ(kp.received, (std::map<int, int>{{0, 1}, {1, 3}}));
        EXPECT_EQ(h7.received, (std::map<int, int>{{0, 1}, {9, 1}, {20, 1}}));
        return 0;
    });
}

TEST_F(SessionTest, ABadLineIsAnsweredAndTheSessionGoesOn) {
    loop.AddDevice("KP510", 3, 0x103);
    Connect();
    std::vector<Json> out;
    // Four bad lines then a good one. Each bad line is answered with its line number, counted from
    // 1, and its error. The session goes on and answers the last line, yet its exit code is
    // kUsage.
    const int rc = RunSession("not json\n"
                              "{\"address\":64,\"command\":1}\n"
                              "{\"address\":3,\"command\":256}\n"
                              "{\"address\":3,\"command\":1,\"data\":\"0G\"}\n"
                              "{\"address\":3,\"command\":1}\n",
                              out);
    EXPECT_EQ(rc, cli::kUsage);
    ASSERT_EQ(out.size(), 5u);
    const char* errors[] = {"not a JSON object", "\"address\" must be 0..63", "\"command\" must be 0..255",
                            "\"data\" must be hex bytes, at most 255"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(out[static_cast<std::size_t>(i)]["line"], i + 1);
        EXPECT_EQ(out[static_cast<std::size_t>(i)]["error"], errors[i]);
    }
    EXPECT_EQ(out[4]["command"], 1);
    EXPECT_FALSE(out[4].contains("error"));
}
