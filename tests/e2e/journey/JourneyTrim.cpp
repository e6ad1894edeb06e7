// The trim windows: the "Transmitter Trim" page of Transmitter Setup and what it opens (loop test
// and Loop Time, the DAC trim wizards, Zero Adjustment, Sensor Full Trim, the linearization
// tables and Transfer FN Setup), and the administrator's Reference Setup with Ref. Zero Point.
#include "JourneyFixture.h"

#include "hart/CodeTables.h"
#include "hart/Codecs.h"
#include "pages/transmitter/TransmitterIds.h"
#include "pages/transmitter/TransmitterSetup.h"
#include "pages/transmitter/TransmitterSheets.h"
#include "pages/trim/DACTrimWizard.h"
#include "pages/trim/LinearizationDialogs.h"
#include "pages/trim/LoopTimeDialog.h"
#include "pages/trim/ReferenceSetupDialog.h"
#include "pages/trim/SensorFullTrimDialog.h"
#include "pages/trim/TransmitterTrim.h"
#include "pages/trim/TrimIds.h"
#include "pages/trim/ZeroAdjustmentDialog.h"
#include "resources/CommandIds.h"
#include "shell/FrameMenus.h"
#include "sim/SimCommands.h"
#include "sim/cmd/TrimState.h"

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <cmath>
#include <limits>
#include <span>

using namespace res;

namespace testing_support {
namespace {

// Ctrl+E opens Transmitter Setup; OnTrimPage and TrimPageWalk press it to reach the trim page and
// to reopen the sheet.
const QKeySequence kCtrlE(Qt::CTRL | Qt::Key_E);
using Bytes = std::vector<std::uint8_t>;
// The callback a helper runs while its window is open. Its ASSERTs end only the callback, so the
// helper still closes the window afterwards.
template <class D> using Inside = std::function<void(D&)>;

// Reads a big-endian float at byte `at`, or gives NaN when fewer than four bytes remain. A short
// request then fails the check that follows instead of reading past the end. Example: for the
// 5-byte request of 145, `at` 1 reads bytes 1 to 4, while `at` 2 gives NaN.
float FloatAt(const Bytes& data, std::size_t at) {
    return at + 4 <= data.size() ? hart::GetFloatBE(&data[at]) : std::numeric_limits<float>::quiet_NaN();
}

// QString::toFloat gives 0 for text that does not parse, so an empty field reads as 0 here.
float Number(const QWidget* root, int id) { return Text(root, id).toFloat(); }
// A control that Control cannot find as a button counts as unchecked, the same as a clear box.
bool Checked(const QWidget* root, int id) {
    auto* b = Control<QAbstractButton>(root, id);
    return b && b->isChecked();
}
// A click on the box or circle of a check box or radio button (the middle of a wide one is
// outside what it reacts to).
void Tick(QAbstractButton* button) {
    // Both asserts stop the walk before a click on a missing or disabled control. Such a click
    // would otherwise be lost without a sign, and the disabled button's text is shown in the
    // failure.
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled()) << button->text().toStdString();
    const int h = button->height();
    // The click lands at x = min(h/2, 8) and y = h/2. On a 24-pixel-high box that is (8, 12); on a
    // 10-pixel-high one it is (5, 5). Both points are over the mark, not over the caption.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(std::min(h / 2, 8), h / 2));
}
// The unit name in parentheses, as the page's unit fields show it, so it can be compared as text.
QString UnitLabel(int code) { return "(" + hart::GetCodeName(hart::UnitTable(), code) + ")"; }
// Four decimals, as the page prints SV and the loop current; for example 12 becomes "12.0000", and
// the checks compare that text exactly.
QString Fixed4(float v) { return QString::asprintf("%.4f", static_cast<double>(v)); }

// The data of the nth request of the command since the mark.
Bytes DataOf(const JourneyTest& t, int command, int nth = 0) {
    // Only matching requests count `nth` down, and the post-decrement compares the old value. With
    // nth = 1, the first request of the command leaves nth at 0, and the second one is returned.
    for (const auto& r : t.Since())
        if (r.command == command && nth-- == 0)
            return r.data;
    // With no such request, the failure is recorded and empty data is returned. Later size checks
    // then fail instead of indexing into nothing.
    ADD_FAILURE() << "no request " << command;
    return {};
}

// What the device answers to a request now (on hartsim: as it started).
sim::Reply Ask(JourneyTest& t, int address, int command, Bytes data) {
    // The request goes straight to the simulated device's own handler for that command, not
    // through the application. A test can therefore learn the expected answer without adding to
    // the recorded traffic.
    return t.Device(address, [&](sim::SimDevice& d) {
        const sim::Request r{command, std::move(data)};
        // When no handler takes the command for this device, the answer is the refusal built by
        // sim::Refuse(64).
        const sim::Handler* h = sim::Commands().Find(command, d, r);
        return h ? (*h)(d, r) : sim::Refuse(64);
    });
}
// Runs `f` on the device's trim state inside t.Device and returns whatever `f` returns, such as
// one float, a pair or a tuple.
template <class F> auto Trims(JourneyTest& t, int address, F f) {
    return t.Device(address, [&](sim::SimDevice& d) { return f(sim::TrimStateOf(d)); });
}

// The loop current follows the process: AO is 4 mA plus 16 mA times the percent of range.
float LoopCurrentFor(float percent) { return 4.0f + 0.16f * percent; }

// Clicks the centre of the tab's rectangle on the sheet's tab bar, as the user would. The page
// change then goes through the same path as a real click.
void ClickTab(CPropertySheet& sheet, int index) {
    auto* tabs = sheet.findChild<QTabBar*>();
    ASSERT_NE(tabs, nullptr);
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(index).center());
}

