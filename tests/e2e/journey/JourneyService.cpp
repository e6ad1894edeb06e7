// The administrator's service tools for one transmitter: For Debug, Test Mode, CFG_MULT, Auto
// Zeroing, Initialize for Temp, CJ Change and the sensor input conversion table, opened from the admin menu on the device the user
// clicked.
#include "JourneyFixture.h"

#include "hart/Codecs.h"
#include "hart/MakerCommands.h"
#include "pages/service/CalibPropSheet.h"
#include "pages/service/OTCompensation.h"
#include "pages/service/SelfCompensation.h"
#include "pages/service/SensorInputConversion.h"
#include "pages/service/ServiceDialogs.h"
#include "pages/service/TemperatureDialogs.h"
#include "resources/CommandIds.h"
#include "shell/FrameMenus.h"
#include "sim/SimModels.h"
#include "sim/cmd/ServiceState.h"

#include <QCheckBox>
#include <algorithm>
#include <QPushButton>
#include <QRadioButton>

using namespace res;
using namespace hart::maker;

namespace testing_support {
namespace {

// Fires the frame's menu action for a command id, so a tool opens the way the admin menu opens it,
// on whichever device row was clicked last.
void Trigger(JourneyTest& t, int id) { t.frame()->Menus().MenuAction(id)->trigger(); }

// Request data as spaced hex with the ends trimmed, so payloads can be checked against literal
// strings such as "01 31".
QString DataHex(const LineRequest& r) { return hart::HexText(r.data).trimmed(); }

// For Debug on a temperature transmitter: the block as the device has it, then a cycle of 3 s
// until "Request".
void ForDebugWalk(JourneyTest& t) {
    // Only when LiveDevice() holds can the test change the device's state; there it plants a block
    // of three bytes and two floats so the exact cells checked below are known. Otherwise whatever
    // the device already holds is used.
    if (t.LiveDevice())
        t.Device(1, [](sim::SimDevice& d) { return DebugBlockOf(d) = DebugBlock{{1, 2, 255}, {1.0f, -2.5f}}; });
    // The block is read back in both modes, so the checks that follow compare against what the
    // device actually holds, not against assumptions.
    const DebugBlock block = t.Device(1, [](sim::SimDevice& d) { return DebugBlockOf(d); });
    t.Mark();
    t.InWindow<CForDebugDlg>([&] { Trigger(t, ID_FOR_DEBUG); }, [&](CForDebugDlg& dlg) {
        ASSERT_TRUE(t.WaitCommands({220}));
        // The first request after the mark must go to address 1, the temperature transmitter this
        // walk is listed with.
        EXPECT_EQ(t.Since()[0].address, 1);
        // The counts fill in only after the 220 answer is handled, so the test waits for text
        // before comparing.
        ASSERT_TRUE(t.WaitUntil([&] { return !Text(&dlg, CForDebugDlg::IDC_BYTE_COUNT).isEmpty(); }));
        EXPECT_EQ(Text(&dlg, CForDebugDlg::IDC_BYTE_COUNT), QString::number(block.bytes.size()));
        EXPECT_EQ(Text(&dlg, CForDebugDlg::IDC_FLOAT_COUNT), QString::number(block.floats.size()));
        // Byte slots use column i directly. Float slots are split over two lists, slots 0 to 3 in
        // list 1 and later slots in list 2, at column i % 4. For example, slot 5 lands in list 2,
        // column 1. Slots past the block's end show "0".
        for (std::size_t i = 0; i < CForDebugDlg::kSlots; ++i) {
            const int column = static_cast<int>(i);
            EXPECT_EQ(dlg.Cell(0, 0, column), i < block.bytes.size() ? QString::number(block.bytes[i]) : "0");
            const int list = i < 4 ? 1 : 2;
            EXPECT_EQ(dlg.Cell(list, 0, column % 4),
                      i < block.floats.size() ? QString::asprintf("%f", double(block.floats[i])) : "0");
        }
        if (t.LiveDevice()) {
            // Row 0 of a float cell shows the value in %f form and row 1 shows its bytes. This
            // pairs with the planted 1.0f, and the planted byte 255 appears in the byte list as
            // "FF".
            EXPECT_EQ(dlg.Cell(1, 0, 0), "1.000000");
            EXPECT_EQ(dlg.Cell(1, 1, 0), "3F 80 00 00");
            EXPECT_EQ(dlg.Cell(0, 1, 2), "FF");
        }
        t.Mark();
        Retype(Control<QLineEdit>(&dlg, CForDebugDlg::IDC_CYCLE), QStringLiteral("3"));
        Click(Control<QPushButton>(&dlg, CForDebugDlg::IDC_APPLY));
        // Two more 220 requests must arrive within 20000 ms once a 3 s cycle is applied, which
        // proves the cycle timer runs.
        ASSERT_TRUE(t.WaitCommands({220, 220}, 20000)) << "a 220 every 3 s";
        Click(Control<QPushButton>(&dlg, CForDebugDlg::IDC_REQUEST));
        // Request stops the cycle at once; the check comes before any waiting.
        EXPECT_FALSE(dlg.IsCycling());
        ASSERT_TRUE(t.WaitSettled());
        Click(Control<QPushButton>(&dlg, CForDebugDlg::IDOK_));
    });
}

// A pressure transmitter has no debug block for the tool.
void ForDebugRefusedWalk(JourneyTest& t) {
    t.Mark();
    Trigger(t, ID_FOR_DEBUG);
    // Events are processed so the box raised by the menu handler is recorded before the texts are
    // checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(Boxes().Texts(), (std::vector<QString>{"Not for Temp. Transmitter"}));
    // The refusal happens before any request, so nothing is on the line since the mark.
    EXPECT_TRUE(t.Since().empty());
    // Cleared so this expected box does not show up in later checks of Boxes().
    Boxes().Clear();
}

void TestModeWalk(JourneyTest& t) {
    t.Mark();
    t.InWindow<CTestModeDlg>([&] { Trigger(t, ID_TEST_MODE); }, [&](CTestModeDlg& dlg) {
        ASSERT_TRUE(t.WaitCommands({167}));
        ASSERT_TRUE(t.WaitSettled());
        t.Mark();
        // The mode is chosen by its visible text; the 157 payload below is pinned byte for byte
        // for this choice.
        Choose(Control<QComboBox>(&dlg, CTestModeDlg::IDC_MODE), QStringLiteral("Mode 1 (Button Status)"));
        Click(Control<QPushButton>(&dlg, CTestModeDlg::IDC_OK));
        ASSERT_TRUE(t.WaitCommands({157}));
        EXPECT_EQ(DataHex(t.Since()[0]), "54 45 53 54 01");
        // The dialog closes only on the device's answer, not on the click, so the test waits for
        // it to hide.
        EXPECT_TRUE(t.WaitUntil([&] { return !dlg.isVisible(); })) << "OK closes on the answer";
    });
    if (t.LiveDevice()) {
        // On a live device the service state must hold test mode 1 afterwards.
        EXPECT_EQ(t.Device(1, [](sim::SimDevice& d) { return d.Ext<sim::ServiceState>().testMode; }), 1);
    }
}

void CfgMultWalk(JourneyTest& t) {
    t.Mark();
    t.InWindow<CCfgMultDlg>([&] { Trigger(t, ID_CFG_MULT); }, [&](CCfgMultDlg& dlg) {
        ASSERT_TRUE(t.WaitCommands({248}));
        ASSERT_TRUE(t.WaitUntil([&] { return !Text(&dlg, CCfgMultDlg::IDC_AVRATE).isEmpty(); }));
        // These are the values the 248 read returns, shown before anything is edited.
        EXPECT_EQ(Text(&dlg, CCfgMultDlg::IDC_AVRATE), "100");
        EXPECT_EQ(Text(&dlg, CCfgMultDlg::IDC_CYCLETIME), "10");
        t.Mark();
        Retype(Control<QLineEdit>(&dlg, CCfgMultDlg::IDC_MULT), QStringLiteral("1"));
        // 4096 is refused locally: Apply shows "Wrong Number!" and sends nothing, as the next two
        // checks prove.
        Retype(Control<QLineEdit>(&dlg, CCfgMultDlg::IDC_AVRATE), QStringLiteral("4096"));
        Retype(Control<QLineEdit>(&dlg, CCfgMultDlg::IDC_CYCLETIME), QStringLiteral("2.5"));
        Click(Control<QPushButton>(&dlg, CCfgMultDlg::IDC_APPLY));
        EXPECT_EQ(Boxes().Texts(), (std::vector<QString>{"Wrong Number!"}));
        Boxes().Clear();
        EXPECT_TRUE(t.Since().empty()) << "nothing sent";
        // With the rate put back to 100, the same Apply goes through and sends one 238.
        Retype(Control<QLineEdit>(&dlg, CCfgMultDlg::IDC_AVRATE), QStringLiteral("100"));
        Click(Control<QPushButton>(&dlg, CCfgMultDlg::IDC_APPLY));
        ASSERT_TRUE(t.WaitCommands({238}));
        EXPECT_EQ(DataHex(t.Since()[0]), "3F 80 00 00 00 00 A0 64");
        ASSERT_TRUE(t.WaitSettled());
        Click(Control<QPushButton>(&dlg, CCfgMultDlg::IDC_CANCEL));
    });
    if (t.LiveDevice()) {
        // The device's cfg word equals the last two bytes of the 238 payload checked above.
        EXPECT_EQ(t.Device(0, [](sim::SimDevice& d) { return d.Ext<sim::ServiceState>().cfg.word; }), 0xA064u);
    }
}

void AutoZeroingWalk(JourneyTest& t) {
    // The stored auto-zero block is read before the dialog opens, so the fields and the expected
    // write can be built from it.
    const AutoZero stored = t.Device(0, [](sim::SimDevice& d) { return d.Ext<sim::ServiceState>().autoZero; });
    t.Mark();
    t.InWindow<CAutoZeroingDlg>([&] { Trigger(t, ID_AUTO_ZEROING); }, [&](CAutoZeroingDlg& dlg) {
        ASSERT_TRUE(t.WaitCommands({249}));
        ASSERT_TRUE(t.WaitUntil([&] { return !Text(&dlg, CAutoZeroingDlg::IDC_CHECK_COUNT).isEmpty(); }));
        EXPECT_EQ(Text(&dlg, CAutoZeroingDlg::IDC_CHECK_COUNT), QString::number(stored.checkCount));
        // The field order here follows the index order of stored.rates, so rates[i] is compared
        // with stored.rates[i].
        const int rates[] = {CAutoZeroingDlg::IDC_ZERO_BAND, CAutoZeroingDlg::IDC_AVOID_BAND,
                             CAutoZeroingDlg::IDC_SHIFT_LIMIT, CAutoZeroingDlg::IDC_VARIATION,
                             CAutoZeroingDlg::IDC_ESCAPE};
        for (std::size_t i = 0; i < std::size(rates); ++i)
            EXPECT_EQ(Text(&dlg, rates[i]).toFloat(), stored.rates[i]) << rates[i];
        t.Mark();
        Retype(Control<QLineEdit>(&dlg, CAutoZeroingDlg::IDC_CHECK_COUNT), QStringLiteral("25"));
        Click(Control<QPushButton>(&dlg, CAutoZeroingDlg::IDC_APPLY));
        ASSERT_TRUE(t.WaitCommands({239}));
        // The expected write is the stored block with only checkCount changed. This proves that
        // Apply sends every other field back unchanged, and the size check holds the frame at 22
        // bytes independently of the encoder.
        AutoZero written = stored;
        written.checkCount = 25;
        EXPECT_EQ(t.Since()[0].data, EncodeAutoZero(written));
        EXPECT_EQ(t.Since()[0].data.size(), 22u);
        ASSERT_TRUE(t.WaitSettled());
        Click(Control<QPushButton>(&dlg, CAutoZeroingDlg::IDC_CLOSE));
    });
    if (t.LiveDevice()) {
        EXPECT_EQ(t.Device(0, [](sim::SimDevice& d) { return d.Ext<sim::ServiceState>().autoZero.checkCount; }), 25);
    }
}

// Initialize for Temp: the question first (Cancel sends nothing), then the check on the transmitter
// at address 0. The in-process loop puts a temperature transmitter reading 63.2 / 49.8 °C there;
// hartsim's default loop has its pressure transmitter there, whose reading fails the first band.
void InitializeForTempWalk(JourneyTest& t) {
    // On a live device the model is switched to one with temperature readings and fixed RTD and TC
    // values, which the Good!! branch below expects.
    if (t.LiveDevice()) {
        t.Device(0, [](sim::SimDevice& d) {
            sim::ApplyModel(d, QStringLiteral("KT410"));
            d.rtdReading = 63.2f;
            d.tcReading = 49.8f;
            return 0;
        });
    }
    // The bench's modem is the primary master (what "Com Setup" sets with "Primary").
    t.app->m_nMasterType = 0;
    t.frame()->Comm().SetMasterType(0);
    t.Mark();
    t.InWindow<CInitializeForTempDlg>([&] { Trigger(t, ID_INITIALIZE_TEMP); }, [&](CInitializeForTempDlg& dlg) {
        // The first Start is answered with Cancel on "Are you ready?". After a scaled second of
        // waiting, nothing may have been sent.
        Boxes().QueueAnswer(vmc::IDCANCEL);
        Click(Control<QPushButton>(&dlg, CInitializeForTempDlg::IDC_START));
        EXPECT_EQ(Boxes().Texts(), (std::vector<QString>{"Are you ready?"}));
        Boxes().Clear();
        QTest::qWait(vmc::ScaledMs(1000));
        EXPECT_TRUE(t.Since().empty()) << "Cancel sends nothing";
        Boxes().QueueAnswer(vmc::IDOK);
        Click(Control<QPushButton>(&dlg, CInitializeForTempDlg::IDC_START));
        // After the confirmed Start the link is on polling address 0 at once, whichever row was
        // clicked.
        EXPECT_EQ(t.frame()->Comm().GetPollingAddress(), 0);
        ASSERT_TRUE(t.WaitCommands({0, 210}));
        // The first frame, command 0, is pinned in full as it goes on the wire.
        EXPECT_EQ(hart::HexText(t.Since()[0].frame).trimmed(), "FF FF FF FF FF 02 80 00 00 82");
        // The check can take long, so the wait allows 30000 ms.
        ASSERT_TRUE(t.WaitUntil([&] { return !dlg.IsRunning(); }, 30000));
        ASSERT_TRUE(t.WaitSettled());
        const QString result = Text(&dlg, CInitializeForTempDlg::IDC_RESULT);
        if (t.LiveDevice()) {
            EXPECT_EQ(result, "Good!!");
            const auto sent = t.Since();
            // A passing check sends 0, 210, 152, 210 in that order. The failing one stops after 0,
            // 210 with Bad!!.
            ASSERT_EQ(t.CommandsSince(), (std::vector<int>{0, 210, 152, 210}));
            EXPECT_EQ(DataHex(sent[2]), "01 31");
            EXPECT_EQ(Text(&dlg, CInitializeForTempDlg::IDC_PV1), "63.2000");
            EXPECT_EQ(Text(&dlg, CInitializeForTempDlg::IDC_PV2), "49.8000");
        } else {
            EXPECT_EQ(result, "Bad!!");
            EXPECT_EQ(t.CommandsSince(), (std::vector<int>{0, 210}));
        }
        // Only the second Start's question is left, because the first was cleared earlier.
        EXPECT_EQ(Boxes().Texts(), (std::vector<QString>{"Are you ready?"}));
        Boxes().Clear();
        Click(Control<QPushButton>(&dlg, CInitializeForTempDlg::IDC_EXIT));
    });
}

// CJ Change (the admin menu's Imsi2): Read, Copy, Write of the cold-junction block.
void CjChangeWalk(JourneyTest& t) {
    // The cold-junction block is captured first so the read fields and the values written later
    // can be compared with it.
    const ColdJunctionBlock held = t.Device(1, [](sim::SimDevice& d) { return d.Ext<sim::ServiceState>().coldJunction; });
    t.Mark();
    t.InWindow<CCJChangeDlg>([&] { Trigger(t, ID_IMSI2); }, [&](CCJChangeDlg& dlg) {
        Click(Control<QPushButton>(&dlg, CCJChangeDlg::IDC_READ));
        ASSERT_TRUE(t.WaitCommands({223}));
        EXPECT_EQ(t.Since()[0].address, 1);
        ASSERT_TRUE(t.WaitUntil([&] { return !Text(&dlg, CCJChangeDlg::IDC_READ_MODE).isEmpty(); }));
        EXPECT_EQ(Text(&dlg, CCJChangeDlg::IDC_READ_MODE), QString::number(held.mode));
        EXPECT_EQ(Text(&dlg, CCJChangeDlg::IDC_READ_COUNT).toFloat(), held.count);
        EXPECT_EQ(Text(&dlg, 1046).toFloat(), held.values[0]);
        t.Mark();
        // Copy moves the read values into the write fields, so the 224 carries them; only the mode
        // is retyped to 2.
        Click(Control<QPushButton>(&dlg, CCJChangeDlg::IDC_COPY));
        Retype(Control<QLineEdit>(&dlg, CCJChangeDlg::IDC_WRITE_MODE), QStringLiteral("2"));
        Click(Control<QPushButton>(&dlg, CCJChangeDlg::IDC_WRITE));
        ASSERT_TRUE(t.WaitCommands({224}));
        // The write frame is 21 bytes and starts with the mode. After it the read mode field shows
        // 2.
        EXPECT_EQ(t.Since()[0].data.size(), 21u);
        EXPECT_EQ(t.Since()[0].data[0], 2);
        ASSERT_TRUE(t.WaitSettled());
        EXPECT_EQ(Text(&dlg, CCJChangeDlg::IDC_READ_MODE), "2");
        Click(Control<QPushButton>(&dlg, CCJChangeDlg::IDC_EXIT));
    });
    if (t.LiveDevice()) {
        const ColdJunctionBlock now = t.Device(1, [](sim::SimDevice& d) { return d.Ext<sim::ServiceState>().coldJunction; });
        EXPECT_EQ(now.mode, 2);
        // The values are unchanged on the device, so Copy carried them through the write
        // untouched.
        EXPECT_EQ(now.values, held.values);
    }
}

// Self Compensation: all nine rows ticked go out in five 174 frames, then the calibration mode is
// written with 175 and read back with 185.
void SelfCompensationWalk(JourneyTest& t) {
    t.Mark();
    t.InWindow<CSelfComPropSheet>([&] { Trigger(t, ID_SELF_COMPENSATION); }, [&](CSelfComPropSheet& sheet) {
        // Every row gets its second radio button, the value 1.5 and a tick on its use box, so all
        // nine rows take part in the write.
        const auto& rows = CSelfCompensation::Rows();
        for (const auto& r : rows) {
            Click(Control<QRadioButton>(&sheet, r.radios[1]));
            Retype(Control<QLineEdit>(&sheet, r.value), QStringLiteral("1.5"));
            Click(Control<QCheckBox>(&sheet, r.use));
        }
        Click(Control<QPushButton>(&sheet, CSelfCompensation::IDC_WRITE));
        ASSERT_TRUE(t.WaitCommands({174, 174, 174, 174, 174}));
        ASSERT_TRUE(t.WaitSettled());
        const auto sent = t.Since();
        ASSERT_EQ(sent.size(), 5u);
        // The nine rows go out as four 15-byte frames and a final 8-byte frame. The first frame's
        // payload is pinned.
        const std::size_t sizes[] = {15, 15, 15, 15, 8};
        for (std::size_t i = 0; i < sent.size(); ++i)
            EXPECT_EQ(sent[i].data.size(), sizes[i]) << "frame " << i;
        EXPECT_EQ(DataHex(sent[0]), "01 01 01 24 3F C0 00 00 02 01 25 3F C0 00 00");
        EXPECT_TRUE(Boxes().Texts().empty());
        // Write is enabled again once the frames are done.
        EXPECT_TRUE(Control<QPushButton>(&sheet, CSelfCompensation::IDC_WRITE)->isEnabled());

        t.Mark();
        Retype(Control<QLineEdit>(&sheet, CSelfCompensation::IDC_CAL_WRITE_MODE), QStringLiteral("2"));
        Retype(Control<QLineEdit>(&sheet, CSelfCompensation::IDC_CAL_WRITE_VALUE), QStringLiteral("1.5"));
        Click(Control<QPushButton>(&sheet, CSelfCompensation::IDC_CAL_WRITE));
        ASSERT_TRUE(t.WaitCommands({175}));
        EXPECT_EQ(DataHex(t.Since()[0]), "02 3F C0 00 00");
        ASSERT_TRUE(t.WaitSettled());
        Click(Control<QPushButton>(&sheet, CSelfCompensation::IDC_CAL_READ));
        // WaitCommands checks the whole list since the mark, so the 175 sent earlier comes first,
        // then the 185 of the read.
        ASSERT_TRUE(t.WaitCommands({175, 185}));
        ASSERT_TRUE(t.WaitUntil([&] { return !Text(&sheet, CSelfCompensation::IDC_CAL_READ_MODE).isEmpty(); }));
        EXPECT_EQ(Text(&sheet, CSelfCompensation::IDC_CAL_READ_MODE), "2");
        EXPECT_EQ(Text(&sheet, CSelfCompensation::IDC_CAL_READ_VALUE), "1.5");
        Click(sheet.CancelButton());
    });
    if (t.LiveDevice()) {
        const auto held = t.Device(0, [](sim::SimDevice& d) { return d.Ext<sim::TableState>().selfCompensation; });
        EXPECT_EQ(held.size(), 9u);
    }
}

// The operating temperature compensation page of the Imsi sheet: 14 when it is first shown, Read
// asks 181 two points at a time, Setup writes the one edited point with a 171 of 19 bytes.
void OtCompensationWalk(JourneyTest& t) {
    // The sheet opens first; the mark is set after it settles, so only the 14 sent on showing page
    // 1 is counted.
    t.InWindow<CCalibPropSheet>([&] { Trigger(t, ID_IMSI); }, [&](CCalibPropSheet& sheet) {
        ASSERT_TRUE(t.WaitSettled());
        t.Mark();
        ASSERT_TRUE(sheet.SetActivePage(1));
        ASSERT_TRUE(t.WaitCommands({14}));
        COTCompensation& page = *sheet.CompensationPage();
        t.Mark();
        Click(sheet.ReadButton());
        // Read sends five 181 requests whose last data byte steps by 2 (00, 02, 04, 06, 08), each
        // asking for two points.
        ASSERT_TRUE(t.WaitCommands({181, 181, 181, 181, 181}));
        ASSERT_TRUE(t.WaitUntil([&] { return !page.IsBusy(); }));
        const auto reads = t.Since();
        for (std::size_t i = 0; i < reads.size(); ++i)
            EXPECT_EQ(DataHex(reads[i]), QString::asprintf("01 00 0C %02X", static_cast<int>(2 * i)));
        EXPECT_TRUE(page.Cell(19)->isEnabled()) << "point 9 shown";
        EXPECT_TRUE(sheet.WriteButton()->isEnabled());
        t.Mark();
        Retype(page.Cell(4), QStringLiteral("12.5"));
        Click(sheet.WriteButton());
        ASSERT_TRUE(t.WaitCommands({171}));
        ASSERT_EQ(t.Since()[0].data.size(), 19u);
        // The single 171 carries 4 at offset 10, which identifies the edited point.
        EXPECT_EQ(t.Since()[0].data[10], 4) << "point 4";
        ASSERT_TRUE(t.WaitUntil([&] { return !page.IsBusy(); }));
        EXPECT_TRUE(sheet.ReadButton()->isEnabled());
        EXPECT_TRUE(Boxes().Texts().empty());
        Click(sheet.CancelButton());
    });
    if (t.LiveDevice()) {
        // On a live device that point's first field holds the typed 12.5.
        const float first = t.Device(0, [](sim::SimDevice& d) { return sim::CompensationOf(d, 1, 12).points[4].first; });
        EXPECT_FLOAT_EQ(first, 12.5f);
    }
}

// Imsi: the sensor input conversion table read in frames of two, two rows edited and written in
// one frame (row 7 switched off), and read back.
void SensorInputWalk(JourneyTest& t) {
    using Page = CSensorCalibrationADCount;
    t.Mark();
    t.InWindow<CCalibPropSheet>([&] { Trigger(t, ID_IMSI); }, [&](CCalibPropSheet& sheet) {
        Page& page = *sheet.ConversionPage();
        // Maps a row number to that row's control ids on the conversion page.
        const auto row = [&](int r) { return Page::kRowIds[static_cast<std::size_t>(r)]; };
        std::vector<int> reads(10, kConverterRead);
        // Write stays disabled until a table has been read.
        EXPECT_FALSE(sheet.WriteButton()->isEnabled());
        Click(sheet.ReadButton());
        ASSERT_TRUE(t.WaitCommands(reads));
        ASSERT_TRUE(t.WaitUntil([&] { return !page.IsBusy(); }));
        const auto sent = t.Since();
        for (std::size_t i = 0; i < 10; ++i) {
            EXPECT_EQ(sent[i].address, 1);
            // Ten reads of two rows each cover rows 0 to 19, with start values 0, 2 and so on up
            // to 18. Row 19's count must match the device's point 19.
            EXPECT_EQ(sent[i].data, (std::vector<std::uint8_t>{1, 0, static_cast<std::uint8_t>(2 * i)})) << i;
        }
        const TablePoint last = t.Device(1, [](sim::SimDevice& d) { return sim::ConverterOf(d, 1).points[19]; });
        EXPECT_EQ(Text(&page, row(19).count), FieldBinding::FormatFloat(last.first));
        EXPECT_TRUE(sheet.WriteButton()->isEnabled());

        t.Mark();
        Retype(Control<QLineEdit>(&page, row(2).count), QStringLiteral("5000"));
        Retype(Control<QLineEdit>(&page, row(2).value), QStringLiteral("12.5"));
        Retype(Control<QLineEdit>(&page, row(7).value), QStringLiteral("77.25"));
        // Unticks row 7's use box, so the write sends that row as off.
        ClickCaption(Control<QCheckBox>(&page, row(7).use));
        Click(sheet.WriteButton());
        ASSERT_TRUE(t.WaitCommands({kConverterWrite}));
        ASSERT_TRUE(t.WaitUntil([&] { return !page.IsBusy(); }));
        const auto written = t.Since();
        // Both edited rows go out in one 29-byte frame; two of its bytes are pinned.
        ASSERT_EQ(written.size(), 1u);
        ASSERT_EQ(written[0].data.size(), 29u);
        EXPECT_EQ(written[0].data[11], 0x02);
        EXPECT_EQ(written[0].data[20], 0x67);

        t.Mark();
        Click(sheet.ReadButton());
        ASSERT_TRUE(t.WaitCommands(reads));
        ASSERT_TRUE(t.WaitUntil([&] { return !page.IsBusy(); }));
        EXPECT_EQ(Text(&page, row(2).count), "5000");
        EXPECT_EQ(Text(&page, row(7).value), "77.25");
        EXPECT_FALSE(Control<QCheckBox>(&page, row(7).use)->isChecked());

        // The dynamic variables (the third tab, after the compensation page) poll the
        // transmitter; back on the table, Read works.
        t.Mark();
        // Tab 2 polls with 210. Returning to tab 0 must leave Read working, which the test proves
        // by counting ten reads rather than matching an exact sequence, since other requests may
        // be mixed in.
        ClickSheetTab(sheet, 2);
        ASSERT_TRUE(t.WaitCommands({210}));
        ClickSheetTab(sheet, 0);
        EXPECT_EQ(sheet.ActiveIndex(), 0);
        t.Mark();
        Click(sheet.ReadButton());
        ASSERT_TRUE(t.WaitUntil([&] { return !page.IsBusy(); }));
        ASSERT_TRUE(t.WaitSettled());
        const std::vector<int> again = t.CommandsSince();
        EXPECT_EQ(std::count(again.begin(), again.end(), kConverterRead), 10);
        EXPECT_TRUE(Boxes().Texts().empty());

        if (t.LiveDevice()) {
            // A device whose answers bring no points: the read ends with a message, not a loop.
            t.Device(1, [](sim::SimDevice& d) { return d.Ext<sim::TableState>().answerWithoutPoints = true; });
            t.Mark();
            Click(sheet.ReadButton());
            ASSERT_TRUE(t.WaitUntil([&] { return !page.IsBusy(); }));
            ASSERT_TRUE(t.WaitSettled());
            EXPECT_EQ(t.CommandsSince(), std::vector<int>{kConverterRead});
            EXPECT_EQ(Boxes().Texts(),
                      std::vector<QString>{"The transmitter sent no points; the table transfer stopped."});
            Boxes().Clear();
            EXPECT_TRUE(sheet.ReadButton()->isEnabled());
            EXPECT_TRUE(sheet.WriteButton()->isEnabled());
            t.Device(1, [](sim::SimDevice& d) { return d.Ext<sim::TableState>().answerWithoutPoints = false; });
        }
        Click(sheet.CancelButton());
    });
    if (t.LiveDevice()) {
        const TablePoint p = t.Device(1, [](sim::SimDevice& d) { return sim::ConverterOf(d, 1).points[7]; });
        // Point 7 keeps its first field, holds 77.25 and is marked off, as written.
        EXPECT_EQ(p, (TablePoint{7, p.first, 77.25f, false}));
    }
}

} // namespace

// Each entry gives a name, the device address the walk works on, the program variant and the walk
// itself; every entry here is an Admin one.
std::vector<JourneyWindow> ServiceWindows() {
    return {
        {"for debug", 1, ProgramVariant::Admin, ForDebugWalk},
        {"for debug on a pressure transmitter", 0, ProgramVariant::Admin, ForDebugRefusedWalk},
        {"test mode", 1, ProgramVariant::Admin, TestModeWalk},
        {"cfg mult", 0, ProgramVariant::Admin, CfgMultWalk},
        {"auto zeroing", 0, ProgramVariant::Admin, AutoZeroingWalk},
        {"initialize for temp", 1, ProgramVariant::Admin, InitializeForTempWalk},
        {"cj change", 1, ProgramVariant::Admin, CjChangeWalk},
        {"self compensation", 0, ProgramVariant::Admin, SelfCompensationWalk},
        {"operating temperature compensation", 0, ProgramVariant::Admin, OtCompensationWalk},
        {"sensor input conversion", 1, ProgramVariant::Admin, SensorInputWalk},
    };
}

} // namespace testing_support
