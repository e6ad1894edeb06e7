// The instruments against the simulated GPIB library and its call trace: the bus scan, the
// device handles, both pressure controller kinds, the multimeter, and what a missing library or
// a silent instrument does.
#include "GpibFixture.h"
#include "bench/instruments/GPIBControl.h"
#include "bench/instruments/Multimeter.h"
#include "bench/instruments/NumberText.h"
#include "bench/instruments/PressureController.h"
#include "platform/TimeScale.h"
#include "sim/bench/GpibSimServer.h"

#include <algorithm>
#include <clocale>

using namespace bench;
using testing_support::ScriptedInstrument;
using testing_support::SimulatedGpib;

namespace {

// The match is exact, arguments included.
bool Contains(const std::vector<std::string>& calls, const std::string& call) {
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

// Searching backwards from position 0 can only match at the start, so this keeps the calls that
// begin with prefix.
std::vector<std::string> Matching(const std::vector<std::string>& calls, const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& c : calls)
        if (c.rfind(prefix, 0) == 0) out.push_back(c);
    return out;
}

} // namespace

TEST(NumberText, CLocaleWhateverTheHost) {
    // A desktop set to a comma locale must not change what goes to the instruments. Where the
    // machine has such a locale it is switched on for the checks.
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // setlocale may overwrite the string it returned on its next call, so the name is copied
    // before the switch.
    const std::string saved = old ? old : "C";
    // Where this locale is not installed the call fails and the checks run under the current
    // locale, so they must pass either way.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    EXPECT_EQ(FormatFixed(5.0, 2), "5.00");
    EXPECT_EQ(FormatFixed(-0.001, 2), "-0.00");
    EXPECT_EQ(FormatFixed(1234.56789, 4), "1234.5679");
    EXPECT_EQ(ParseLeadingNumber("0.0123"), 0.0123);
    EXPECT_EQ(ParseLeadingNumber(" +1.23450000E-02\n"), 0.012345);
    EXPECT_EQ(ParseLeadingNumber("-5 kPa"), -5.0);
    EXPECT_FALSE(ParseLeadingNumber("error"));
    EXPECT_FALSE(ParseLeadingNumber("nan"));
    EXPECT_FALSE(ParseLeadingNumber(""));
    // TextToFloat gives 0.0 where ParseLeadingNumber gives nothing, so it cannot tell a failed
    // read from zero.
    EXPECT_EQ(TextToFloat("abc"), 0.0);
    EXPECT_EQ(StripLineEnd("1.2345\r\n"), "1.2345");
    EXPECT_EQ(StripLineEnd("ABC"), "ABC");
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(SetPoints, RowsAndCommands) {
    struct Case {
        ControllerKind kind;
        const char* cell;
        int row;
        int decimals;
        std::vector<std::string> commands;
    };
    const auto R = ControllerKind::Ruska;
    const auto D = ControllerKind::Dhi;
    // Row 3 drops the sign of -5 while row 12 keeps it. A value that formats as zero at the chosen
    // decimals vents: 0.004 is 0.00 at two decimals but 0.0040 at four. Row -1 vents whatever the
    // cell holds.
    const Case cases[] = {
        {R, "-5", 3, 2, {"PRES 5.00", "OUTPUT:STATE ON"}},
        {R, "-5", 12, 2, {"PRES -5.00", "OUTPUT:STATE ON"}},
        {R, "0", 0, 2, {"OUTPUT:MODE VENT"}},
        {R, "-0.001", 12, 2, {"PRES -0.00", "OUTPUT:STATE ON"}}, // differs from "PRES 0.00": sent
        {R, "-0.001", 2, 2, {"OUTPUT:MODE VENT"}},
        {R, "7", -1, 2, {"OUTPUT:MODE VENT"}},
        {R, "12.5", 4, 4, {"PRES 12.5000", "OUTPUT:STATE ON"}},
        {D, "5", 5, 2, {"PS? 5.00"}},
        {D, "0.004", 5, 2, {"VENT? 1"}},
        {D, "0.004", 5, 4, {"PS? 0.0040"}},
        {D, "3", -1, 4, {"VENT? 1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.cell) + " row " + std::to_string(c.row));
        EXPECT_EQ(SetPointCommands(c.kind, SetPointValue(c.cell, c.row), c.decimals), c.commands);
    }
}

TEST_F(SimulatedGpib, ScanFindsTheListenersAndTheirIdentities) {
    // The default bench listens at 4, 10 and 22, so removing 10 leaves 4 and 22.
    instruments.Remove(10);
    CInstrumentBus bus(settings);
    CGPIBControl gpib(bus);
    ASSERT_EQ(gpib.FindDevices(), 2) << gpib.GetErrorText();
    EXPECT_EQ(gpib.GetErrorText(), "");
    EXPECT_EQ(gpib.GetDeviceAddress(0), 4);
    EXPECT_EQ(gpib.GetDeviceAddress(1), 22);
    // An index past the devices found gives NOADDR.
    EXPECT_EQ(gpib.GetDeviceAddress(2), vmc::NOADDR);
    EXPECT_EQ(gpib.m_strIDArray, (std::vector<std::string>{"RUSKA INSTRUMENTS,7250,SIM4,1.00",
                                                           "HEWLETT-PACKARD,34401A,0,SIM22"}));
    const auto calls = Calls();
    // The scan in order: interface clear, a listener search over 1 to 30, a device clear of the
    // found addresses only, one *IDN? to all of them, then a read of up to 100 bytes from each, in
    // the order found.
    EXPECT_EQ(calls, (std::vector<std::string>{"SendIFC(0)",
                                               "FindLstn(0,[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,"
                                               "20,21,22,23,24,25,26,27,28,29,30],30)",
                                               "DevClearList(0,[4,22])", "SendList(0,[4,22],\"*IDN?\",1)",
                                               "Receive(0,4,100,STOPend)", "Receive(0,22,100,STOPend)"}));
}

TEST_F(SimulatedGpib, ReadsKeepEveryCharacterButTheLineEnd) {
    auto scripted = std::make_unique<ScriptedInstrument>();
    // The reference is taken before the pointer moves into the bench, so that answers can be
    // changed later.
    ScriptedInstrument& meter = *scripted;
    instruments.Place(7, std::move(scripted));
    CInstrumentBus bus(settings);
    CGPIBControl gpib(bus);
    struct Case {
        std::string answer;
        std::string read;
    };
    // The read buffer holds 100 bytes. An answer that fills it exactly loses nothing.
    const std::string hundred(100, 'x');
    const Case cases[] = {
        {"1.2345\n", "1.2345"},
        {"1.2345\r\n", "1.2345"},
        {"ABC", "ABC"},              // no line end: nothing is dropped
        {hundred, hundred},          // a full buffer stays within it
        {hundred + "yz\n", hundred}, // longer than the buffer: the first 100 bytes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        meter.answer = c.answer;
        // WriteString returns 1 when the command went out.
        ASSERT_EQ(gpib.WriteString(7, "READ?"), 1);
        EXPECT_EQ(gpib.ReadString(7), c.read);
        EXPECT_EQ(gpib.GetErrorText(), "");
    }
    EXPECT_EQ(gpib.WriteString(7, ""), 0) << "an empty command sends nothing";
}

TEST_F(SimulatedGpib, NoListenerRefusesInsteadOfSendingToNoAddress) {
    // With all three default listeners removed the bus is empty.
    for (int a : {4, 10, 22})
        instruments.Remove(a);
    CInstrumentBus bus(settings);
    CPressureController controller(bus);
    EXPECT_EQ(controller.Scanner().FindDevices(), 0);
    EXPECT_EQ(controller.Scanner().GetErrorText(), "") << "an empty bus is no bus error";
    EXPECT_EQ(controller.Scanner().GetDeviceAddress(0), vmc::NOADDR);
    const auto id = controller.IdentifyController(ControllerKind::Ruska, 4, false);
    EXPECT_FALSE(id.ok);
    EXPECT_EQ(id.message, kNoInstrument);
    // The address stays unset, so SetPressure has nowhere to send and refuses with the same
    // message.
    EXPECT_EQ(controller.ControllerAddress(), vmc::NOADDR);
    const auto set = controller.SetPressure(ControllerKind::Ruska, 5.0);
    EXPECT_FALSE(set.ok);
    EXPECT_EQ(set.message, kNoInstrument);
    const auto calls = Calls();
    EXPECT_TRUE(Matching(calls, "Send(").empty());
    EXPECT_TRUE(Matching(calls, "DevClearList(").empty()) << "an empty list must not clear the whole bus";
}

TEST_F(SimulatedGpib, RuskaPrefersTheControllerAmongTheListeners) {
    // A multimeter and the kind D controller answer first on the bus; the R controller sits
    // behind them.
    instruments.Remove(4);
    instruments.Place(2, std::make_unique<sim::SimMultimeter>(world, 2));
    instruments.Place(12, std::make_unique<sim::SimRuskaController>(world, 12));
    CInstrumentBus bus(settings);
    CPressureController controller(bus);
    // Passing 4, where nothing listens now, still finds the controller at 12 by its identity, past
    // 2 and 10.
    ASSERT_TRUE(controller.IdentifyController(ControllerKind::Ruska, 4, false).ok);
    EXPECT_EQ(controller.ControllerAddress(), 12);
    // Without an R identity, the stored address wins when it listens.
    instruments.Remove(12);
    // 15 and 18 answer with identities of neither kind.
    for (int a : {15, 18}) {
        auto unknown = std::make_unique<ScriptedInstrument>();
        unknown->answer = "ACME,MODEL " + std::to_string(a) + "\n";
        instruments.Place(a, std::move(unknown));
    }
    // The stored address 18 listens, so it is chosen over 2, 10 and 15.
    ASSERT_TRUE(controller.IdentifyController(ControllerKind::Ruska, 18, false).ok);
    EXPECT_EQ(controller.ControllerAddress(), 18);
    ASSERT_TRUE(controller.IdentifyController(ControllerKind::Ruska, 4, false).ok);
    // Nothing listens at 4 any more, so the lowest listening address, 2, is taken.
    EXPECT_EQ(controller.ControllerAddress(), 2) << "else the first listener";
    EXPECT_EQ(ControllerIdentityKind("DH INSTRUMENTS, INC PPC4"), ControllerKind::Dhi);
    EXPECT_EQ(ControllerIdentityKind("RUSKA INSTRUMENTS,7250"), ControllerKind::Ruska);
    EXPECT_FALSE(ControllerIdentityKind("HEWLETT-PACKARD,34401A"));
}

TEST_F(SimulatedGpib, RuskaSetPointThenOutputOnHalfASecondLater) {
    CInstrumentBus bus(settings);
    CPressureController controller(bus);
    ASSERT_TRUE(controller.IdentifyController(ControllerKind::Ruska, 4, false).ok);
    ASSERT_EQ(controller.ControllerAddress(), 4);
    // Row 3 turns the cell -5 into a set point of 5, which the world then holds.
    const auto o = controller.SetPressure(ControllerKind::Ruska, SetPointValue("-5", 3));
    EXPECT_TRUE(o.ok);
    EXPECT_EQ(o.message, "");
    const auto pres = Find("Send(0,4,\"PRES 5.00\",1)");
    const auto on = Find("Send(0,4,\"OUTPUT:STATE ON\",1)");
    ASSERT_TRUE(pres && on);
    // Trace stamps are whole milliseconds, so one millisecond of slack is allowed under the scaled
    // delay.
    EXPECT_GE(on->ms - pres->ms, vmc::ScaledMs(kOutputOnDelayMs) - 1);
    EXPECT_DOUBLE_EQ(world.PressureSetPoint(), 5.0);
    EXPECT_TRUE(world.ControllerOutput());

    // Point 0 vents and nothing else.
    const std::size_t before = Calls().size();
    EXPECT_TRUE(controller.SetPressure(ControllerKind::Ruska, SetPointValue("0", 0)).ok);
    const auto calls = Calls();
    // Only the calls after the count taken above are compared, which leaves out the earlier set
    // point's calls.
    EXPECT_EQ(std::vector<std::string>(calls.begin() + static_cast<long>(before), calls.end()),
              (std::vector<std::string>{"Send(0,4,\"OUTPUT:MODE VENT\",1)"}));
    EXPECT_TRUE(world.Venting());

    CPressureController::Outcome read;
    // A set point of 0 still reads back as a number.
    world.SetPressureSetPoint(0);
    const std::string text = controller.ReadPressure(&read);
    EXPECT_TRUE(read.ok) << read.message;
    EXPECT_TRUE(ParseLeadingNumber(text)) << text;
}

TEST_F(SimulatedGpib, DhiIsQueriedAtTen) {
    CInstrumentBus bus(settings);
    CPressureController controller(bus);
    // Although 4 is passed, the device is opened at 10, as the ibdev trace below shows, and the
    // identity comes back as the message.
    const auto id = controller.IdentifyController(ControllerKind::Dhi, 4, true);
    EXPECT_TRUE(id.ok);
    EXPECT_EQ(id.message, "DH INSTRUMENTS, INC PPC4 SIM10 Ver1.00");
    const auto o = controller.SetPressure(ControllerKind::Dhi, SetPointValue("5", 5));
    EXPECT_TRUE(o.ok);
    EXPECT_EQ(o.message, "success!");
    const auto calls = Calls();
    // A single ibdev covers both the identification and the set point.
    EXPECT_EQ(Matching(calls, "ibdev("), (std::vector<std::string>{"ibdev(0,10,0,13,1,0)"}));
    EXPECT_TRUE(Contains(calls, "ibwrt(1,\"PS? 5.00\")"));
    EXPECT_EQ(calls.back(), "ibrd(1,100)") << "the controller answers every command";
    EXPECT_DOUBLE_EQ(world.PressureSetPoint(), 5.0);
    // No value vents with VENT? 1.
    EXPECT_EQ(controller.SetPressure(ControllerKind::Dhi, std::nullopt).message, "success!");
    EXPECT_TRUE(Contains(Calls(), "ibwrt(1,\"VENT? 1\")"));
    world.ChangeFaults([](sim::BenchFaults& f) { f.silentInstruments.insert(10); });
    // Once 10 is silent its answer never comes and the call reports Error!.
    EXPECT_EQ(controller.SetPressure(ControllerKind::Dhi, 3.0).message, "Error!");
}

TEST_F(SimulatedGpib, WriteOnlyFormsAndTheAnswersOfKindD) {
    CInstrumentBus bus(settings);
    CPressureController controller(bus);
    // Write-only forms take the address directly instead of scanning.
    auto o = controller.SetPressureWriteOnly(ControllerKind::Dhi, 10, 5.0);
    EXPECT_EQ(o.message, "success!");
    auto calls = Calls();
    // Kind D's answer is read and dropped, so it never stands in the way of the next one.
    const auto dhi = Matching(calls, "ib");
    // The handle is device-cleared before the query is written.
    EXPECT_EQ(dhi, (std::vector<std::string>{"ibdev(0,10,0,13,1,0)", "ibclr(1)", "ibwrt(1,\"PS? 5.0000\")",
                                             "ibrd(1,100)"}));

    o = controller.SetPressureWriteOnly(ControllerKind::Ruska, 4, 12.5);
    EXPECT_EQ(o.message, "success!");
    calls = Calls();
    // The last six calls: the previous handle and the board go offline, device 4 is opened and
    // cleared, and both commands are written with no read.
    const auto ruska = std::vector<std::string>(calls.end() - 6, calls.end());
    EXPECT_EQ(ruska, (std::vector<std::string>{"ibonl(1,0)", "ibonl(0,0)", "ibdev(0,4,0,13,1,0)", "ibclr(1)",
                                               "ibwrt(1,\"PRES 12.5000\")", "ibwrt(1,\"OUTPUT:STATE ON\")"}));
    // Zero vents, so the last write is OUTPUT:MODE VENT.
    EXPECT_EQ(controller.SetPressureWriteOnly(ControllerKind::Ruska, 4, 0.0).message, "success!");
    EXPECT_EQ(Calls().back(), "ibwrt(1,\"OUTPUT:MODE VENT\")");
}

TEST_F(SimulatedGpib, MultimeterOpensWithDeviceClearAndReadsMilliamps) {
    auto scripted = std::make_unique<ScriptedInstrument>();
    ScriptedInstrument& meter = *scripted;
    instruments.Place(22, std::move(scripted));
    CInstrumentBus bus(settings);
    CMultimeter multimeter(bus);
    meter.answer = "HP34401A\n";
    // Open returns the identity without its line end.
    EXPECT_EQ(multimeter.Open(22), "HP34401A");
    // Opening is device open, device clear, *IDN? and one read of up to 100 bytes.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"ibdev(0,22,0,13,1,0)", "ibclr(1)", "ibwrt(1,\"*IDN?\")",
                                                 "ibrd(1,100)"}));
    struct Case {
        std::string answer;
        const char* text;
        const char* status;
    };
    // The meter answers in amps and the text is milliamps with three decimals: 0.0123 A gives
    // 12.300, 0.0123456789 A rounds to 12.346, and -0.0001 A gives -0.100.
    const Case cases[] = {
        {"0.0123\n", "12.300", "success!"},
        {"+1.23456789E-02\n", "12.346", "success!"},
        {"-0.0001", "-0.100", "success!"},
        {"OVLD\n", "error", "Error!"}, // not a number: not 0 mA
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        meter.answer = c.answer;
        const auto r = multimeter.ReadCurrent();
        EXPECT_EQ(r.text, c.text);
        EXPECT_EQ(r.status, c.status);
    }
    // Every current read sends this query.
    EXPECT_EQ(meter.taken.back(), "Measure:current:dc?");
    meter.answer = "20.512\n";
    // ReadReference returns the answer without its line end and unscaled.
    EXPECT_EQ(multimeter.ReadReference().text, "20.512");
    EXPECT_EQ(meter.taken.back(), "FETC?");
}