// Transmitter Setup with Ctrl+E, then a click on its "Transmitter Trim" tab: the page reads PV and
// SV (3), then the loop current and percent (2). The sheet is closed with "&Exit" after inside().
void OnTrimPage(JourneyTest& t, const Inside<CTransmitterTrim>& inside) {
    // The sheet must load its setup page first. The trim page's requests are checked only after
    // that.
    t.InWindow<CTransmitterSetupPropSheet>([&] { t.Press(kCtrlE); }, [&](CTransmitterSetupPropSheet& sheet) {
        // The lambda runs at once. A failed ASSERT returns only from it, so the settle, mark and
        // "&Exit" below still run and no sheet is left open for the next walk.
        [&] {
            ASSERT_TRUE(t.WaitUntil([&] { return sheet.SetupPage()->IsLoaded(); }));
            // Waiting for the setup page's traffic to end before the mark keeps its requests out
            // of the {3, 2} check below.
            ASSERT_TRUE(t.WaitSettled());
            t.Mark();
            ClickTab(sheet, 1);
            // The tab click makes the trim page the active one. A null here means another page
            // answered the tab.
            auto* page = dynamic_cast<CTransmitterTrim*>(sheet.ActivePage());
            ASSERT_NE(page, nullptr);
            ASSERT_TRUE(t.WaitCommands({3, 2}));
            inside(*page);
        }();
        // Settling and then marking before "&Exit" records only what closing sends. LoopTestWalk
        // relies on this when it waits for the 40 that releases a fixed loop after the sheet is
        // gone.
        ASSERT_TRUE(t.WaitSettled());
        t.Mark();
        Click(sheet.CancelButton());
    });
}

// A dialog the page opens with one of its buttons; the dialog's first requests are checked, and
// "Exit" closes it after inside().
template <class D>
void FromTrimPage(JourneyTest& t, CTransmitterTrim& page, int button, const std::vector<int>& opening,
                  const Inside<D>& inside) {
    // Settle, then mark, so `opening` is compared only with the requests the dialog itself sends.
    // An empty list, as the linearization dialogs use, expects none.
    ASSERT_TRUE(t.WaitSettled());
    t.Mark();
    t.InWindow<D>([&] { Click(Control<QPushButton>(&page, button)); }, [&](D& dlg) {
        // The same immediately run lambda as in OnTrimPage. If a check inside fails, the Exit
        // click still closes the dialog.
        [&] {
            ASSERT_TRUE(t.WaitCommands(opening));
            inside(dlg);
        }();
        Click(Control<QPushButton>(&dlg, IDCANCEL_BUTTON));
    });
}

// The page: PV, SV and the loop current as the device reads them; "ZERO" makes the process now
// the lower range value, and Transmitter Setup, opened again, reads the new range back.
void TrimPageWalk(JourneyTest& t) {
    // Reads from the device before the walk: the PV unit, the first secondary variable (at(0)
    // throws when there is none), the process centre and swing, and the span.
    const auto [pvUnit, sv, center, swing, span] = t.Device(0, [](sim::SimDevice& d) {
        return std::tuple(d.pvUnit, d.secondary.at(0), d.processCenter, d.processAmplitude, d.upperRange - d.lowerRange);
    });
    // Stays NaN until the ZERO step reads the new lower value. If the walk stops before that, the
    // reopened sheet's check at 620 fails against NaN.
    float lower = std::numeric_limits<float>::quiet_NaN();
    OnTrimPage(t, [&](CTransmitterTrim& page) {
        EXPECT_EQ(Text(&page, IDC_TRIM_PV_UNIT), UnitLabel(pvUnit));
        // The PV drifts around the centre, so it may be up to the amplitude away, plus 0.5 for
        // noise.
        EXPECT_NEAR(Number(&page, IDC_TRIM_PV), center, swing + 0.5f);
        EXPECT_EQ(Text(&page, IDC_TRIM_SV), Fixed4(sv.value));
        EXPECT_EQ(Text(&page, IDC_TRIM_SV_UNIT), UnitLabel(sv.unit));
        // The current must match the percent the page shows. For example, 50 % gives 4 + 0.16 × 50
        // = 12 mA, within 0.01.
        EXPECT_NEAR(Number(&page, IDC_TRIM_AO), LoopCurrentFor(Number(&page, IDC_TRIM_PERCENT)), 0.01f);
        ASSERT_TRUE(t.WaitSettled());
        t.Mark();
        // "ZERO" sends 37 with no data, and the page then rereads PV (3) and the loop current (2).
        Click(Control<QPushButton>(&page, IDC_TRIM_ZERO));
        ASSERT_TRUE(t.WaitCommands({37, 3, 2}));
        EXPECT_TRUE(DataOf(t, 37).empty());
        // The process now sits at the bottom of the range.
        ASSERT_TRUE(t.WaitUntil([&] { return std::abs(Number(&page, IDC_TRIM_PERCENT)) < 2.0f; }))
            << Text(&page, IDC_TRIM_PERCENT).toStdString();
        EXPECT_NEAR(Number(&page, IDC_TRIM_AO), 4.0f, 0.4f);
        lower = Number(&page, IDC_TRIM_PV);
        // The device's stored range is compared only when LiveDevice() holds. Otherwise, as Ask's
        // comment notes, t.Device shows the device as it started.
        if (t.LiveDevice()) {
            const auto [lrv, urv] = t.Device(0, [](sim::SimDevice& d) { return std::pair(d.lowerRange, d.upperRange); });
            EXPECT_NEAR(lrv, lower, 1.0f);
            // The zero moves both range values together, so the span must stay the same within
            // 1e-3.
            EXPECT_NEAR(urv - lrv, span, 1e-3f);
        }
    });
    // Opened again, Transmitter Setup must read the moved lower value and the unchanged span from
    // the transmitter.
    t.InWindow<CTransmitterSetupPropSheet>([&] { t.Press(kCtrlE); }, [&](CTransmitterSetupPropSheet& sheet) {
        EXPECT_TRUE(t.WaitUntil([&] { return sheet.SetupPage()->IsLoaded(); }));
        EXPECT_NEAR(Number(sheet.SetupPage(), IDC_SETUP_LOWER), lower, 1.0f);
        EXPECT_NEAR(Number(sheet.SetupPage(), IDC_SETUP_UPPER) - Number(sheet.SetupPage(), IDC_SETUP_LOWER), span, 1e-3f);
        // The result is not checked here; the wait only lets reading end before "&Exit".
        t.WaitSettled();
        Click(sheet.CancelButton());
    });
}

