// Writes the user can trust, walked the user's way after a search: the Setup page shows what the
// device holds after every write or refusal and says so in words; a range goes out in the unit it
// was entered in; the trim page keeps its live values during a loop test; the maker's own trims are
// not offered to a device of another maker; and the loop safety prompts, with prompts on and off.
#include "JourneyFixture.h"

#include "hart/CodeTables.h"
#include "hart/Codecs.h"
#include "pages/transmitter/TransmitterIds.h"
#include "pages/transmitter/SensorOutputInformation.h"
#include "pages/transmitter/TransmitterInformation.h"
#include "pages/transmitter/TransmitterSetup.h"
#include "pages/transmitter/TransmitterSheets.h"
#include "pages/trim/TransmitterTrim.h"
#include "pages/trim/TrimIds.h"
#include "pages/misc/TotalizeDlg.h"
#include "pages/trim/DACTrimWizard.h"
#include "resources/CommandIds.h"
#include "resources/ControlIds.h"
#include "shell/ComSetupDialog.h"
#include "shell/FrameMenus.h"
#include "shell/LoopPrompts.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTabBar>
#include <cmath>
#include <limits>

using namespace res;

namespace testing_support {
namespace {

const QKeySequence kCtrlE(Qt::CTRL | Qt::Key_E);
using Bytes = std::vector<std::uint8_t>;

float Number(const QWidget* root, int id) { return Text(root, id).toFloat(); }
float FloatAt(const Bytes& data, std::size_t at) {
    return at + 4 <= data.size() ? hart::GetFloatBE(&data[at]) : std::numeric_limits<float>::quiet_NaN();
}
QString UnitLabel(int code) { return "(" + hart::GetCodeName(hart::UnitTable(), code) + ")"; }

// The requests of a command since the mark.
std::vector<LineRequest> Requests(const JourneyTest& t, int command) {
    std::vector<LineRequest> out;
    for (const auto& r : t.Since())
        if (r.command == command)
            out.push_back(r);
    return out;
}

// Until the command has gone out since the mark and the link has settled again.
bool WaitSent(JourneyTest& t, int command) {
    const bool sent = t.WaitUntil([&] { return !Requests(t, command).empty(); });
    EXPECT_TRUE(sent) << "no request " << command << ": " << ::testing::PrintToString(t.CommandsSince());
    return sent && t.WaitSettled();
}

// Until the page has read the output again after its write (15 follows the write).
bool WaitReadBack(JourneyTest& t, int write) {
    return t.WaitUntil([&] {
        const auto c = t.CommandsSince();
        const auto w = std::find(c.begin(), c.end(), write);
        return w != c.end() && std::find(w, c.end(), 15) != c.end();
    }) && t.WaitSettled();
}

void ChooseUnit(CTransmitterSetup* page, const QString& unit) {
    auto* list = Control<QComboBox>(page, IDC_SETUP_UNIT);
    Choose(list, unit);
    QTest::keyClick(list, Qt::Key_Return);
}

// Transmitter Setup of the current device; inside() runs once the page has read the device.
void OnSetupSheet(JourneyTest& t, const std::function<void(CTransmitterSetupPropSheet&, CTransmitterSetup*)>& inside) {
    t.InWindow<CTransmitterSetupPropSheet>([&] { t.Press(kCtrlE); }, [&](CTransmitterSetupPropSheet& sheet) {
        [&] {
            ASSERT_TRUE(t.WaitUntil([&] { return sheet.SetupPage()->IsLoaded(); }));
            ASSERT_TRUE(t.WaitSettled());
            inside(sheet, sheet.SetupPage());
        }();
        t.WaitSettled();
        Click(sheet.CancelButton());
    });
}

class SetupJourney : public JourneyTest, public ::testing::WithParamInterface<LoopKind> {
protected:
    void SetUp() override {
        JourneyTest::SetUp();
        StartProgram(GetParam());
        SearchWithCtrlS();
        ClickTreeRow(0);
    }
};

} // namespace

// A damping the device refuses: the field goes back to what the device keeps, and the page says
// why in words.
TEST_P(SetupJourney, ARefusedDampingShowsTheDevicesValueAndTheReason) {
    const float kept = Device(0, [](sim::SimDevice& d) { return d.damping; });
    OnSetupSheet(*this, [&](CTransmitterSetupPropSheet& sheet, CTransmitterSetup* page) {
        Mark();
        Retype(Control<QLineEdit>(page, IDC_SETUP_DAMPING), QStringLiteral("40"));
        Click(sheet.ApplyButton());
        ASSERT_TRUE(WaitReadBack(*this, 34));
        EXPECT_FLOAT_EQ(Number(page, IDC_SETUP_DAMPING), kept);
        const QString result = Text(page, IDC_SETUP_RESULT);
        EXPECT_TRUE(result.contains("Damping") && result.contains("Passed Parameter too Large")) << result.toStdString();
    });
    EXPECT_EQ(Boxes().Texts(), (std::vector<QString>{"[Cmd#34] Because occur an error, fail a command!"}));
}

// A URV beyond the sensor: the refusal names the sensor's limits as the device gives them
// (command 14), and the page keeps the device's range.
TEST_P(SetupJourney, ARangeBeyondTheSensorIsRefusedWithTheSensorLimits) {
    const auto [upper, low, high, span] = Device(0, [](sim::SimDevice& d) {
        return std::tuple(d.upperRange, d.sensorLowerLimit, d.sensorUpperLimit, d.sensorMinSpan);
    });
    const auto number = [](float v) { return QString::number(static_cast<double>(v)); };
    OnSetupSheet(*this, [&](CTransmitterSetupPropSheet& sheet, CTransmitterSetup* page) {
        Mark();
        Retype(Control<QLineEdit>(page, IDC_SETUP_UPPER), number(high * 2));
        Click(sheet.ApplyButton());
        ASSERT_TRUE(WaitReadBack(*this, 35));
        ASSERT_TRUE(WaitUntil([&] { return !Text(page, IDC_SETUP_RESULT).isEmpty(); }));
        const QString result = Text(page, IDC_SETUP_RESULT);
        EXPECT_TRUE(result.startsWith("Range refused: Upper Range Value Too High (sensor limits " + number(low) + " to " +
                                      number(high) + " kPa, minimum span " + number(span) + " kPa). The device keeps URV " +
                                      number(upper)))
            << result.toStdString();
        EXPECT_FLOAT_EQ(Number(page, IDC_SETUP_UPPER), upper);
    });
}

// Transmitter Information on a write-protected device: the message and the tag are refused; the
// page says why in words and shows what the device keeps.
TEST_F(JourneyTest, RefusedInformationWritesSayWhyAndShowWhatTheDeviceKeeps) {
    StartProgram(LoopKind::Simulated);
    SearchWithCtrlS();
    const auto [message, tag] = Device(0, [](sim::SimDevice& d) {
        d.writeProtect = 241;
        return std::pair(d.message.trimmed(), d.tag.trimmed());
    });
    ClickTreeRow(0);
    InWindow<CTransmitterInfoPropSheet>([&] { Press(QKeySequence(Qt::CTRL | Qt::Key_I)); },
                                        [&](CTransmitterInfoPropSheet& sheet) {
        CTransmitterInformation* info = sheet.InformationPage();
        [&] {
            ASSERT_TRUE(WaitUntil([&] { return info->IsLoaded(); }));
            ASSERT_TRUE(WaitSettled());
            Mark();
            Retype(Control<QLineEdit>(info, IDC_INFO_MESSAGE), QStringLiteral("NEW TEXT"));
            Retype(Control<QLineEdit>(info, IDC_INFO_TAG), QStringLiteral("NEWTAG"));
            Click(sheet.ApplyButton());
            ASSERT_TRUE(WaitUntil([&] { return info->ResultText().count('\n') == 1; }));
            WaitSettled();
            const QStringList lines = info->ResultText().split('\n');
            EXPECT_TRUE(lines.contains("Message refused: In Write Protect Mode. The device keeps Message \"" + message + "\""))
                << info->ResultText().toStdString();
            EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QString& l) {
                return l.startsWith("Tag, Descriptor, Date refused: In Write Protect Mode. The device keeps Tag \"" + tag + "\"");
            })) << info->ResultText().toStdString();
            EXPECT_EQ(Text(info, IDC_INFO_MESSAGE).trimmed(), message);
            EXPECT_EQ(Text(info, IDC_INFO_TAG).trimmed(), tag);
        }();
        Click(sheet.CancelButton());
    });
    EXPECT_EQ(Device(0, [](sim::SimDevice& d) { return d.message.trimmed(); }), message);
}

