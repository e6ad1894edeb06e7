// The display, totalizer and level windows: "LCD Display Mode" with its "ENGR Mode" page on the
// KP510 at 0, "Totalize" on the KP510F at 5, "GWR Level" on the KL710 at 4.
#include "JourneyFixture.h"

#include "hart/CodeTables.h"
#include "hart/Codecs.h"
#include "pages/misc/GwrLevelDlg.h"
#include "pages/misc/LcdDisplayMode.h"
#include "pages/misc/LcdEngrMode.h"
#include "pages/misc/LcdModes.h"
#include "pages/misc/LcdPropSheet.h"
#include "pages/misc/TotalizeDlg.h"
#include "resources/CommandIds.h"
#include "shell/FrameMenus.h"
#include "sim/cmd/UserMenuCommands.h"

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <cmath>

namespace testing_support {
namespace {

// Ctrl+D, the accelerator OpenLcd presses to bring up the LCD property sheet.
const QKeySequence kCtrlD(Qt::CTRL | Qt::Key_D);
using Bytes = std::vector<std::uint8_t>;

// The request data as the device reads it: a float at a byte offset.
float FloatAt(const LineRequest& r, std::size_t at) {
    // A request too short to hold four bytes at the offset gives NaN, which equals nothing, so the
    // EXPECT_EQ against it fails instead of reading past the data; with 9 data bytes, offsets 1
    // and 5 fit (5 + 4 = 9) but offset 6 does not.
    return r.data.size() >= at + 4 ? hart::GetFloatBE(&r.data[at]) : std::nanf("");
}

// Every request since the last Mark() must name this polling address; a long-frame request whose
// device id the reference loop does not know keeps address -1 and fails here.
void ExpectAllTo(const JourneyTest& t, int address) {
    for (const auto& r : t.Since())
        EXPECT_EQ(r.address, address) << "command " << r.command;
}

// Triggers the frame's menu action for the id directly, without walking the menus.
void OpenFromMenu(JourneyTest& t, int id) { t.frame()->Menus().MenuAction(id)->trigger(); }

// A missing control counts as unchecked; Control has already recorded the failure.
bool IsChecked(const QWidget* page, int id) {
    auto* b = Control<QAbstractButton>(page, id);
    return b && b->isChecked();
}

// Ctrl+D reads the display mode (166 first on a device that keeps decimal places) and shows it.
void OpenLcd(JourneyTest& t, const std::function<void(CLCDPropSheet&)>& inside) {
    // Mark before pressing so WaitCommands sees only the reads that opening the sheet sends.
    t.Mark();
    t.InWindow<CLCDPropSheet>([&] { t.Press(kCtrlD); }, [&](CLCDPropSheet& sheet) {
        // The first two requests must be 166 then 207, in that order; WaitCommands also waits for
        // the link to settle before the page is read.
        ASSERT_TRUE(t.WaitCommands({166, 207}));
        ExpectAllTo(t, 0);
        inside(sheet);
        // Closing through the button leaves no modal open for InWindow to flag; anything not
        // applied is dropped.
        Click(sheet.CancelButton()); // "Exit"
    });
}

// The first page: the device's display mode; "Engr." + "Fixed Mode" + "%" with two decimals.
void LcdDisplayWalk(JourneyTest& t) {
    using P = CLCDDisplayMode;
    // Under hartsim this is the reference loop's copy as hartsim started it, not the device
    // hartsim runs.
    const sim::LcdSettings before = t.Device(0, [](sim::SimDevice& d) { return d.Ext<sim::LcdSettings>(); });
    // The first sheet's expected radio buttons and "Auto" decimals hold only from this starting
    // state.
    ASSERT_EQ(before.displayMode, 0) << "the walk starts from the basic normal display";
    ASSERT_EQ(before.cipher, 0);
    OpenLcd(t, [&](CLCDPropSheet& sheet) {
        QWidget* page = sheet.Page(0);
        EXPECT_TRUE(IsChecked(page, P::IDC_NORMAL));
        EXPECT_TRUE(IsChecked(page, P::IDC_BASIC));
        EXPECT_FALSE(IsChecked(page, P::IDC_FIXED));
        EXPECT_EQ(Text(page, P::IDC_CIPHER), QStringLiteral("Auto"));
        // Mark again after the opening reads so Since()[0] and Since()[1] are the two writes Apply
        // sends.
        t.Mark();
        ClickCaption(Control<QRadioButton>(page, P::IDC_ENGR));
        ClickCaption(Control<QCheckBox>(page, P::IDC_FIXED));
        ClickCaption(Control<QRadioButton>(page, P::IDC_CHOICE2));
        Choose(Control<QComboBox>(page, P::IDC_CIPHER), QStringLiteral("##.###  (2-3)"));
        Click(sheet.ApplyButton());
        ASSERT_TRUE(t.WaitCommands({156, 197}));
        // Each write carries exactly one data byte, and the test pins both values.
        EXPECT_EQ(t.Since()[0].data, Bytes{2});
        EXPECT_EQ(t.Since()[1].data, Bytes{146});
    });
    // Only the in-process loop shows the writes; under hartsim the reference copy keeps its start
    // values, so the device-side check is skipped.
    if (t.LiveDevice()) {
        const auto after = t.Device(0, [](sim::SimDevice& d) { return d.Ext<sim::LcdSettings>(); });
        EXPECT_EQ(after.displayMode, 146);
        EXPECT_EQ(after.cipher, 2);
    }
    // Reopening reads the settings from the device again, so the sheet must show what was written,
    // not leftover dialog state.
    OpenLcd(t, [&](CLCDPropSheet& sheet) {
        QWidget* page = sheet.Page(0);
        EXPECT_TRUE(IsChecked(page, P::IDC_ENGR));
        EXPECT_TRUE(IsChecked(page, P::IDC_FIXED));
        EXPECT_TRUE(IsChecked(page, P::IDC_CHOICE2));
        EXPECT_EQ(Text(page, P::IDC_CIPHER), QStringLiteral("##.###  (2-3)"));
    });
}

// "ENGR Mode": the engineering scale as the device keeps it; a square-root scale to 250 in a unit
// of the user's own.
void LcdEngrWalk(JourneyTest& t) {
    using P = CLCDENGRMode;
    const sim::LcdSettings before = t.Device(0, [](sim::SimDevice& d) { return d.Ext<sim::LcdSettings>(); });
    // Clicking tab 1 makes the sheet send the two engineering reads, 234 then 233, each with the
    // single data byte 85 and to address 0; it returns the page for the checks.
    auto toEngrPage = [&](CLCDPropSheet& sheet) {
        t.Mark();
        ClickSheetTab(sheet, 1);
        EXPECT_TRUE(t.WaitCommands({234, 233}));
        for (const auto& r : t.Since())
            EXPECT_EQ(r.data, Bytes{85});
        ExpectAllTo(t, 0);
        return sheet.Page(1);
    };
    OpenLcd(t, [&](CLCDPropSheet& sheet) {
        QWidget* page = toEngrPage(sheet);
        // The page shows "Sqrt" only for engrTransfer 1 and "Linear" for any other value.
        EXPECT_EQ(Text(page, P::IDC_ENGR_TRFC), before.engrTransfer == 1 ? "Sqrt" : "Linear");
        EXPECT_EQ(Text(page, P::IDC_ENGR_UNIT), hart::GetCodeName(hart::UnitTable(), before.engrUnit));
        EXPECT_EQ(Text(page, P::IDC_ENGR_UPPER).toFloat(), before.engrUpper);
        EXPECT_EQ(Text(page, P::IDC_ENGR_LOWER).toFloat(), before.engrLower);
        // The user unit field stays hidden until "User Defined Unit" is chosen, which the assert
        // after the choice relies on.
        EXPECT_FALSE(Control<QLineEdit>(page, P::IDC_USER_UNIT)->isVisible());
        t.Mark();
        Choose(Control<QComboBox>(page, P::IDC_ENGR_TRFC), QStringLiteral("Sqrt"));
        Choose(Control<QComboBox>(page, P::IDC_ENGR_UNIT), QStringLiteral("User Defined Unit"));
        ASSERT_TRUE(Control<QLineEdit>(page, P::IDC_USER_UNIT)->isVisible());
        Retype(Control<QLineEdit>(page, P::IDC_USER_UNIT), QStringLiteral("bar"));
        Retype(Control<QLineEdit>(page, P::IDC_ENGR_UPPER), QStringLiteral("250"));
        Click(sheet.ApplyButton());
        ASSERT_TRUE(t.WaitCommands({244, 243}));
        EXPECT_EQ(t.Since()[0].data, Bytes{1});
        const LineRequest range = t.Since()[1];
        // 15 bytes: the unit code at 0, the upper float at 1, the lower float at 5 and six unit
        // characters at 9, space-padded, so "bar" goes out as "bar   " (1 + 4 + 4 + 6).
        ASSERT_EQ(range.data.size(), 15u);
        EXPECT_EQ(range.data[0], 249);
        EXPECT_EQ(FloatAt(range, 1), 250.0f);
        // The lower value was not retyped, so it goes out as the device held it.
        EXPECT_EQ(FloatAt(range, 5), before.engrLower);
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(&range.data[9]), 6), QByteArray("bar   "));
    });
    if (t.LiveDevice()) {
        const auto after = t.Device(0, [](sim::SimDevice& d) { return d.Ext<sim::LcdSettings>(); });
        EXPECT_EQ(after.engrTransfer, 1);
        EXPECT_EQ(after.engrUnit, 249);
        EXPECT_EQ(after.engrUpper, 250.0f);
        EXPECT_EQ(after.userUnit, QByteArray("bar   "));
    }
    OpenLcd(t, [&](CLCDPropSheet& sheet) {
        QWidget* page = toEngrPage(sheet);
        EXPECT_EQ(Text(page, P::IDC_ENGR_TRFC), QStringLiteral("Sqrt"));
        EXPECT_EQ(Text(page, P::IDC_ENGR_UNIT), QStringLiteral("User Defined Unit"));
        EXPECT_EQ(Text(page, P::IDC_USER_UNIT), QStringLiteral("bar"));
        EXPECT_EQ(Text(page, P::IDC_ENGR_UPPER), QStringLiteral("250"));
    });
}