// Loop test: "Loop Test", 12 mA, "Enter Fixed Mode Current": the transmitter holds 12 mA. Leaving
// the sheet with the loop fixed lets it go; opened again, the loop current follows the process.
void LoopTestWalk(JourneyTest& t) {
    OnTrimPage(t, [&](CTransmitterTrim& page) {
        auto* button = Control<QPushButton>(&page, IDC_TRIM_FIXED_MODE);
        ASSERT_NE(button, nullptr);
        // The fixed-mode button stays disabled until "Loop Test" is ticked.
        EXPECT_FALSE(button->isEnabled());
        Tick(Control<QCheckBox>(&page, IDC_TRIM_LOOP_TEST));
        Retype(Control<QLineEdit>(&page, IDC_TRIM_FIXED_CURRENT), QStringLiteral("12"));
        ASSERT_TRUE(t.WaitSettled());
        t.Mark();
        Click(button);
        // The click sends 40 with the current, and the page then reads 3 and 2 again.
        ASSERT_TRUE(t.WaitCommands({40, 3, 2}));
        // The first float of 40's data is the fixed current typed at 635.
        EXPECT_FLOAT_EQ(FloatAt(DataOf(t, 40), 0), 12.0f);
        // The same button now leaves fixed mode; its text changes to say so.
        EXPECT_EQ(button->text(), "Exit Fixed Mode Current");
        // The page shows the held current exactly, since Fixed-style output of 12 is "12.0000".
        EXPECT_TRUE(t.WaitUntil([&] { return Text(&page, IDC_TRIM_AO) == "12.0000"; }))
            << Text(&page, IDC_TRIM_AO).toStdString();
        if (t.LiveDevice()) {
            EXPECT_EQ(t.Device(0, [](sim::SimDevice& d) { return d.fixedCurrent; }), 12.0f);
        }
    });
    // This 40 is sent when OnTrimPage's "&Exit" closes the sheet with the loop still fixed. A
    // current of 0 in it releases the loop, and the device then holds no fixed current.
    ASSERT_TRUE(t.WaitCommands({40}));
    EXPECT_FLOAT_EQ(FloatAt(DataOf(t, 40), 0), 0.0f);
    if (t.LiveDevice()) {
        EXPECT_FALSE(t.Device(0, [](sim::SimDevice& d) { return d.fixedCurrent; }).has_value());
    }
    // A fresh sheet shows the loop current following the process again.
    OnTrimPage(t, [&](CTransmitterTrim& page) {
        EXPECT_NEAR(Number(&page, IDC_TRIM_AO), LoopCurrentFor(Number(&page, IDC_TRIM_PERCENT)), 0.01f);
    });
}

// Loop Time: 8 mA for 1 minute opens the countdown; "Stop" lets the loop go before the time is up.
void LoopTimeWalk(JourneyTest& t) {
    OnTrimPage(t, [&](CTransmitterTrim& page) {
        Tick(Control<QCheckBox>(&page, IDC_TRIM_LOOP_TEST));
        Retype(Control<QLineEdit>(&page, IDC_TRIM_FIXED_CURRENT), QStringLiteral("8"));
        // With minutes given, the same button opens the Loop Time countdown instead of fixing the
        // loop on the page.
        Retype(Control<QLineEdit>(&page, IDC_TRIM_MINUTES), QStringLiteral("1"));
        ASSERT_TRUE(t.WaitSettled());
        t.Mark();
        t.InWindow<CLoopTimeDialog>([&] { Click(Control<QPushButton>(&page, IDC_TRIM_FIXED_MODE)); },
                                    [&](CLoopTimeDialog& dlg) {
                                        [&] {
                                            // Opening the countdown sends 40 with 8 mA and then
                                            // reads the current with 2; 3 is not reread here.
                                            ASSERT_TRUE(t.WaitCommands({40, 2}));
                                            EXPECT_FLOAT_EQ(FloatAt(DataOf(t, 40), 0), 8.0f);
                                            EXPECT_EQ(Text(&dlg, IDC_LOOPTIME_CURRENT), "8.0000");
                                            EXPECT_TRUE(t.WaitUntil([&] { return Text(&dlg, IDC_LOOPTIME_AO) == "8.0000"; }));
                                            if (t.LiveDevice()) {
                                                EXPECT_EQ(t.Device(0, [](sim::SimDevice& d) { return d.fixedCurrent; }), 8.0f);
                                            }
                                            // A remaining time under 58 s means at least 2 s of
                                            // the 60 have passed, so the label can no longer read
                                            // "0:01:00".
                                            ASSERT_TRUE(t.WaitUntil([&] { return dlg.RemainingSeconds() < 58; }));
                                            EXPECT_NE(Text(&dlg, IDC_LOOPTIME_REMAINING), "0:01:00");
                                            // Settling and marking just before "Stop" makes the 40
                                            // that Stop sends the first request recorded.
                                            ASSERT_TRUE(t.WaitSettled());
                                            t.Mark();
                                        }();
                                        Click(Control<QPushButton>(&dlg, IDC_LOOPTIME_STOP));
                                        // "Stop" closes the countdown by itself, so the walk does
                                        // not click Exit here.
                                        EXPECT_TRUE(t.WaitUntil([&] { return !dlg.isVisible(); }));
                                    });
        // The release request carries 0, and the device then holds no fixed current.
        ASSERT_TRUE(t.WaitCommands({40}));
        EXPECT_FLOAT_EQ(FloatAt(DataOf(t, 40), 0), 0.0f);
        if (t.LiveDevice()) {
            EXPECT_FALSE(t.Device(0, [](sim::SimDevice& d) { return d.fixedCurrent; }).has_value());
        }
        // Loop test off: the page reads again, and the loop current follows the process.
        Tick(Control<QCheckBox>(&page, IDC_TRIM_LOOP_TEST));
        // Requiring text other than "8.0000" rules out the held value still on screen passing as a
        // match.
        EXPECT_TRUE(t.WaitUntil([&] {
            return Text(&page, IDC_TRIM_AO) != "8.0000" &&
                   std::abs(Number(&page, IDC_TRIM_AO) - LoopCurrentFor(Number(&page, IDC_TRIM_PERCENT))) < 0.01f;
        })) << Text(&page, IDC_TRIM_AO).toStdString();
    });
}

