/*
 * Edits a transmitter variable's self-compensation settings and writes them, along with a separate
 * calibration read and write. Each row of the static Rows() table gives one line of controls: four
 * mode radios, a value, either a fixed unit or a unit combo, and a Use box. Write collects the
 * ticked rows into m_entries and sends them in frames, as many as fit in a frame. Each answer
 * advances m_nNext until every entry is sent or kMaxFrames is reached. A single m_bBusy flag
 * covers both the frame writes and the calibration commands. Finish is the one way back to idle
 * after success, refusal or link failure.
 */
#include "pages/service/SelfCompensation.h"

#include "hart/CodeTables.h"
#include "hart/LinkRelay.h"
#include "hart/widgets/CodeCombos.h"
#include "link/HartComm.h"
#include "monitor/trend/DataDV.h"
#include "pages/service/ServiceDialogs.h"
#include "platform/MessageBox.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

using namespace hart::maker;

namespace {

template <class W> W* Named(W* w, int id) {
    w->setObjectName(QString::number(id));
    return w;
}

// Maps a combo row to its code, or -1 for any row outside the table, including an empty combo's
// -1.
int CodeAt(hart::CodeTable table, int row) {
    return row >= 0 && row < static_cast<int>(table.size()) ? table[static_cast<std::size_t>(row)].code : -1;
}

// A code missing from the table leaves the combo's selection as it was.
void SelectCode(QComboBox* combo, hart::CodeTable table, int code) {
    const int row = hart::FindCodeIndex(table, code);
    if (row >= 0)
        combo->setCurrentIndex(row);
}

// A finite number a float holds; an empty field is not 0.
std::optional<float> FloatOf(const QLineEdit* edit) {
    bool ok = false;
    const double v = edit->text().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v) || std::fabs(v) > std::numeric_limits<float>::max())
        return std::nullopt;
    return static_cast<float>(v);
}

// Always returns false, so a check can end with "return Refuse(...)".
bool Refuse(QWidget* field, const QString& text) {
    vmc::PlainBox(text);
    field->setFocus();
    return false;
}

} // namespace

// Each row has either a fixed unit with its label text or a unit combo with a default unit, chosen
// by fixedUnit != 0. ShowAnswer matches rows by type, and the first row with a given type wins.
const std::array<CSelfCompensation::Row, CSelfCompensation::kRows>& CSelfCompensation::Rows() {
    static const std::array<Row, kRows> rows{{
        {"Vref", 1, {1328, 1329, 1330, 1331}, 1187, 36, "(mV)", 0, 0, 1186, "Vref"},
        {"RTD_Max", 2, {1336, 1337, 1338, 1339}, 1189, 37, "(ohm)", 0, 0, 1188, "   RTD_Max"},
        {" Cold-Junction", 3, {1332, 1333, 1334, 1335}, 1184, 0, nullptr, 1202, 32, 1185, "   Cold Junction"},
        {"4mA", 4, {1075, 1076, 1077, 1078}, 1199, 39, "(Count)", 0, 0, 1201, "   4ma"},
        {"20mA", 5, {1079, 1080, 1081, 1082}, 1200, 39, "(Count)", 0, 0, 1203, "   20mA"},
        {"CPU Clock", 11, {1060, 1061, 1062, 1063}, 1191, 0, nullptr, 1064, 12, 1190, "   CPU Clock"},
        {"Cap. Ty. Sen.", 12, {1066, 1067, 1068, 1069}, 1192, 0, nullptr, 1065, 12, 1193, "   Cap. Type Sensor"},
        {"Sensor Temp", 13, {1071, 1072, 1073, 1074}, 1209, 0, nullptr, 1087, 32, 1210, "   Sensor Temp."},
        {"Piezo Sensor", 21, {1083, 1084, 1085, 1086}, 1194, 0, nullptr, 1070, 12, 1195, "   piezo Sensor"},
    }};
    return rows;
}