// A total reset the transmitter refuses: the window says so in words, not only in the box.
TEST_F(JourneyTest, ARefusedTotalResetSaysWhy) {
    StartProgram(LoopKind::Simulated);
    frame()->Profile().WriteInt(profile::kLoopPrompts, 0);
    SearchWithCtrlS();
    ClickTreeRow(5);
    Mark();
    InWindow<CTotalizeDlg>([&] { frame()->Menus().MenuAction(ID_TOTALIZE)->trigger(); }, [&](CTotalizeDlg& dlg) {
        ASSERT_TRUE(WaitCommands({189, 188, 237}));
        Device(5, [](sim::SimDevice& d) {
            d.faults.refuseCode = 16;
            return d.faults.refuse = 1;
        });
        Mark();
        Click(Control<QPushButton>(&dlg, CTotalizeDlg::IDC_TOTAL_RESET));
        ASSERT_TRUE(WaitCommands({177}));
        EXPECT_EQ(Text(&dlg, CTotalizeDlg::IDC_RESULT), "Total Reset refused: Access Restricted. The total was not reset");
        Click(Control<QPushButton>(&dlg, CTotalizeDlg::IDC_EXIT));
    });
}

// A write the device takes: the page says what it wrote and read back.
TEST_P(SetupJourney, AWrittenDampingIsReportedAsReadBack) {
    OnSetupSheet(*this, [&](CTransmitterSetupPropSheet& sheet, CTransmitterSetup* page) {
        Mark();
        Retype(Control<QLineEdit>(page, IDC_SETUP_DAMPING), QStringLiteral("3.5"));
        Click(sheet.ApplyButton());
        ASSERT_TRUE(WaitReadBack(*this, 34));
        EXPECT_EQ(Text(page, IDC_SETUP_RESULT), "Written and read back: Damping 3.5 s");
    });
    EXPECT_TRUE(Boxes().Texts().empty());
}