// The DAC trim wizards: the meter reads 4.2 mA at the 4 mA point and 20.4 mA at 20 mA (the voltage
// wizard reads them across 500 Ohm). Afterwards the loop current the page reads carries the trim.
void DacTrimWalk(JourneyTest& t, bool voltage) {
    // The meter is said to read 0.2 mA high at 4 mA and 0.4 mA high at 20 mA. 500 Ω is the
    // resistance typed in the voltage wizard.
    constexpr float kLow = 4.2f, kHigh = 20.4f, kOhm = 500.0f;
    // In volts across 500 Ω: 4 mA gives 2 V, and 20.4 mA gives 10.2 V. For the current wizard the
    // value passes through unchanged.
    const auto meter = [&](float ma) { return voltage ? ma * kOhm / 1000.0f : ma; };
    OnTrimPage(t, [&](CTransmitterTrim& page) {
        ASSERT_TRUE(t.WaitSettled());
        t.Mark();
        const auto open = [&] { Click(Control<QPushButton>(&page, voltage ? IDC_TRIM_DAC_VOLTAGE : IDC_TRIM_DAC_CURRENT)); };
        t.InWindow<CDACTrimPropSheet>(open, [&](CDACTrimPropSheet& w) {
            [&] {
                const auto value = [&] { return Control<QLineEdit>(w.ActivePage(), IDC_DACTRIM_VALUE); };
                const auto setup = [&] { Click(Control<QPushButton>(w.ActivePage(), IDC_DACTRIM_SETUP)); };
                // Only the voltage wizard has the first page that asks for the resistance.
                if (voltage) {
                    Retype(value(), QString::number(kOhm)); // "Input a resistance."
                    Click(w.NextButton());
                }
                Click(w.NextButton()); // "Connect reference meter."
                Click(w.NextButton()); // "Setting field device output to 4mA."
                // Reaching the 4 mA page fixes the output at 4 mA with 40.
                ASSERT_TRUE(t.WaitCommands({40}));
                if (t.LiveDevice()) {
                    EXPECT_EQ(t.Device(0, [](sim::SimDevice& d) { return d.fixedCurrent; }), 4.0f);
                }
                // The field is prefilled with what a correct meter would read: 4 mA, or 2 V in the
                // voltage wizard.
                EXPECT_FLOAT_EQ(value()->text().toFloat(), meter(4.0f)) << "what the meter should read";
                Retype(value(), QString::number(meter(kLow)));
                setup();
                // "Setup" sends 45 with the meter reading.
                ASSERT_TRUE(t.WaitCommands({40, 45}));
                Click(w.NextButton());
                Click(w.NextButton()); // "Setting field device output to 20mA."
                // The 20 mA page fixes the output again with 40.
                ASSERT_TRUE(t.WaitCommands({40, 45, 40}));
                Retype(value(), QString::number(meter(kHigh)));
                setup();
                // The second "Setup" sends 46 with the 20 mA reading.
                ASSERT_TRUE(t.WaitCommands({40, 45, 40, 46}));
                EXPECT_NEAR(value()->text().toFloat(), meter(kHigh), 1e-3f) << "what the transmitter applied";
                ASSERT_TRUE(w.FinishButton()->isVisible());
                EXPECT_EQ(w.FinishButton()->text(), "Exit");
            }();
            Click(w.FinishButton());
        });
        // "Exit" on the last page sends one more 40, which releases the loop (0 at 738).
        ASSERT_TRUE(t.WaitCommands({40, 45, 40, 46, 40}));
        const float sent[] = {4.0f, kLow, 20.0f, kHigh, 0.0f};
        // The first five requests after the mark must carry, in order, the floats 4, 4.2, 20, 20.4
        // and 0. Each is compared within 1e-4.
        for (std::size_t i = 0; i < 5; ++i)
            EXPECT_NEAR(FloatAt(t.Since()[i].data, 0), sent[i], 1e-4f) << "request " << i;
        // The transmitter turned its output about the 4 mA point by what the meter said.
        const float gain = (20.0f - kHigh) / 16.0f;
        // With gain = (20 − 20.4) / 16 = −0.025: at 0 % the result is 4 × 0.975 − 0.2 + 0.1 = 3.8
        // mA; at 50 % it is 12 × 0.975 − 0.1 = 11.6 mA; at 100 % it is 19.4 mA.
        const auto trimmed = [&](float percent) { return LoopCurrentFor(percent) * (1 + gain) + (4.0f - kLow) - 4 * gain; };
        if (t.LiveDevice()) {
            const auto [fixed, zeroTrim, gainTrim] = t.Device(0, [](sim::SimDevice& d) {
                return std::tuple(d.fixedCurrent, d.dacZeroTrim, d.dacGainTrim);
            });
            EXPECT_FALSE(fixed.has_value());
            // −0.2 − 4 × (−0.025) = −0.1 for the zero trim, and 0.975 for the gain trim.
            EXPECT_NEAR(zeroTrim, 4.0f - kLow - 4 * gain, 1e-4f);
            EXPECT_NEAR(gainTrim, 1 + gain, 1e-4f);
        }
        // The page's reading at whatever percent it shows must match the trimmed line within 0.01
        // mA.
        EXPECT_TRUE(t.WaitUntil([&] {
            return std::abs(Number(&page, IDC_TRIM_AO) - trimmed(Number(&page, IDC_TRIM_PERCENT))) < 0.01f;
        })) << Text(&page, IDC_TRIM_AO).toStdString() << " at " << Text(&page, IDC_TRIM_PERCENT).toStdString() << " %";
    });
}