CSelfCompensation::CSelfCompensation(IPageHost& host, QWidget* parent)
    : CHartPage(host, QStringLiteral("Self Compensation"), parent) {
    m_variable = Named(new QComboBox(this), IDC_VARIABLE);
    hart::FillCodeCombo(hart::VariableCodeTable(), m_variable);
    m_variable->setCurrentIndex(1);

    auto* grid = new QGridLayout;
    const char* modeNames[4] = {"OFF", "ON", "Prog.", "Stop"};
    grid->addWidget(new QLabel(QStringLiteral("Input Value"), this), 0, 5);
    grid->addWidget(new QLabel(QStringLiteral("Unit"), this), 0, 6);
    grid->addWidget(new QLabel(QStringLiteral("Use"), this), 0, 7);
    for (int i = 0; i < kRows; ++i) {
        const Row& r = Rows()[static_cast<std::size_t>(i)];
        const int line = i + 1;
        grid->addWidget(new QLabel(QString::fromLatin1(r.name), this), line, 0);
        auto* group = new QButtonGroup(this);
        for (int m = 0; m < 4; ++m) {
            auto* radio = Named(new QRadioButton(QString::fromLatin1(modeNames[m]), this), r.radios[static_cast<std::size_t>(m)]);
            // A button's id is the mode byte sent (checkedId) and looked up in answers; e.g.
            // "Prog." is id 2.
            group->addButton(radio, m);
            grid->addWidget(radio, line, 1 + m);
        }
        m_modes[static_cast<std::size_t>(i)] = group;
        auto* value = Named(new QLineEdit(QStringLiteral("0"), this), r.value);
        m_values[static_cast<std::size_t>(i)] = value;
        grid->addWidget(value, line, 5);
        // Rows with a fixed unit get a label and leave m_units[i] null; ShowAnswer checks for
        // that.
        if (r.fixedUnit != 0) {
            grid->addWidget(new QLabel(QString::fromLatin1(r.unitText), this), line, 6);
        } else {
            auto* unit = Named(new QComboBox(this), r.unitCombo);
            hart::FillAllUnitCombo(unit);
            SelectCode(unit, hart::UnitTable(), r.defaultUnit);
            m_units[static_cast<std::size_t>(i)] = unit;
            grid->addWidget(unit, line, 6);
        }
        auto* use = Named(new QCheckBox(QStringLiteral("Use"), this), r.use);
        m_uses[static_cast<std::size_t>(i)] = use;
        grid->addWidget(use, line, 7);
    }

    m_write = Named(new QPushButton(QStringLiteral("설정"), this), IDC_WRITE);
    m_write->setAutoDefault(false);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Xmitter Variable:"), this));
    top->addWidget(m_variable);
    top->addStretch(1);
    top->addWidget(m_write);

    auto* calibration = new QGroupBox(QStringLiteral("Calibration"), this);
    m_calRead = Named(new QPushButton(QStringLiteral("Read"), this), IDC_CAL_READ);
    m_calWrite = Named(new QPushButton(QStringLiteral("Write"), this), IDC_CAL_WRITE);
    m_calRead->setAutoDefault(false);
    m_calWrite->setAutoDefault(false);
    m_calReadMode = Named(new QLineEdit(this), IDC_CAL_READ_MODE);
    m_calReadValue = Named(new QLineEdit(this), IDC_CAL_READ_VALUE);
    m_calReadMode->setReadOnly(true);
    m_calReadValue->setReadOnly(true);
    m_calWriteMode = Named(new QLineEdit(this), IDC_CAL_WRITE_MODE);
    m_calWriteValue = Named(new QLineEdit(this), IDC_CAL_WRITE_VALUE);
    auto* calGrid = new QGridLayout(calibration);
    calGrid->addWidget(new QLabel(QStringLiteral("Mode"), this), 0, 1);
    calGrid->addWidget(new QLabel(QStringLiteral("Value"), this), 0, 2);
    calGrid->addWidget(m_calRead, 1, 0);
    calGrid->addWidget(m_calReadMode, 1, 1);
    calGrid->addWidget(m_calReadValue, 1, 2);
    calGrid->addWidget(m_calWrite, 2, 0);
    calGrid->addWidget(m_calWriteMode, 2, 1);
    calGrid->addWidget(m_calWriteValue, 2, 2);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(grid);
    layout->addWidget(calibration);
    layout->addStretch(1);

    connect(m_write, &QPushButton::clicked, this, [this] { Write(); });
    connect(m_calRead, &QPushButton::clicked, this, [this] { ReadCalibration(); });
    connect(m_calWrite, &QPushButton::clicked, this, [this] { WriteCalibration(); });
}

void CSelfCompensation::OnInitDialog() {
    BecomeReceiver();
    SetModified(true);
}

bool CSelfCompensation::OnSetActive() {
    CHartPage::OnSetActive();
    SetModified(true);
    return true;
}

// Always returns true, also when Write refuses the input or is already busy.
bool CSelfCompensation::OnApply() {
    Write();
    return true;
}

void CSelfCompensation::UpdateButtons() {
    m_write->setEnabled(!m_bBusy);
    m_calRead->setEnabled(!m_bBusy);
    m_calWrite->setEnabled(!m_bBusy);
}

// Marks the page busy before queueing. If the link is taken, the command waits in the queue. A
// request the link refuses ends the operation through Finish.
void CSelfCompensation::Send(int command) {
    m_bBusy = true;
    UpdateButtons();
    QueueCommand(command);
    // A request the link did not take was reported; the page is free again.
    if (LinkFree() && !SendNextCommand())
        Finish();
}