// The device is set to bar, the range reset to the sensor limits (in bar), then kPa chosen: the
// range goes out in bar, the unit after it, and the page shows the range in kPa.
TEST_P(SetupJourney, ARangeIsWrittenInTheUnitItWasEnteredIn) {
    const int bar = 7;
    const int kPa = 12;
    OnSetupSheet(*this, [&](CTransmitterSetupPropSheet& sheet, CTransmitterSetup* page) {
        ChooseUnit(page, QStringLiteral("bar"));
        Mark();
        Click(sheet.ApplyButton());
        ASSERT_TRUE(WaitReadBack(*this, 44));
        EXPECT_EQ(Text(page, IDC_SETUP_UPPER_UNIT), UnitLabel(bar));
        Mark();
        Click(Control<QPushButton>(page, IDC_SETUP_RANGE_RESET));
        ASSERT_TRUE(WaitSent(*this, 14));
        const float upperBar = Number(page, IDC_SETUP_UPPER);
        EXPECT_EQ(Text(page, IDC_SETUP_UPPER_UNIT), UnitLabel(bar));
        ChooseUnit(page, QStringLiteral("kPa"));
        Mark();
        Click(sheet.ApplyButton());
        ASSERT_TRUE(WaitReadBack(*this, 44));
        const auto range = Requests(*this, 35);
        ASSERT_EQ(range.size(), 1u);
        EXPECT_EQ(range[0].data.at(0), bar);
        EXPECT_FLOAT_EQ(FloatAt(range[0].data, 1), upperBar);
        EXPECT_EQ(Text(page, IDC_SETUP_UPPER_UNIT), UnitLabel(kPa));
        EXPECT_EQ(Text(page, IDC_SETUP_LOWER_UNIT), UnitLabel(kPa));
        EXPECT_NEAR(Number(page, IDC_SETUP_UPPER), upperBar * 100.0f, 0.01f);
        if (LiveDevice()) {
            const auto [unit, urv] = Device(0, [](sim::SimDevice& d) { return std::pair(d.rangeUnit, d.upperRange); });
            EXPECT_EQ(unit, kPa);
            EXPECT_NEAR(urv, upperBar * 100.0f, 0.01f);
        }
    });
}