// Zero Adjustment: the PV is to read `target` now. A transmitter of device revision 4 or later
// takes the mode byte with 144 / 145 and reads its factory offset too.
void ZeroAdjustmentWalk(JourneyTest& t, int address, float target) {
    const auto [revision, pvUnit, center, swing] = t.Device(address, [](sim::SimDevice& d) {
        return std::tuple(d.deviceRevision, d.pvUnit, d.processCenter, d.processAmplitude);
    });
    // The offset the device holds before the walk, which the dialog must show on opening.
    const float userZero = Trims(t, address, [](sim::TrimState& s) { return s.userZero; });
    // Revisions above 3 go the factory way: opening with 144, 144, 3 and writing with 145. Older
    // ones use 236 to open and 246 to write.
    const bool factory = revision > 3;
    const std::vector<int> opening = factory ? std::vector{144, 144, 3} : std::vector{236, 3};
    float offset = std::numeric_limits<float>::quiet_NaN();
    OnTrimPage(t, [&](CTransmitterTrim& page) {
        FromTrimPage<CZeroAdjustmentDlg>(t, page, IDC_TRIM_ZERO_ADJUST, opening, [&](CZeroAdjustmentDlg& dlg) {
            EXPECT_EQ(dlg.IsFactoryMode(), factory);
            if (factory) {
                // The two 144 requests carry the single bytes 16 and then 1.
                EXPECT_EQ(DataOf(t, 144, 0), Bytes{16});
                EXPECT_EQ(DataOf(t, 144, 1), Bytes{1});
            }
            // The factory zero control is visible only in factory mode.
            EXPECT_EQ(Control<QWidget>(&dlg, IDC_ZA_FACTORY_ZERO)->isVisible(), factory);
            EXPECT_NEAR(Number(&dlg, IDC_ZA_ZERO_OFFSET), userZero, 1e-4f);
            EXPECT_NEAR(Number(&dlg, IDC_ZA_MEASURED_PV), center, swing + 0.5f);
            EXPECT_EQ(Text(&dlg, IDC_ZA_UNIT2), UnitLabel(pvUnit));
            Retype(Control<QLineEdit>(&dlg, IDC_ZA_ADJUSTING_PV), QString::number(target));
            t.Mark();
            Click(Control<QPushButton>(&dlg, IDC_ZA_WRITE));
            ASSERT_TRUE(t.WaitCommands(factory ? std::vector{145, 144, 3} : std::vector{246, 3}));
            // The factory write is 5 bytes: 16, then the target as a float at byte 1. The other
            // write holds the float at byte 0.
            const Bytes data = DataOf(t, factory ? 145 : 246);
            if (factory) {
                ASSERT_EQ(data.size(), 5u);
                EXPECT_EQ(data[0], 16);
            }
            EXPECT_FLOAT_EQ(FloatAt(data, factory ? 1 : 0), target);
            // Once the write and reread are done, the dialog no longer waits on the device.
            EXPECT_FALSE(dlg.IsWaiting());
            EXPECT_NEAR(Number(&dlg, IDC_ZA_MEASURED_PV), target, 0.5f);
            // The new offset is what the dialog reads back. It moves the PV from near the centre
            // to the target, for example from 30 to 40 for an offset near 10.
            offset = Number(&dlg, IDC_ZA_ZERO_OFFSET);
            EXPECT_NEAR(offset, target - center, swing + 0.5f);
            if (t.LiveDevice()) {
                EXPECT_NEAR(Trims(t, address, [](sim::TrimState& s) { return s.userZero; }), offset, 1e-3f);
            }
        });
        // Opened again, it reads the new offset from the transmitter.
        FromTrimPage<CZeroAdjustmentDlg>(t, page, IDC_TRIM_ZERO_ADJUST, opening, [&](CZeroAdjustmentDlg& dlg) {
            EXPECT_NEAR(Number(&dlg, IDC_ZA_ZERO_OFFSET), offset, 1e-3f);
            EXPECT_NEAR(Number(&dlg, IDC_ZA_MEASURED_PV), target, 0.5f);
        });
    });
}

// Sensor Full Trim: opening reads the PV and both stored trim points; the lower point is trimmed
// to read 49 at the present process, and is read back when the dialog opens again.
void SensorTrimWalk(JourneyTest& t) {
    constexpr float kTarget = 49.0f;
    // The two stored trim points, read before the walk, which the dialog must show on opening.
    const auto [lowerPoint, upperPoint] =
        Trims(t, 0, [](sim::TrimState& s) { return std::pair(s.lowerPoint, s.upperPoint); });
    const auto [center, swing] = t.Device(0, [](sim::SimDevice& d) { return std::pair(d.processCenter, d.processAmplitude); });
    // Opening reads PV (3), then 232 twice, then PV again.
    const std::vector<int> opening = {3, 232, 232, 3};
    OnTrimPage(t, [&](CTransmitterTrim& page) {
        EXPECT_EQ(Text(&page, IDC_TRIM_SENSOR_FULL), "Sensor Full Trim");
        FromTrimPage<CSensorFullTrimDlg>(t, page, IDC_TRIM_SENSOR_FULL, opening, [&](CSensorFullTrimDlg& dlg) {
            // The two 232 requests carry the single bytes 32 and then 16.
            EXPECT_EQ(DataOf(t, 232, 0), Bytes{32});
            EXPECT_EQ(DataOf(t, 232, 1), Bytes{16});
            EXPECT_NEAR(Number(&dlg, IDC_SFT_LOWER_POINT), lowerPoint, 1e-3f);
            EXPECT_NEAR(Number(&dlg, IDC_SFT_UPPER_POINT), upperPoint, 1e-3f);
            // The lower point is selected when the dialog opens, so "Setup" trims that one.
            EXPECT_TRUE(dlg.LowerSelected());
            // The PV the dialog shows for the lower point. It must come back unchanged as the
            // first float of 242.
            const float applied = Number(&dlg, IDC_SFT_LOWER_CURRENT);
            EXPECT_NEAR(applied, center, swing + 0.5f);
            Retype(Control<QLineEdit>(&dlg, IDC_SFT_LOWER_MODIFY), QString::number(kTarget));
            t.Mark();
            Click(Control<QPushButton>(&dlg, IDC_SFT_SETUP));
            ASSERT_TRUE(t.WaitCommands({242}));
            const Bytes data = DataOf(t, 242);
            // 242 is 9 bytes: 32, the present reading at byte 1, and the target 49 at byte 5.
            ASSERT_EQ(data.size(), 9u);
            EXPECT_EQ(data[0], 32);
            EXPECT_NEAR(FloatAt(data, 1), applied, 1e-3f);
            EXPECT_FLOAT_EQ(FloatAt(data, 5), kTarget);
            // The dialog shows the new lower point without reopening.
            EXPECT_FLOAT_EQ(Number(&dlg, IDC_SFT_LOWER_POINT), kTarget);
            if (t.LiveDevice()) {
                EXPECT_FLOAT_EQ(Trims(t, 0, [](sim::TrimState& s) { return s.lowerPoint; }), kTarget);
            }
        });
        FromTrimPage<CSensorFullTrimDlg>(t, page, IDC_TRIM_SENSOR_FULL, opening, [&](CSensorFullTrimDlg& dlg) {
            EXPECT_FLOAT_EQ(Number(&dlg, IDC_SFT_LOWER_POINT), kTarget);
            EXPECT_NEAR(Number(&dlg, IDC_SFT_UPPER_POINT), upperPoint, 1e-3f);
        });
    });
}