// Also resets the write's progress, so a later Write or answer starts clean.
void CSelfCompensation::Finish() {
    m_CommandQueue.RemoveAll();
    m_bBusy = false;
    m_bWriting = false;
    m_entries.clear();
    m_nNext = m_nInFrame = 0;
    UpdateButtons();
    SetModified(true);
}

// The first pass collects every ticked row without a mode into one box. The second pass builds
// entries, stopping at the first row with a bad unit or value. Entries already appended stay in
// the caller's vector but are discarded there.
bool CSelfCompensation::CollectEntries(int& variable, std::vector<SelfCompensationEntry>& entries) {
    variable = CodeAt(hart::VariableCodeTable(), m_variable->currentIndex());
    if (variable < 0)
        return Refuse(m_variable, QStringLiteral("Select a Transmitter Variable"));
    std::array<bool, kRows> use{};
    QString missing;
    for (std::size_t i = 0; i < kRows; ++i) {
        use[i] = m_uses[i]->isChecked();
        if (use[i] && m_modes[i]->checkedId() < 0)
            missing += QString::fromLatin1(Rows()[i].missing);
    }
    if (!missing.isEmpty()) {
        vmc::PlainBox(QStringLiteral("Select a ") + missing);
        return false;
    }
    // Every ticked row is complete before anything goes out: a row left out would be a write the
    // user did not ask for.
    for (std::size_t i = 0; i < kRows; ++i) {
        if (!use[i])
            continue;
        const Row& r = Rows()[i];
        SelfCompensationEntry e;
        e.type = static_cast<std::uint8_t>(r.type);
        e.mode = static_cast<std::uint8_t>(m_modes[i]->checkedId());
        if (r.fixedUnit != 0) {
            e.unit = static_cast<std::uint8_t>(r.fixedUnit);
        } else {
            const int unit = CodeAt(hart::UnitTable(), m_units[i]->currentIndex());
            if (unit < 0)
                return Refuse(m_units[i], QStringLiteral("Select a Unit"));
            e.unit = static_cast<std::uint8_t>(unit);
        }
        const auto value = FloatOf(m_values[i]);
        if (!value)
            return Refuse(m_values[i], QStringLiteral("Please enter a number."));
        e.value = *value;
        entries.push_back(e);
    }
    return true;
}

void CSelfCompensation::Write() {
    if (m_bBusy)
        return;
    int variable = 0;
    std::vector<SelfCompensationEntry> entries;
    if (!CollectEntries(variable, entries))
        return;
    // No ticked row means nothing to send.
    if (entries.empty()) {
        vmc::ShowBox(vmc::ProgramTitle(), QStringLiteral("No Data!"), vmc::BoxIcon::Warning);
        return;
    }
    m_nVariable = variable;
    m_entries = std::move(entries);
    m_nNext = 0;
    // Counts frames for the kMaxFrames limit in OnReceive.
    m_nFrames = 0;
    m_bWriting = true;
    SendFrame();
}

void CSelfCompensation::SendFrame() {
    // One byte of the frame holds the variable. If a frame had room for 4 entries, 9 entries would
    // go out as 4, 4 and 1. The subtraction cannot underflow because frames are sent only while
    // m_nNext < m_entries.size().
    const std::size_t perFrame = (kSelfCompensationFrameBytes - 1) / kSelfCompensationEntryBytes;
    m_nInFrame = std::min(perFrame, m_entries.size() - m_nNext);
    Send(kSelfCompensation);
}

bool CSelfCompensation::PrepareRequest(int command, int& byteCount) {
    byteCount = 0;
    if (command == kSelfCompensation) {
        Comm().SetRequestOffset(0);
        Comm().SetXInt8(m_nVariable);
        // Entry j of the frame uses items 1 + 4j to 4 + 4j: type, mode, unit, value.
        for (std::size_t j = 0; j < m_nInFrame; ++j) {
            const SelfCompensationEntry& e = m_entries[m_nNext + j];
            const int item = 1 + 4 * static_cast<int>(j);
            Comm().SetRequestOffset(item);
            Comm().SetXInt8(e.type);
            Comm().SetRequestOffset(item + 1);
            Comm().SetXInt8(e.mode);
            Comm().SetRequestOffset(item + 2);
            Comm().SetXInt8(e.unit);
            Comm().SetRequestOffset(item + 3);
            Comm().SetFloat(e.value);
        }
        byteCount = 1 + kSelfCompensationEntryBytes * static_cast<int>(m_nInFrame);
    } else if (command == kCalibrationWrite) {
        // Calibration write: mode at item 0 and value at item 1, 5 bytes in all.
        Comm().SetRequestOffset(0);
        Comm().SetXInt8(m_calibration.mode);
        Comm().SetRequestOffset(1);
        Comm().SetFloat(m_calibration.value);
        byteCount = 5;
    }
    return true;
}