// SPAN on the trim tab moves the upper range value; back on the Setup tab the page shows the
// device's new value, not the one it read when it opened.
TEST_P(SetupJourney, TheSetupTabReadsTheRangeAgainAfterSpan) {
    const float before = Device(0, [](sim::SimDevice& d) { return d.upperRange; });
    OnSetupSheet(*this, [&](CTransmitterSetupPropSheet& sheet, CTransmitterSetup* page) {
        EXPECT_FLOAT_EQ(Number(page, IDC_SETUP_UPPER), before);
        ClickSheetTab(sheet, 1);
        auto* trim = dynamic_cast<CTransmitterTrim*>(sheet.ActivePage());
        ASSERT_NE(trim, nullptr);
        ASSERT_TRUE(WaitSettled());
        Mark();
        Click(Control<QPushButton>(trim, IDC_TRIM_SPAN));
        ASSERT_TRUE(WaitSent(*this, 36));
        ASSERT_TRUE(WaitUntil([&] { return std::abs(Number(trim, IDC_TRIM_PERCENT) - 100.0f) < 2.0f; }));
        const float pv = Number(trim, IDC_TRIM_PV);
        Mark();
        ClickSheetTab(sheet, 0);
        ASSERT_TRUE(WaitSent(*this, 15));
        EXPECT_NEAR(Number(page, IDC_SETUP_UPPER), pv, 1.0f);
        EXPECT_GT(std::abs(Number(page, IDC_SETUP_UPPER) - before), 1.0f);
        if (LiveDevice()) {
            EXPECT_NEAR(Device(0, [](sim::SimDevice& d) { return d.upperRange; }), Number(page, IDC_SETUP_UPPER), 0.01f);
        }
    });
}

INSTANTIATE_TEST_SUITE_P(Safety, SetupJourney, ::testing::Values(LoopKind::Simulated, LoopKind::Hartsim),
                         [](const auto& p) { return ModeName(p.param); });

} // namespace testing_support

namespace testing_support {
namespace {

// A tick on a check box's mark.
void Tick(QAbstractButton* button) {
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled()) << button->text().toStdString();
    const int h = button->height();
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(std::min(h / 2, 8), h / 2));
}

class TrimJourney : public JourneyTest, public ::testing::WithParamInterface<LoopKind> {
protected:
    void SetUp() override {
        JourneyTest::SetUp();
        StartProgram(GetParam());
        SearchWithCtrlS();
    }
    // The "Transmitter Trim" tab of Transmitter Setup for the device of the row.
    void OnTrimTab(int address, const std::function<void(CTransmitterTrim&)>& inside) {
        ClickTreeRow(address);
        OnSetupSheet(*this, [&](CTransmitterSetupPropSheet& sheet, CTransmitterSetup*) {
            ClickSheetTab(sheet, 1);
            auto* trim = dynamic_cast<CTransmitterTrim*>(sheet.ActivePage());
            ASSERT_NE(trim, nullptr);
            ASSERT_TRUE(WaitSettled());
            inside(*trim);
        });
    }
};

} // namespace

// With "Loop Test" ticked the page goes on reading PV, AO and percent; what the user types into
// the current field stays.
TEST_P(TrimJourney, TheLiveValuesKeepComingDuringALoopTest) {
    OnTrimTab(0, [&](CTransmitterTrim& page) {
        Tick(Control<QCheckBox>(&page, IDC_TRIM_LOOP_TEST));
        Retype(Control<QLineEdit>(&page, IDC_TRIM_FIXED_CURRENT), QStringLiteral("12.5"));
        Mark();
        // Two rounds of reads after the tick (the first may have been on its way already).
        ASSERT_TRUE(WaitUntil([&] { return Requests(*this, 3).size() >= 2 && Requests(*this, 2).size() >= 2; }))
            << ::testing::PrintToString(CommandsSince());
        EXPECT_EQ(Text(&page, IDC_TRIM_FIXED_CURRENT), "12.5") << "the reads leave the typed current alone";
        if (LiveDevice()) {
            // The process moves: the page follows it.
            const float moved = Device(0, [](sim::SimDevice& d) {
                d.processCenter += 30.0f;
                d.processAmplitude = 0.0f;
                d.processNoise = 0.0f;
                return d.PrimaryValue();
            });
            EXPECT_TRUE(WaitUntil([&] { return std::abs(Number(&page, IDC_TRIM_PV) - moved) < 0.5f; }))
                << Text(&page, IDC_TRIM_PV).toStdString() << " for " << moved;
        }
        Tick(Control<QCheckBox>(&page, IDC_TRIM_LOOP_TEST));
    });
}