// Totalize on the KP510F: flow range, pulse scale and width as the device keeps them; a new upper
// range and pulse width written, and the total reset.
void TotalizeWalk(JourneyTest& t) {
    using D = CTotalizeDlg;
    const sim::FlowTotalizer before = t.Device(5, [](sim::SimDevice& d) { return d.Ext<sim::FlowTotalizer>(); });
    // Each opening marks, opens the dialog from its menu id, requires the reads 189, 188, 237 in
    // order, all at address 5, then runs the checks and leaves by Exit.
    auto open = [&](const std::function<void(D&)>& inside) {
        t.Mark();
        t.InWindow<D>([&] { OpenFromMenu(t, res::ID_TOTALIZE); }, [&](D& dlg) {
            ASSERT_TRUE(t.WaitCommands({189, 188, 237}));
            ExpectAllTo(t, 5);
            inside(dlg);
            Click(Control<QPushButton>(&dlg, D::IDC_EXIT));
        });
    };
    open([&](D& dlg) {
        EXPECT_EQ(Text(&dlg, D::IDC_UNIT), hart::GetCodeName(hart::FlowUnitTable(), before.unit));
        EXPECT_EQ(Text(&dlg, D::IDC_UPPER).toFloat(), before.upper);
        EXPECT_EQ(Text(&dlg, D::IDC_LOWER).toFloat(), before.lower);
        EXPECT_EQ(Text(&dlg, D::IDC_SCALE).toFloat(), before.pulseScale);
        // The width list's row index is the device's stored pulseWidth code itself.
        EXPECT_EQ(Control<QComboBox>(&dlg, D::IDC_WIDTH)->currentIndex(), before.pulseWidth);
        t.Mark();
        Retype(Control<QLineEdit>(&dlg, D::IDC_UPPER), QStringLiteral("80"));
        Choose(Control<QComboBox>(&dlg, D::IDC_WIDTH), QStringLiteral("100 ms"));
        Click(Control<QPushButton>(&dlg, D::IDC_APPLY));
        ASSERT_TRUE(t.WaitCommands({179, 247}));
        const LineRequest range = t.Since()[0];
        // 9 bytes: the unit code at 0, the lower float at 1 and the upper float at 5; unit and
        // lower are echoed from the device, only the upper becomes 80.
        ASSERT_EQ(range.data.size(), 9u);
        EXPECT_EQ(range.data[0], before.unit);
        EXPECT_EQ(FloatAt(range, 1), before.lower);
        EXPECT_EQ(FloatAt(range, 5), 80.0f);
        // Choosing "100 ms" sends width code 2, the value the live device is checked for below.
        EXPECT_EQ(t.Since()[1].data, Bytes{2});
        // A fresh mark so the reset is checked alone: exactly command 177, then the result line.
        t.Mark();
        Click(Control<QPushButton>(&dlg, D::IDC_TOTAL_RESET));
        ASSERT_TRUE(t.WaitCommands({177}));
        EXPECT_EQ(Text(&dlg, D::IDC_RESULT), "Total reset: the transmitter has cleared its total");
    });
    if (t.LiveDevice()) {
        const auto after = t.Device(5, [](sim::SimDevice& d) { return d.Ext<sim::FlowTotalizer>(); });
        EXPECT_EQ(after.upper, 80.0f);
        EXPECT_EQ(after.pulseWidth, 2);
        // received[177] counts the reset commands the simulated device got; one means the reset
        // went out once.
        EXPECT_EQ(t.Device(5, [](sim::SimDevice& d) { return d.received[177]; }), 1);
    }
    open([&](D& dlg) {
        EXPECT_EQ(Text(&dlg, D::IDC_UPPER), QStringLiteral("80"));
        EXPECT_EQ(Text(&dlg, D::IDC_WIDTH), QStringLiteral("100 ms"));
    });
}