// The linearization tables of the KT410 (variable: 22 points, 161 / 151; cold junction: 10
// points, 183 / 173), two points a frame. Read shows the transmitter's table; row 3 is switched on
// with a new value and written; read again, the table has it.
struct TableKind {
    // The trim-page button that opens this table. On the device at address 1, the
    // IDC_TRIM_SENSOR_FULL button reads "Variable Linearization".
    int button; // on the trim page
    // The commands that read and write this table.
    int read, write;
    // Control ids per table row. The count fixes how many rows are expected (22 or 10), and half
    // of it is how many read frames are sent.
    std::span<const LinRowIds> rows;
    // The dialog's window title, compared exactly.
    const char* caption;
};
const TableKind kVariableTable{IDC_TRIM_SENSOR_FULL, 161, 151, kVariableLinRows, "Transmitter Variable Linearzation"};
const TableKind kCJTable{IDC_TRIM_CJ_LINEARIZATION, 183, 173, kCJLinRows, "CJ  Temperature Linearization"};
// The first byte of every read, write and 165/155 request in these walks.
constexpr int kPV = 1; // transmitter variable code

struct Point {
    // The row's current value and its modified value.
    float current, modified;
    // Whether the row's "use" box is ticked.
    bool used;
};
// The table as the transmitter answers it.
std::vector<Point> DeviceTable(JourneyTest& t, int address, const TableKind& kind, int& unit) {
    // Asks two rows a frame, at `first` = 0, 2, 4 and so on. A 22-row table takes 11 frames.
    std::vector<Point> out;
    for (std::size_t first = 0; first < kind.rows.size(); first += 2) {
        const sim::Reply r = Ask(t, address, kind.read, {kPV, static_cast<std::uint8_t>(first)});
        EXPECT_EQ(r.responseCode, 0);
        // A reply shorter than 4 bytes ends the loop. The table is then short, and the callers'
        // size asserts catch it.
        if (r.data.size() < 4)
            break;
        // Byte 1 of each reply is the unit code. Each frame overwrites it, so the last frame's
        // unit is kept.
        unit = r.data[1];
        // Byte 3 counts the points. Each point takes 9 bytes from byte 4 on: a flag byte, then the
        // current and the modified value as floats. The bound stops at the count or at the end of
        // the data, whichever comes first. Example: a 22-byte reply with count 2 yields two
        // points.
        for (std::size_t k = 0; k < r.data[3] && 4 + 9 * k + 9 <= r.data.size(); ++k) {
            const std::uint8_t* p = &r.data[4 + 9 * k];
            // A row is in use when both bits of 0x60 in its flag byte are clear.
            out.push_back({hart::GetFloatBE(p + 1), hart::GetFloatBE(p + 5), (p[0] & 0x60) == 0});
        }
    }
    return out;
}

// "Read": the frames go out in order and the rows show the transmitter's table.
void ReadTable(JourneyTest& t, CLinearizationDlg& dlg, const TableKind& kind) {
    t.Mark();
    Click(Control<QPushButton>(&dlg, IDC_LIN_READ));
    // Two rows a frame: 22 rows give 11 reads, and 10 rows give 5.
    const int frames = static_cast<int>(kind.rows.size()) / 2;
    ASSERT_TRUE(t.WaitCommands(std::vector<int>(static_cast<std::size_t>(frames), kind.read)));
    // Read i asks for rows from 2i, in order: {1, 0}, {1, 2}, {1, 4} and so on.
    for (int i = 0; i < frames; ++i)
        EXPECT_EQ(DataOf(t, kind.read, i), (Bytes{kPV, static_cast<std::uint8_t>(2 * i)}));
    // "Write" is enabled only after the table has been read.
    EXPECT_TRUE(t.WaitUntil([&] { return Control<QPushButton>(&dlg, IDC_LIN_WRITE)->isEnabled(); }));
}

void ExpectTable(const CLinearizationDlg& dlg, const TableKind& kind, const std::vector<Point>& table, int unit) {
    ASSERT_EQ(table.size(), kind.rows.size());
    // The variable and unit fields must name PV and the unit code the device answered.
    EXPECT_EQ(Text(&dlg, IDC_LIN_VARIABLE), "PV");
    EXPECT_EQ(Text(&dlg, IDC_LIN_UNIT), hart::GetCodeName(hart::UnitTable(), unit));
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_NEAR(Number(&dlg, kind.rows[i].current), table[i].current, 1e-3f) << "row " << i;
        EXPECT_NEAR(Number(&dlg, kind.rows[i].modified), table[i].modified, 1e-3f) << "row " << i;
        EXPECT_EQ(Checked(&dlg, kind.rows[i].use), table[i].used) << "row " << i;
    }
}