// The device of another maker: the trims built on the maker's commands are not offered; the
// universal and common-practice ones are.
TEST_P(TrimJourney, TheMakersOwnTrimsAreNotOfferedToAnotherMakersDevice) {
    struct Row {
        int address;
        bool makerTrims;
    };
    for (const Row row : {Row{6, false}, Row{0, true}}) {
        SCOPED_TRACE(row.address);
        OnTrimTab(row.address, [&](CTransmitterTrim& page) {
            for (int id : {IDC_TRIM_ZERO_ADJUST, IDC_TRIM_SENSOR_FULL}) {
                auto* b = Control<QPushButton>(&page, id);
                EXPECT_EQ(b->isEnabled(), row.makerTrims) << b->text().toStdString();
                EXPECT_EQ(b->toolTip().contains("another manufacturer"), !row.makerTrims);
            }
            for (int id : {IDC_TRIM_SPAN, IDC_TRIM_ZERO, IDC_TRIM_SENSOR_ZERO})
                EXPECT_TRUE(Control<QPushButton>(&page, id)->isEnabled()) << id;
        });
    }
    EXPECT_TRUE(Boxes().Texts().empty());
}

INSTANTIATE_TEST_SUITE_P(Safety, TrimJourney, ::testing::Values(LoopKind::Simulated, LoopKind::Hartsim),
                         [](const auto& p) { return ModeName(p.param); });

} // namespace testing_support

