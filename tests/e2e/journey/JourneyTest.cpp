// Every window of the user menu, reached the user's way: the program on its simulated loop and on
// hartsim through a pseudo-terminal, a search with Ctrl+S that ends on silent addresses, a click
// on a tree row, then the window. Each walk checks the requests on the line, that the values shown
// are the device's, changes one value as a user would, applies it, and sees the device keep it.
#include "JourneyFixture.h"

#include "pages/transmitter/TransmitterIds.h"
#include "pages/transmitter/TransmitterInformation.h"
#include "pages/transmitter/TransmitterSetup.h"
#include "pages/transmitter/TransmitterSheets.h"
#include "pages/transmitter/TransmitterStatus.h"
#include "resources/CommandIds.h"
#include "shell/DeviceListView.h"
#include "shell/FrameMenus.h"

using namespace testing_support;

namespace {

std::vector<JourneyWindow> AllWindows() {
    std::vector<JourneyWindow> all;
    for (auto group : {TransmitterWindows, TrimWindows, DisplayWindows, TrendWindows, ServiceWindows})
        for (JourneyWindow& w : group())
            all.push_back(std::move(w));
    return all;
}

class WindowJourney : public JourneyTest,
                      public ::testing::WithParamInterface<std::tuple<LoopKind, JourneyWindow>> {};

} // namespace

TEST_P(WindowJourney, OpensReadsWritesAndCloses) {
    const auto& [mode, window] = GetParam();
    StartProgram(mode, window.variant);
    SearchWithCtrlS();
    if (window.address >= 0)
        ClickTreeRow(window.address);
    window.walk(*this);
    EXPECT_TRUE(Boxes().Texts().empty()) << "unexpected box: " << Boxes().Texts().front().toStdString();
}

INSTANTIATE_TEST_SUITE_P(UserMenu, WindowJourney,
                         ::testing::Combine(::testing::Values(LoopKind::Simulated, LoopKind::Hartsim),
                                            ::testing::ValuesIn(AllWindows())),
                         [](const auto& p) {
                             std::string n = ModeName(std::get<0>(p.param)) + "_" + std::get<1>(p.param).name;
                             for (char& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return n;
                         });

namespace {

// Ctrl+I on the current device: the requests go to it and its tag is shown.
void InformationOf(JourneyTest& t, int address) {
    const QString tag = t.Device(address, [](sim::SimDevice& d) { return d.tag; });
    t.Mark();
    t.InWindow<CTransmitterInfoPropSheet>([&] { t.Press(QKeySequence(Qt::CTRL | Qt::Key_I)); },
                                          [&](CTransmitterInfoPropSheet& sheet) {
        ASSERT_TRUE(t.WaitCommands({13, 12, 16, 15}));
        for (const auto& r : t.Since())
            EXPECT_EQ(r.address, address);
        ASSERT_TRUE(t.WaitUntil([&] { return sheet.InformationPage()->IsLoaded(); }));
        EXPECT_EQ(Text(sheet.InformationPage(), res::IDC_INFO_TAG).trimmed(), tag);
        Click(sheet.CancelButton());
    });
}

class SessionJourney : public JourneyTest, public ::testing::WithParamInterface<LoopKind> {};

} // namespace

// The user looks at one transmitter, then clicks another row and looks again.
TEST_P(SessionJourney, AnotherRowClickedThenTheSameWindowAgain) {
    StartProgram(GetParam());
    SearchWithCtrlS();
    ClickTreeRow(0);
    InformationOf(*this, 0);
    ClickTreeRow(4);
    InformationOf(*this, 4);
    EXPECT_TRUE(Boxes().Texts().empty());
}

// Two windows one after another on the same device: the second reads as the first did.
TEST_P(SessionJourney, TwoWindowsOneAfterAnother) {
    StartProgram(GetParam());
    SearchWithCtrlS();
    ClickTreeRow(2);
    InformationOf(*this, 2);
    Mark();
    InWindow<CTransmitterSetupPropSheet>([&] { Press(QKeySequence(Qt::CTRL | Qt::Key_E)); },
                                         [&](CTransmitterSetupPropSheet& sheet) {
        ASSERT_TRUE(WaitCommands({3, 2, 162, 15}));
        ASSERT_TRUE(WaitUntil([&] { return sheet.SetupPage()->IsLoaded(); }));
        EXPECT_EQ(Text(sheet.SetupPage(), res::IDC_SETUP_UPPER).toFloat(),
                  Device(2, [](sim::SimDevice& d) { return d.upperRange; }));
        Click(sheet.CancelButton());
    });
    Mark();
    InWindow<CTransmitterStatus>([&] { Press(QKeySequence(Qt::CTRL | Qt::Key_A)); }, [&](CTransmitterStatus& dlg) {
        ASSERT_TRUE(WaitCommands({48}));
        EXPECT_EQ(Since()[0].address, 2);
        Click(Control<QAbstractButton>(&dlg, 1));
    });
    EXPECT_TRUE(Boxes().Texts().empty());
}

INSTANTIATE_TEST_SUITE_P(Session, SessionJourney, ::testing::Values(LoopKind::Simulated, LoopKind::Hartsim),
                         [](const auto& p) { return ModeName(p.param); });

// The modem's terminal goes away under the program and comes back: connect, search again, and the
// tree and the list hold each transmitter once; a window reads the device as before.
TEST_F(JourneyTest, ASecondSearchAfterTheModemWasLostAndReconnected) {
    StartProgram(LoopKind::Hartsim);
    SearchWithCtrlS();
    RestartHartsim();
    ASSERT_TRUE(WaitUntil([&] { return !frame()->Comm().IsConnected(); })) << "the program noticed";
    ASSERT_TRUE(WaitUntil([] { return !Boxes().Texts().empty(); }));
    EXPECT_TRUE(Boxes().Texts().front().startsWith("The connection to the HART modem")) << Boxes().Texts().front().toStdString();
    Boxes().Clear();
    frame()->Menus().MenuAction(res::ID_COM_CONNECT)->trigger();
    ASSERT_TRUE(WaitUntil([&] { return frame()->Comm().IsConnected(); }));
    SearchWithCtrlS();
    EXPECT_EQ(frame()->DeviceTreeView()->Root()->childCount(), 7);
    EXPECT_EQ(frame()->DeviceListView()->rowCount(), 7) << "each transmitter listed once";
    ClickTreeRow(3);
    InformationOf(*this, 3);
}