void LinearizationWalk(JourneyTest& t, const TableKind& kind) {
    // Row 3 is switched on and given 31.25, a value a float holds exactly, so the exact
    // comparisons below hold.
    constexpr int kRow = 3;
    constexpr float kValue = 31.25f;
    int unit = 0;
    // The expected table comes straight from the device at address 1 through Ask, so getting it
    // adds no recorded traffic.
    std::vector<Point> table = DeviceTable(t, 1, kind, unit);
    ASSERT_EQ(table.size(), kind.rows.size());
    OnTrimPage(t, [&](CTransmitterTrim& page) {
        EXPECT_EQ(Text(&page, IDC_TRIM_SENSOR_FULL), "Variable Linearization");
        // The table stays empty until "Read".
        FromTrimPage<CLinearizationDlg>(t, page, kind.button, {}, [&](CLinearizationDlg& dlg) {
            EXPECT_EQ(dlg.windowTitle(), kind.caption);
            ReadTable(t, dlg, kind);
            ExpectTable(dlg, kind, table, unit);
            const LinRowIds& row = kind.rows[kRow];
            Tick(Control<QCheckBox>(&dlg, row.use));
            Retype(Control<QLineEdit>(&dlg, row.modified), QString::number(kValue));
            t.Mark();
            Click(Control<QPushButton>(&dlg, IDC_LIN_WRITE));
            ASSERT_TRUE(t.WaitCommands({kind.write}));
            const Bytes data = DataOf(t, kind.write);
            // One point written: 5 header bytes plus two 4-byte floats.
            ASSERT_EQ(data.size(), 13u) << "one point";
            // The header bytes must be the PV code, the unit that was read, 0, 1 and the row
            // number 3.
            EXPECT_EQ((Bytes{data[0], data[1], data[2], data[3], data[4]}),
                      (Bytes{kPV, static_cast<std::uint8_t>(unit), 0, 1, kRow}));
            // The written point keeps the row's current value and carries the new modified value.
            EXPECT_NEAR(FloatAt(data, 5), table[kRow].current, 1e-3f);
            EXPECT_FLOAT_EQ(FloatAt(data, 9), kValue);
            // The expected table takes the written point, so the second dialog's read must show
            // it.
            table[kRow].modified = kValue;
            table[kRow].used = true;
            if (t.LiveDevice()) {
                int liveUnit = 0;
                const auto live = DeviceTable(t, 1, kind, liveUnit);
                ASSERT_GT(live.size(), static_cast<std::size_t>(kRow));
                EXPECT_TRUE(live[kRow].used);
                EXPECT_FLOAT_EQ(live[kRow].modified, kValue);
            }
        });
        FromTrimPage<CLinearizationDlg>(t, page, kind.button, {}, [&](CLinearizationDlg& dlg) {
            ReadTable(t, dlg, kind);
            ExpectTable(dlg, kind, table, unit);
        });
    });
}

// Transfer FN Setup, from the variable table's button: reads what the PV uses (165), "User
// Defined" is chosen and set up (155), and read back when it opens again.
void TransferFnWalk(JourneyTest& t) {
    // The 165 reply must be 5 bytes. Byte 2 holds the variable's transfer code and byte 4 the cold
    // junction's; each maps to a radio by its offset from its group's first id.
    const sim::Reply before = Ask(t, 1, 165, {kPV});
    ASSERT_EQ(before.data.size(), 5u);
    const int variableRadio = IDC_TFN_VAR_LINEARIZATION + CTransferFnSetupDlg::RadioOfCode(before.data[2]);
    const int cjRadio = IDC_TFN_CJ_LINEARIZATION + CTransferFnSetupDlg::RadioOfCode(before.data[4]);
    // The second radio of the variable group.
    constexpr int kUserDefined = IDC_TFN_VAR_LINEARIZATION + 1;
    // If the device already used this choice, the walk would change nothing that could be checked.
    ASSERT_NE(variableRadio, kUserDefined) << "the walk changes the setup";
    // Opens Transfer FN Setup from a linearization dialog. Opening must send one 165 asking for
    // the PV, and the dialog closes with Exit after `inside`.
    const auto open = [&](CLinearizationDlg& table, const Inside<CTransferFnSetupDlg>& inside) {
        t.Mark();
        t.InWindow<CTransferFnSetupDlg>([&] { Click(Control<QPushButton>(&table, IDC_LIN_TRANSFER_FN)); },
                                        [&](CTransferFnSetupDlg& dlg) {
                                            [&] {
                                                ASSERT_TRUE(t.WaitCommands({165}));
                                                EXPECT_EQ(DataOf(t, 165), Bytes{kPV});
                                                EXPECT_EQ(Text(&dlg, IDC_TFN_VARIABLE), "PV");
                                                inside(dlg);
                                            }();
                                            Click(Control<QPushButton>(&dlg, IDCANCEL_BUTTON));
                                        });
    };
    OnTrimPage(t, [&](CTransmitterTrim& page) {
        FromTrimPage<CLinearizationDlg>(t, page, IDC_TRIM_SENSOR_FULL, {}, [&](CLinearizationDlg& table) {
            open(table, [&](CTransferFnSetupDlg& dlg) {
                EXPECT_TRUE(Checked(&dlg, variableRadio));
                EXPECT_TRUE(Checked(&dlg, cjRadio));
                Tick(Control<QRadioButton>(&dlg, kUserDefined));
                t.Mark();
                Click(Control<QPushButton>(&dlg, IDC_TFN_SETUP));
                ASSERT_TRUE(t.WaitCommands({155}));
                // 155 carries the PV code, 0, 241 for the new choice, 3, and the cold-junction
                // code from before, so that choice stays as it was.
                EXPECT_EQ(DataOf(t, 155), (Bytes{kPV, 0, 241, 3, before.data[4]}));
                EXPECT_TRUE(Checked(&dlg, kUserDefined));
                if (t.LiveDevice()) {
                    // The device now answers 241 in byte 2.
                    EXPECT_EQ(Ask(t, 1, 165, {kPV}).data.at(2), 241);
                }
            });
            open(table, [&](CTransferFnSetupDlg& dlg) {
                EXPECT_TRUE(Checked(&dlg, kUserDefined));
                EXPECT_TRUE(Checked(&dlg, cjRadio));
            });
        });
    });
}

// Reference Setup (administrator menu): make code, prescale and assembly maker as the converter
// keeps them; make code 2B with "4 Prescale" is applied and read back.
void OnReferenceSetup(JourneyTest& t, const Inside<CReferenceSetupDlg>& inside) {
    // The item is looked up by command id and triggered directly, rather than through the open
    // menu.
    QAction* item = t.frame()->Menus().MenuAction(ID_REFERENCE_SETUP);
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(t.WaitSettled());
    t.Mark();
    t.InWindow<CReferenceSetupDlg>([&] { item->trigger(); }, [&](CReferenceSetupDlg& dlg) {
        [&] {
            // Opening sends 208 and then 200.
            ASSERT_TRUE(t.WaitCommands({208, 200}));
            inside(dlg);
        }();
        Click(Control<QPushButton>(&dlg, IDCANCEL_BUTTON));
    });
}

// Maps a prescale to its radio: 1 gives offset 0, 2 gives 1, 4 gives 2 and 8 gives 3.
int PrescaleRadio(int prescale) { return IDC_REF_PRESCALE_1 + (prescale == 8 ? 3 : prescale / 2); }

