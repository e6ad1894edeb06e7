// A polling address change from Transmitter Information, walked the user's way after a search:
// an address another device answers at is refused before anything is written (the search's
// records, or command 0 asked at an address they do not know); a free one is written between the
// loop safety prompts and read back.
#include "JourneyFixture.h"

#include "pages/transmitter/PageText.h"
#include "pages/transmitter/TransmitterIds.h"
#include "pages/transmitter/TransmitterInformation.h"
#include "pages/transmitter/TransmitterSheets.h"
#include "shell/LoopPrompts.h"

using namespace res;

namespace testing_support {
namespace {

const QKeySequence kCtrlI(Qt::CTRL | Qt::Key_I);

class PollingJourney : public JourneyTest, public ::testing::WithParamInterface<LoopKind> {
protected:
    void SetUp() override {
        JourneyTest::SetUp();
        StartProgram(GetParam());
    }
    // Types the new address on the Information page of device 0 and applies it.
    void MoveDevice0(int to, const std::function<void(CTransmitterInformation&)>& after, bool saysSomething = true) {
        ClickTreeRow(0);
        InWindow<CTransmitterInfoPropSheet>([&] { Press(kCtrlI); }, [&](CTransmitterInfoPropSheet& sheet) {
            CTransmitterInformation* info = sheet.InformationPage();
            [&] {
                ASSERT_TRUE(WaitUntil([&] { return info->IsLoaded(); }));
                ASSERT_TRUE(WaitSettled());
                Mark();
                Retype(Control<QLineEdit>(info, IDC_INFO_POLLING), QString::number(to));
                Click(sheet.ApplyButton());
                if (saysSomething) {
                    ASSERT_TRUE(WaitUntil([&] { return !info->ResultText().isEmpty(); }));
                }
                WaitSettled();
                after(*info);
            }();
            Click(sheet.CancelButton());
        });
    }
    std::vector<int> AddressesOf(int command) const {
        std::vector<int> out;
        for (const auto& r : Since())
            if (r.command == command)
                out.push_back(r.address);
        return out;
    }
};

} // namespace

// A free address: command 0 finds nobody there, the prompts come around the write, and the page
// says what the device answers at now.
TEST_P(PollingJourney, AFreeAddressIsCheckedWrittenBetweenThePromptsAndReadBack) {
    SearchWithCtrlS();
    const QString tag = Device(0, [](sim::SimDevice& d) { return d.tag; });
    MoveDevice0(9, [&](CTransmitterInformation& info) {
        const auto commands = CommandsSince();
        const auto probe = std::find(commands.begin(), commands.end(), 0);
        const auto write = std::find(commands.begin(), commands.end(), 6);
        ASSERT_NE(write, commands.end()) << ::testing::PrintToString(commands);
        EXPECT_LT(probe, write) << "the address is asked first";
        EXPECT_EQ(AddressesOf(0).front(), 9);
        EXPECT_EQ(Since()[static_cast<std::size_t>(write - commands.begin())].data, (std::vector<std::uint8_t>{9}));
        EXPECT_EQ(info.ResultText(), WrittenText(QStringLiteral("Polling address 9")));
        EXPECT_GT(std::find(commands.begin(), commands.end(), 13), write) << "read back after the write";
    });
    EXPECT_EQ(frame()->CurrentDevice(), 9);
    const auto prompts = Boxes().PromptTexts();
    ASSERT_EQ(prompts.size(), 2u) << ::testing::PrintToString(prompts);
    EXPECT_TRUE(prompts[0].startsWith(loop_prompts::ManualText()) && prompts[0].contains("at polling address 0"))
        << prompts[0].toStdString();
    EXPECT_TRUE(prompts[1].startsWith(loop_prompts::AutomaticText()) && prompts[1].contains("at polling address 9"))
        << prompts[1].toStdString();
    for (const QString& p : prompts)
        EXPECT_TRUE(p.contains(tag)) << p.toStdString();
    EXPECT_TRUE(Boxes().Texts().empty()) << Boxes().Texts().front().toStdString();
    if (LiveDevice()) {
        EXPECT_EQ(Device(9, [](sim::SimDevice& d) { return d.tag; }), tag);
    }
}

// An address the search found a device at is refused with a box; nothing goes out, no prompt.
TEST_P(PollingJourney, AnAddressTheSearchFoundTakenIsRefusedBeforeAnythingIsSent) {
    SearchWithCtrlS();
    MoveDevice0(3, [&](CTransmitterInformation& info) {
        EXPECT_TRUE(AddressesOf(6).empty());
        EXPECT_TRUE(AddressesOf(0).empty()) << "the records already know who answers at 3";
        EXPECT_EQ(Text(&info, IDC_INFO_POLLING), "0");
        EXPECT_TRUE(info.ResultText().startsWith(PollingAddressInUseText(3))) << info.ResultText().toStdString();
    });
    EXPECT_EQ(Boxes().Texts(), (std::vector<QString>{PollingAddressInUseText(3)}));
    EXPECT_TRUE(Boxes().PromptTexts().empty());
    EXPECT_EQ(frame()->CurrentDevice(), 0);
}

// Prompts off: the change goes out as before, without them; "Cancel" on the first prompt sends
// nothing and the field shows the device's address again.
TEST_P(PollingJourney, PromptsOffWriteWithoutThemAndCancelWritesNothing) {
    frame()->Profile().WriteInt(profile::kLoopPrompts, 1);
    SearchWithCtrlS();
    Boxes().QueuePromptAnswer(vmc::IDCANCEL);
    MoveDevice0(
        10,
        [&](CTransmitterInformation& info) {
            EXPECT_TRUE(AddressesOf(6).empty());
            EXPECT_EQ(Text(&info, IDC_INFO_POLLING), "0");
            EXPECT_TRUE(info.ResultText().isEmpty()) << info.ResultText().toStdString();
        },
        false);
    ASSERT_EQ(Boxes().PromptTexts().size(), 1u);
    EXPECT_EQ(frame()->CurrentDevice(), 0);

    Boxes().Clear();
    frame()->Profile().WriteInt(profile::kLoopPrompts, 0);
    MoveDevice0(10, [&](CTransmitterInformation& info) {
        EXPECT_EQ(AddressesOf(6).size(), 1u);
        EXPECT_EQ(info.ResultText(), WrittenText(QStringLiteral("Polling address 10")));
    });
    EXPECT_TRUE(Boxes().PromptTexts().empty());
    EXPECT_EQ(frame()->CurrentDevice(), 10);
}

INSTANTIATE_TEST_SUITE_P(Safety, PollingJourney, ::testing::Values(LoopKind::Simulated, LoopKind::Hartsim),
                         [](const auto& p) { return ModeName(p.param); });

// A device the search did not find (it came onto the loop later) answers command 0 at the
// address: the change is refused, nothing is written, and both devices keep their addresses.
TEST_F(JourneyTest, AnAddressADeviceAnswersAtIsRefusedEvenWhenTheSearchMissedIt) {
    StartProgram(LoopKind::Simulated);
    SearchWithCtrlS();
    app->SimulatedLoop()->AddDevice(QStringLiteral("KP510"), 8, 0x00A108);
    ClickTreeRow(0);
    InWindow<CTransmitterInfoPropSheet>([&] { Press(kCtrlI); }, [&](CTransmitterInfoPropSheet& sheet) {
        CTransmitterInformation* info = sheet.InformationPage();
        ASSERT_TRUE(WaitUntil([&] { return info->IsLoaded(); }));
        ASSERT_TRUE(WaitSettled());
        Mark();
        Retype(Control<QLineEdit>(info, IDC_INFO_POLLING), QStringLiteral("8"));
        Click(sheet.ApplyButton());
        ASSERT_TRUE(WaitUntil([&] { return !info->ResultText().isEmpty(); }));
        WaitSettled();
        const auto commands = CommandsSince();
        EXPECT_EQ(std::count(commands.begin(), commands.end(), 0), 1) << ::testing::PrintToString(commands);
        EXPECT_EQ(std::count(commands.begin(), commands.end(), 6), 0) << ::testing::PrintToString(commands);
        EXPECT_EQ(Text(info, IDC_INFO_POLLING), "0");
        // The page still talks to its own device.
        Mark();
        Retype(Control<QLineEdit>(info, IDC_INFO_MESSAGE), QStringLiteral("STILL AT 0"));
        Click(sheet.ApplyButton());
        ASSERT_TRUE(WaitCommands({17}));
        EXPECT_EQ(Since()[0].address, 0);
        Click(sheet.CancelButton());
    });
    EXPECT_EQ(Boxes().Texts(), (std::vector<QString>{PollingAddressInUseText(8)}));
    EXPECT_TRUE(Boxes().PromptTexts().empty());
    EXPECT_EQ(frame()->CurrentDevice(), 0);
    EXPECT_EQ(Device(0, [](sim::SimDevice& d) { return d.message.trimmed(); }), QStringLiteral("STILL AT 0"));
    EXPECT_EQ(Device(8, [](sim::SimDevice& d) { return d.deviceId; }), 0x00A108u);
}

} // namespace testing_support