TEST_F(SimulatedGpib, TimeOutAndBusErrorReadError) {
    CInstrumentBus bus(settings);
    CMultimeter multimeter(bus);
    ASSERT_EQ(multimeter.Open(22), "HEWLETT-PACKARD,34401A,0,SIM22");
    world.ChangeFaults([](sim::BenchFaults& f) { f.silentInstruments.insert(22); });
    auto r = multimeter.ReadCurrent();
    EXPECT_EQ(r.text, "error");
    EXPECT_EQ(r.status, "Error!");
    EXPECT_EQ(multimeter.Handle().Error(), "ibrd Error");
    // The last trace line is the read that timed out, and its outcome carries TIMO.
    const auto timeout = Trace().back();
    EXPECT_EQ(timeout.call, "ibrd(1,100)");
    EXPECT_NE(timeout.outcome.find("TIMO"), std::string::npos) << timeout.outcome;
    // The meter answers but reports an error, and the read still comes out as error.
    world.ChangeFaults([](sim::BenchFaults& f) {
        f.silentInstruments.clear();
        f.multimeterError = true;
    });
    r = multimeter.ReadCurrent();
    EXPECT_EQ(r.text, "error");
    world.ChangeFaults([](sim::BenchFaults& f) { f.multimeterError = false; });
    // With relay 7 on and no pressure, the loop reads 4 mA.
    world.SetRelayRegister(0, 1u << 7);
    r = multimeter.ReadCurrent();
    EXPECT_EQ(r.text, "4.000");
    // CloseInstrument returns 1 and takes the device handle offline, then the board.
    EXPECT_EQ(multimeter.Handle().CloseInstrument(), 1);
    EXPECT_EQ(Matching(Calls(), "ibonl("), (std::vector<std::string>{"ibonl(1,0)", "ibonl(0,0)"}));
}