namespace testing_support {
namespace {

// A step that moves the loop, done the user's way; `command` is the request it sends (-1: none of
// its own, a window that only opens and closes).
struct PromptCase {
    const char* name;
    int address;
    int command;
    std::function<void(JourneyTest&)> act;
};
inline void PrintTo(const PromptCase& c, std::ostream* os) { *os << c.name; }

void OnTrim(JourneyTest& t, int address, const std::function<void(CTransmitterTrim&)>& inside) {
    t.ClickTreeRow(address);
    OnSetupSheet(t, [&](CTransmitterSetupPropSheet& sheet, CTransmitterSetup*) {
        ClickSheetTab(sheet, 1);
        auto* trim = dynamic_cast<CTransmitterTrim*>(sheet.ActivePage());
        ASSERT_NE(trim, nullptr);
        ASSERT_TRUE(t.WaitSettled());
        t.Mark();
        inside(*trim);
        t.WaitSettled();
    });
}

PromptCase TrimButton(const char* name, int id, int command) {
    return {name, 0, command, [id, command](JourneyTest& t) {
                OnTrim(t, 0, [&](CTransmitterTrim& page) {
                    Click(Control<QPushButton>(&page, id));
                    WaitSent(t, command);
                });
            }};
}

std::vector<PromptCase> PromptCases() {
    return {
        TrimButton("span", IDC_TRIM_SPAN, 36),
        TrimButton("zero", IDC_TRIM_ZERO, 37),
        TrimButton("sensor zero trim", IDC_TRIM_SENSOR_ZERO, 43),
        {"loop test", 0, 40,
         [](JourneyTest& t) {
             OnTrim(t, 0, [&](CTransmitterTrim& page) {
                 Tick(Control<QCheckBox>(&page, IDC_TRIM_LOOP_TEST));
                 Retype(Control<QLineEdit>(&page, IDC_TRIM_FIXED_CURRENT), QStringLiteral("12"));
                 Click(Control<QPushButton>(&page, IDC_TRIM_FIXED_MODE));
                 WaitSent(t, 40);
                 Tick(Control<QCheckBox>(&page, IDC_TRIM_LOOP_TEST)); // the test is over
             });
         }},
        {"DAC trim", 0, -1,
         [](JourneyTest& t) {
             OnTrim(t, 0, [&](CTransmitterTrim& page) {
                 t.InWindow<CDACTrimPropSheet>([&] { Click(Control<QPushButton>(&page, IDC_TRIM_DAC_CURRENT)); },
                                               [&](CDACTrimPropSheet& w) { Click(w.CancelButton()); });
             });
         }},
        {"range write", 0, 35,
         [](JourneyTest& t) {
             t.ClickTreeRow(0);
             OnSetupSheet(t, [&](CTransmitterSetupPropSheet& sheet, CTransmitterSetup* page) {
                 t.Mark();
                 Retype(Control<QLineEdit>(page, IDC_SETUP_UPPER), QStringLiteral("90"));
                 Click(sheet.ApplyButton());
                 WaitReadBack(t, 35);
             });
         }},
        {"totalizer reset", 5, 177,
         [](JourneyTest& t) {
             t.ClickTreeRow(5);
             t.InWindow<CTotalizeDlg>([&] { t.frame()->Menus().MenuAction(ID_TOTALIZE)->trigger(); },
                                      [&](CTotalizeDlg& dlg) {
                 t.WaitSettled();
                 t.Mark();
                 Click(Control<QPushButton>(&dlg, CTotalizeDlg::IDC_TOTAL_RESET));
                 WaitSent(t, 177);
                 Click(Control<QPushButton>(&dlg, CTotalizeDlg::IDC_EXIT));
             });
         }},
    };
}

class PromptJourney : public JourneyTest,
                      public ::testing::WithParamInterface<std::tuple<LoopKind, bool, PromptCase>> {};

} // namespace

// Before the step: "Set the control loop to manual" with the device named; after it: "The loop may
// be returned to automatic control". With prompts off the step runs as before, without them.
TEST_P(PromptJourney, TheLoopIsSetToManualBeforeAndMayReturnAfter) {
    const auto& [mode, on, c] = GetParam();
    StartProgram(mode);
    frame()->Profile().WriteInt(profile::kLoopPrompts, on ? 1 : 0);
    SearchWithCtrlS();
    const QString tag = Device(c.address, [](sim::SimDevice& d) { return d.tag; });
    Mark();
    c.act(*this);
    if (c.command >= 0) {
        EXPECT_FALSE(Requests(*this, c.command).empty()) << "the step was done";
    }
    const auto prompts = Boxes().PromptTexts();
    if (!on) {
        EXPECT_TRUE(prompts.empty()) << prompts.front().toStdString();
        return;
    }
    const QString device = QStringLiteral("at polling address %1").arg(c.address);
    ASSERT_EQ(prompts.size(), 2u) << ::testing::PrintToString(prompts);
    EXPECT_TRUE(prompts[0].startsWith(loop_prompts::ManualText())) << prompts[0].toStdString();
    EXPECT_TRUE(prompts[1].startsWith(loop_prompts::AutomaticText())) << prompts[1].toStdString();
    for (const QString& p : prompts)
        EXPECT_TRUE(p.contains(tag) && p.contains(device)) << p.toStdString();
    EXPECT_EQ(Boxes().Prompts()[0].buttons, vmc::MB_OKCANCEL);
}

INSTANTIATE_TEST_SUITE_P(Safety, PromptJourney,
                         ::testing::Combine(::testing::Values(LoopKind::Simulated, LoopKind::Hartsim),
                                            ::testing::Bool(), ::testing::ValuesIn(PromptCases())),
                         [](const auto& p) {
                             std::string n = ModeName(std::get<0>(p.param)) + (std::get<1>(p.param) ? "_on_" : "_off_") +
                                             std::get<2>(p.param).name;
                             for (char& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return n;
                         });

// "Cancel" on the first prompt: nothing is sent, and no second prompt follows.
TEST_P(TrimJourney, CancelOnTheManualPromptSendsNothing) {
    frame()->Profile().WriteInt(profile::kLoopPrompts, 1);
    Boxes().QueuePromptAnswer(vmc::IDCANCEL);
    OnTrimTab(0, [&](CTransmitterTrim& page) {
        Mark();
        Click(Control<QPushButton>(&page, IDC_TRIM_SPAN));
        ASSERT_TRUE(WaitUntil([&] { return CommandsSince().size() >= 4; })); // the reads go on
        EXPECT_TRUE(Requests(*this, 36).empty());
    });
    ASSERT_EQ(Boxes().Prompts().size(), 1u);
    EXPECT_TRUE(Boxes().PromptTexts()[0].startsWith(loop_prompts::ManualText()));
}

// Com. Setup has the setting: unticked there, it is stored and the trims run without prompts.
TEST_P(TrimJourney, ComSetupTurnsThePromptsOff) {
    EXPECT_EQ(frame()->Profile().GetInt(profile::kLoopPrompts), 1) << "on for a new user";
    InWindow<CComSetupDlg>([&] { frame()->Menus().MenuAction(ID_COM_SETUP)->trigger(); }, [&](CComSetupDlg& dlg) {
        auto* box = Control<QCheckBox>(&dlg, IDC_LOOP_PROMPTS);
        EXPECT_TRUE(box->isChecked());
        ClickCaption(box);
        Click(Control<QPushButton>(&dlg, IDOK_BUTTON));
    });
    EXPECT_EQ(frame()->Profile().GetInt(profile::kLoopPrompts), 0);
    SearchWithCtrlS(); // Setup forgets the devices, as it always has
    OnTrimTab(0, [&](CTransmitterTrim& page) {
        Mark();
        Click(Control<QPushButton>(&page, IDC_TRIM_ZERO));
        WaitSent(*this, 37);
    });
    EXPECT_TRUE(Boxes().Prompts().empty());
}

} // namespace testing_support