void CSelfCompensation::OnReceive(int command, int dataCount) {
    // A refused frame or calibration command ends everything queued. Only a self-compensation
    // refusal for kInvalidVariable moves focus to the variable combo.
    if (IsRefusedAnswer(Host().Relay().LastResponseCode(), dataCount)) {
        ReportCommandError(4, QString::number(command));
        if (command == kSelfCompensation && Host().Relay().LastResponseCode() == kInvalidVariable)
            m_variable->setFocus();
        // A refused frame ends the write: the rest would only be refused in turn.
        Finish();
        return;
    }
    if (command == kSelfCompensation) {
        ShowAnswer();
        ++m_nFrames;
        // On by what was sent, whatever the echo holds.
        m_nNext += m_nInFrame;
        // Stops at kMaxFrames even if entries remain, leaving them unsent.
        if (m_bWriting && m_nNext < m_entries.size() && m_nFrames < kMaxFrames) {
            SendFrame();
            return;
        }
    } else if (command == kCalibrationRead || command == kCalibrationWrite) {
        // Both calibration answers carry mode then value; the row they fill follows the command.
        Comm().SetResponseOffset(0);
        const int mode = Comm().GetXInt8();
        Comm().SetResponseOffset(1);
        const float value = Comm().GetFloat();
        QLineEdit* modeField = command == kCalibrationRead ? m_calReadMode : m_calWriteMode;
        QLineEdit* valueField = command == kCalibrationRead ? m_calReadValue : m_calWriteValue;
        modeField->setText(QString::number(mode));
        valueField->setText(FieldBinding::FormatFloat(value));
    }
    Finish();
}

// Fills the rows named in the echo. Entries are 4 items from item 1, taken only while whole, so 9
// items hold entries at 1 and 5. An unknown type is skipped. A mode with no button leaves the
// radios as they were.
void CSelfCompensation::ShowAnswer() {
    const int items = Comm().ResponseItemCount();
    Comm().SetResponseOffset(0);
    const int row = hart::FindCodeIndex(hart::VariableCodeTable(), Comm().GetXInt8());
    if (row >= 0)
        m_variable->setCurrentIndex(row);
    for (int item = 1; item + 3 < items; item += 4) {
        Comm().SetResponseOffset(item);
        const int type = Comm().GetXInt8();
        std::size_t i = 0;
        while (i < kRows && Rows()[i].type != type)
            ++i;
        if (i == kRows)
            continue;
        Comm().SetResponseOffset(item + 1);
        const int mode = Comm().GetXInt8();
        if (QAbstractButton* b = m_modes[i]->button(mode))
            b->setChecked(true);
        Comm().SetResponseOffset(item + 2);
        const int unit = Comm().GetXInt8();
        if (m_units[i])
            SelectCode(m_units[i], hart::UnitTable(), unit);
        Comm().SetResponseOffset(item + 3);
        m_values[i]->setText(FieldBinding::FormatFloat(Comm().GetFloat()));
    }
}

void CSelfCompensation::ReadCalibration() {
    if (m_bBusy)
        return;
    Send(kCalibrationRead);
}

void CSelfCompensation::WriteCalibration() {
    if (m_bBusy)
        return;
    // The mode goes out as one byte, hence 0..255.
    bool ok = false;
    const int mode = m_calWriteMode->text().trimmed().toInt(&ok);
    if (!ok || mode < 0 || mode > 255) {
        Refuse(m_calWriteMode, QStringLiteral("Please enter an integer between 0 and 255."));
        return;
    }
    const auto value = FloatOf(m_calWriteValue);
    if (!value) {
        Refuse(m_calWriteValue, QStringLiteral("Please enter a number."));
        return;
    }
    m_calibration = {static_cast<std::uint8_t>(mode), *value};
    Send(kCalibrationWrite);
}

// Any link failure ends the current operation and frees the page.
void CSelfCompensation::OnFail(int state) {
    ShowLinkFailure(state);
    Finish();
}

// ---- Sheet ----

CSelfComPropSheet::CSelfComPropSheet(IPageHost& host, QWidget* parent)
    : CPropertySheet(QStringLiteral("Self Compensation"), parent), m_page(new CSelfCompensation(host)) {
    AddPage(m_page);
    AddPage(new CDataDV(host));
    UseExitButton();
    // Exit closes the sheet through the cancel button.
    CancelButton()->setText(QStringLiteral("Exit"));
}