TEST_F(SimulatedGpib, MissingLibraryOrEntryPointIsAnErrorNotASilentSuccess) {
    struct Case {
        std::string name;
        std::string error;
    };
    const Case cases[] = {
        {"/nonexistent/libgpib.so.0", "GPIB library /nonexistent/libgpib.so.0 not found"},
        {"libm.so.6", "GPIB library libm.so.6: entry point SendIFC not found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InstrumentSettings s;
        s.gpibLibrary = c.name;
        CInstrumentBus bus(s);
        CPressureController controller(bus);
        // A load failure gives -1, unlike the 0 of an empty bus.
        EXPECT_EQ(controller.Scanner().FindDevices(), -1);
        EXPECT_EQ(controller.Scanner().GetErrorText().rfind(c.error, 0), 0u)
            << controller.Scanner().GetErrorText();
        const auto id = controller.IdentifyController(ControllerKind::Ruska, 4, false);
        EXPECT_FALSE(id.ok);
        // The load error text is the start of the message; rfind at 0 checks for that prefix.
        EXPECT_EQ(id.message.rfind(c.error, 0), 0u);
        // The failed scan leaves no address, so SetPressure gives kNoInstrument.
        EXPECT_EQ(controller.SetPressure(ControllerKind::Ruska, 5.0).message, kNoInstrument);
        CMultimeter multimeter(bus);
        EXPECT_EQ(multimeter.Open(22), "Error!");
        EXPECT_EQ(multimeter.Handle().Error().rfind(c.error, 0), 0u);
        EXPECT_EQ(multimeter.ReadCurrent().text, "error");
    }
    EXPECT_TRUE(Calls().empty()) << "nothing reached the simulated library";
}

TEST_F(SimulatedGpib, StatusThroughTheVariablesWhenThereAreNoThreadFunctions) {
    vmc::GpibLibrary withThreads;
    ASSERT_TRUE(withThreads.Load(GPIB_SIM_PATH)) << withThreads.Error();
    // The main simulated build exports the thread status functions.
    EXPECT_TRUE(withThreads.UsesThreadStatus());
    // The second build of the simulated library exports only the variables. It is a copy of its
    // own, bound to the same instruments.
    std::string error;
    ASSERT_TRUE(sim::AttachSimulatedGpib(GPIB_SIM_VARS_PATH, &instruments, {}, &error)) << error;
    vmc::GpibLibrary varsOnly;
    ASSERT_TRUE(varsOnly.Load(GPIB_SIM_VARS_PATH)) << varsOnly.Error();
    EXPECT_FALSE(varsOnly.UsesThreadStatus());
    InstrumentSettings s;
    s.gpibLibrary = GPIB_SIM_VARS_PATH;
    CInstrumentBus bus(s);
    CGPIBControl gpib(bus);
    // All three default listeners are seen, in address order 4, 10, 22.
    EXPECT_EQ(gpib.FindDevices(), 3);
    EXPECT_EQ(gpib.GetDeviceAddress(1), 10);
    instruments.Remove(22);
    CMultimeter multimeter(bus);
    EXPECT_EQ(multimeter.Open(22), "Error!") << "ibclr's error is seen through the variables";
    EXPECT_EQ(multimeter.Handle().Error(), "no clear error");
    // TearDown detaches only GPIB_SIM_PATH, so this build is detached here.
    sim::AttachSimulatedGpib(GPIB_SIM_VARS_PATH, nullptr, {}, &error);
}

TEST_F(SimulatedGpib, NetworkedInstrumentsSpeakScpiOverTcp) {
    // Serves the instrument at 22 as SCPI over TCP. Start(0) takes any free port, which Port()
    // reads back.
    sim::ScpiTcpServer server(instruments, 22);
    std::string error;
    ASSERT_TRUE(server.Start(0, &error)) << error;
    InstrumentSettings s;
    s.gpibLibrary = "/nonexistent/libgpib.so.0"; // no board at all: the network is enough
    // Address 22 is reached at this host and port instead of on a board.
    s.network[22] = "127.0.0.1:" + std::to_string(server.Port());
    CInstrumentBus bus(s);
    CGPIBControl gpib(bus);
    // The networked instrument is found even though no library loaded.
    EXPECT_EQ(gpib.FindDevices(), 1) << gpib.GetErrorText();
    EXPECT_EQ(gpib.GetDeviceAddress(0), 22);
    EXPECT_EQ(gpib.m_strIDArray.front(), "HEWLETT-PACKARD,34401A,0,SIM22");
    CMultimeter multimeter(bus);
    EXPECT_EQ(multimeter.Open(22), "HEWLETT-PACKARD,34401A,0,SIM22");
    // With relay 7 on and no pressure the reading is 4 mA, as it is over GPIB.
    world.SetRelayRegister(0, 1u << 7);
    EXPECT_EQ(multimeter.ReadCurrent().text, "4.000");
    world.ChangeFaults([](sim::BenchFaults& f) { f.silentInstruments.insert(22); });
    EXPECT_EQ(multimeter.ReadCurrent().text, "error");
    EXPECT_TRUE(Calls().empty()) << "the GPIB library was not used";
}

TEST_F(SimulatedGpib, UnboundLibraryTalksToTheSimulatorSocket) {
    const std::string path = dir.filePath(QStringLiteral("bench.sock")).toStdString();
    // Serves the instruments on a Unix socket at path. The environment variable set below gives
    // that path.
    sim::GpibSimServer server(instruments);
    std::string error;
    ASSERT_TRUE(server.Start(path, &error)) << error;
    qputenv("VMC70_BENCHSIM_SOCKET", QByteArray::fromStdString(path));
    // Attaching with no instruments unbinds the in-process copy, so calls go through the socket.
    ASSERT_TRUE(sim::AttachSimulatedGpib(GPIB_SIM_PATH, nullptr, {}, &error));
    CInstrumentBus bus(settings);
    CGPIBControl gpib(bus);
    EXPECT_EQ(gpib.FindDevices(), 3) << gpib.GetErrorText();
    CMultimeter multimeter(bus);
    EXPECT_EQ(multimeter.Open(22), "HEWLETT-PACKARD,34401A,0,SIM22");
    // The server logs each message as its address and text.
    EXPECT_EQ(instruments.Messages().back(), "22: *IDN?");
    server.Stop();
    // With the server stopped the read fails.
    EXPECT_EQ(multimeter.ReadCurrent().text, "error") << "the simulator has gone";
    qunsetenv("VMC70_BENCHSIM_SOCKET");
}