// GWR Level on the KL710: what the PV is, the tank and probe in the range unit, the sensitivity;
// a new probe length and sensitivity written, then the level adjusted to a known value.
void GwrLevelWalk(JourneyTest& t) {
    using D = CGWRLevelDlg;
    const sim::LevelSetup before = t.Device(4, [](sim::SimDevice& d) { return d.Ext<sim::LevelSetup>(); });
    // Taken apart from LevelSetup because the dialog labels its lengths in the device's range
    // unit.
    const int rangeUnit = t.Device(4, [](sim::SimDevice& d) { return int{d.rangeUnit}; });
    auto open = [&](const std::function<void(D&)>& inside) {
        t.Mark();
        t.InWindow<D>([&] { OpenFromMenu(t, res::ID_GWR_LEVEL); }, [&](D& dlg) {
            // Opening must read 140, 142, 148 and 15 in that order, all at address 4.
            ASSERT_TRUE(t.WaitCommands({140, 142, 148, 15}));
            ExpectAllTo(t, 4);
            inside(dlg);
            Click(Control<QPushButton>(&dlg, D::IDC_CANCEL));
        });
    };
    open([&](D& dlg) {
        EXPECT_EQ(Control<QComboBox>(&dlg, D::IDC_PV_IS)->currentIndex(), before.pvIs);
        EXPECT_EQ(Control<QComboBox>(&dlg, D::IDC_SENSITIVITY)->currentIndex(), before.sensitivity);
        EXPECT_EQ(Text(&dlg, D::IDC_TANK_HEIGHT).toFloat(), before.tankHeight);
        EXPECT_EQ(Text(&dlg, D::IDC_PROBE_LENGTH).toFloat(), before.probeLength);
        EXPECT_EQ(Text(&dlg, D::IDC_PROBE_ANGLE).toFloat(), before.probeAngle);
        // Each of the three unit labels shows the range unit's name in parentheses: a unit named X
        // reads "(X)".
        const QString unit = QStringLiteral("(%1)").arg(hart::GetCodeName(hart::UnitTable(), rangeUnit));
        for (int id : {D::IDC_HEIGHT_UNIT, D::IDC_LENGTH_UNIT, D::IDC_ANGLE_UNIT})
            EXPECT_EQ(Text(&dlg, id), unit);
        auto* apply = Control<QPushButton>(&dlg, D::IDC_APPLY);
        // Apply starts disabled until a field changes; Click asserts on a disabled button.
        EXPECT_FALSE(apply->isEnabled()) << "nothing changed yet";
        t.Mark();
        Retype(Control<QLineEdit>(&dlg, D::IDC_PROBE_LENGTH), QStringLiteral("9.8"));
        Choose(Control<QComboBox>(&dlg, D::IDC_SENSITIVITY), QStringLiteral("High"));
        Click(apply);
        ASSERT_TRUE(t.WaitCommands({143, 149}));
        const LineRequest params = t.Since()[0];
        // 12 bytes of three floats at offsets 0, 4 and 8: tank height, probe length, probe angle;
        // the two untouched ones are echoed from the device.
        ASSERT_EQ(params.data.size(), 12u);
        EXPECT_EQ(FloatAt(params, 0), before.tankHeight);
        EXPECT_EQ(FloatAt(params, 4), 9.8f);
        EXPECT_EQ(FloatAt(params, 8), before.probeAngle);
        // "High" goes out as sensitivity code 1, the value the live device is checked for below.
        EXPECT_EQ(t.Since()[1].data, Bytes{1});
        // Once the device has answered the write, Apply is disabled again.
        EXPECT_FALSE(apply->isEnabled()) << "written and answered";

        t.Mark();
        Retype(Control<QLineEdit>(&dlg, D::IDC_ADJUST_LEVEL), QStringLiteral("2.5"));
        Click(Control<QPushButton>(&dlg, D::IDC_SET));
        // Set sends 145, then a 142 read.
        ASSERT_TRUE(t.WaitCommands({145, 142}));
        const LineRequest adjust = t.Since()[0];
        // 5 bytes: one leading byte, whose value the test pins, then the level as a float at
        // offset 1.
        ASSERT_EQ(adjust.data.size(), 5u);
        EXPECT_EQ(adjust.data[0], 64);
        EXPECT_EQ(FloatAt(adjust, 1), 2.5f);
        EXPECT_EQ(Text(&dlg, D::IDC_RESULT), QStringLiteral("Success"));
    });
    if (t.LiveDevice()) {
        const auto after = t.Device(4, [](sim::SimDevice& d) { return d.Ext<sim::LevelSetup>(); });
        EXPECT_EQ(after.probeLength, 9.8f);
        EXPECT_EQ(after.sensitivity, 1);
        EXPECT_EQ(after.adjustments, 1);
    }
    open([&](D& dlg) {
        EXPECT_EQ(Text(&dlg, D::IDC_PROBE_LENGTH), QStringLiteral("9.8"));
        EXPECT_EQ(Text(&dlg, D::IDC_SENSITIVITY), QStringLiteral("High"));
    });
}

} // namespace

// Rows of the journey table: window name, tree address clicked first, program variant and walk;
// all four run the User variant.
std::vector<JourneyWindow> DisplayWindows() {
    return {
        {"LCD display mode", 0, ProgramVariant::User, LcdDisplayWalk},
        {"LCD ENGR mode", 0, ProgramVariant::User, LcdEngrWalk},
        {"totalize", 5, ProgramVariant::User, TotalizeWalk},
        {"GWR level", 4, ProgramVariant::User, GwrLevelWalk},
    };
}

} // namespace testing_support