void ReferenceSetupWalk(JourneyTest& t) {
    // What the converter holds before the walk, which the dialog must show.
    const auto [make, prescale, maker] = Trims(t, 0, [](sim::TrimState& s) {
        return std::tuple(s.makeCode, s.prescale, s.assemblyMaker);
    });
    OnReferenceSetup(t, [&](CReferenceSetupDlg& dlg) {
        // Two uppercase hex digits, for example 43 shows as "2B".
        EXPECT_EQ(Text(&dlg, IDC_REF_MAKE_CODE), QString::asprintf("%02X", make));
        EXPECT_EQ(Text(&dlg, IDC_REF_PRESCALE_READ), QString::asprintf("%02X", prescale));
        EXPECT_TRUE(Checked(&dlg, PrescaleRadio(prescale)));
        EXPECT_EQ(dlg.SelectedMaker(), maker);
        // The lowercase "2b" typed here is read back as "2B" when the dialog opens again.
        Retype(Control<QLineEdit>(&dlg, IDC_REF_MAKE_CODE), QStringLiteral("2b"));
        Tick(Control<QRadioButton>(&dlg, PrescaleRadio(4)));
        t.Mark();
        Click(Control<QPushButton>(&dlg, IDOK_BUTTON));
        // "OK" sends 198 with the make code and prescale, and then 199 with the assembly maker
        // unchanged.
        ASSERT_TRUE(t.WaitCommands({198, 199}));
        EXPECT_EQ(DataOf(t, 198), (Bytes{0x2B, 4}));
        EXPECT_EQ(DataOf(t, 199), Bytes{maker});
        if (t.LiveDevice()) {
            EXPECT_EQ(Trims(t, 0, [](sim::TrimState& s) { return std::pair(s.makeCode, s.prescale); }),
                      std::pair(std::uint8_t{0x2B}, std::uint8_t{4}));
        }
    });
    OnReferenceSetup(t, [&](CReferenceSetupDlg& dlg) {
        EXPECT_EQ(Text(&dlg, IDC_REF_MAKE_CODE), "2B");
        EXPECT_EQ(Text(&dlg, IDC_REF_PRESCALE_READ), "04");
        EXPECT_TRUE(Checked(&dlg, PrescaleRadio(4)));
    });
}

// Ref. Zero Point, from Reference Setup's button: shows the two points the transmitter keeps;
// High 1.5 is applied and read back when it opens again.
void RefZeroPointWalk(JourneyTest& t) {
    // The two points the transmitter holds before the walk.
    const auto [high, low] = Trims(t, 0, [](sim::TrimState& s) { return std::pair(s.refZeroHigh, s.refZeroLow); });
    constexpr float kHigh = 1.5f;
    OnReferenceSetup(t, [&](CReferenceSetupDlg& ref) {
        const auto open = [&](const Inside<CRefZeroPointDlg>& inside) {
            t.Mark();
            t.InWindow<CRefZeroPointDlg>([&] { Click(Control<QPushButton>(&ref, IDC_REF_ZERO_POINT)); },
                                         [&](CRefZeroPointDlg& dlg) {
                                             [&] {
                                                 // Opening sends one 231 request.
                                                 ASSERT_TRUE(t.WaitCommands({231}));
                                                 inside(dlg);
                                             }();
                                             Click(Control<QPushButton>(&dlg, IDCANCEL_BUTTON));
                                         });
        };
        open([&](CRefZeroPointDlg& dlg) {
            EXPECT_FLOAT_EQ(Number(&dlg, IDC_RZP_HIGH), high);
            EXPECT_FLOAT_EQ(Number(&dlg, IDC_RZP_LOW), low);
            Retype(Control<QLineEdit>(&dlg, IDC_RZP_HIGH), QString::number(kHigh));
            t.Mark();
            Click(Control<QPushButton>(&dlg, IDOK_BUTTON));
            // 241 carries the new high point as a float at byte 0, and the unchanged low point at
            // byte 4.
            ASSERT_TRUE(t.WaitCommands({241}));
            const Bytes data = DataOf(t, 241);
            EXPECT_FLOAT_EQ(FloatAt(data, 0), kHigh);
            EXPECT_FLOAT_EQ(FloatAt(data, 4), low);
            if (t.LiveDevice()) {
                EXPECT_FLOAT_EQ(Trims(t, 0, [](sim::TrimState& s) { return s.refZeroHigh; }), kHigh);
            }
        });
        open([&](CRefZeroPointDlg& dlg) {
            EXPECT_FLOAT_EQ(Number(&dlg, IDC_RZP_HIGH), kHigh);
            EXPECT_FLOAT_EQ(Number(&dlg, IDC_RZP_LOW), low);
        });
    });
}

} // namespace

// Each entry gives a window's name, a number that matches the address its walk works on (1 for the
// walks on the device at address 1), the program variant, and the walk.
std::vector<JourneyWindow> TrimWindows() {
    // Most windows run in the user program; the last two entries need the administrator's menu.
    const auto user = ProgramVariant::User;
    return {
        {"trim page", 0, user, TrimPageWalk},
        {"loop test", 0, user, LoopTestWalk},
        {"loop time", 0, user, LoopTimeWalk},
        {"DAC trim for current", 0, user, [](JourneyTest& t) { DacTrimWalk(t, false); }},
        {"DAC trim for voltage", 0, user, [](JourneyTest& t) { DacTrimWalk(t, true); }},
        {"zero adjustment", 0, user, [](JourneyTest& t) { ZeroAdjustmentWalk(t, 0, 40.0f); }},
        {"zero adjustment with factory offset", 1, user, [](JourneyTest& t) { ZeroAdjustmentWalk(t, 1, 80.0f); }},
        {"sensor full trim", 0, user, SensorTrimWalk},
        {"variable linearization", 1, user, [](JourneyTest& t) { LinearizationWalk(t, kVariableTable); }},
        {"CJ linearization", 1, user, [](JourneyTest& t) { LinearizationWalk(t, kCJTable); }},
        {"transfer FN setup", 1, user, TransferFnWalk},
        // Only the administrator's menu has Reference Setup.
        {"reference setup", 0, ProgramVariant::Admin, ReferenceSetupWalk},
        {"ref zero point", 0, ProgramVariant::Admin, RefZeroPointWalk},
    };
}

} // namespace testing_support
