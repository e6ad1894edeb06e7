/*
 * Runs the Transmitter Setup page. It shows live process values and output settings read from the
 * current device, and turns the user's edits of damping, range, unit, transfer function and sensor
 * into write commands. Reads 3, 2 and 15 (and 162 where IsKorvexDevice holds) fill the fields at
 * load and on a refresh timer; an edit sets its change flag only once the first 15 answer has set
 * m_bLoaded. OnApply queues the flagged writes in a fixed order, PrepareRequest packs or refuses
 * each one, and OnReceive handles the answers. Each accepted write starts a settle timer that then
 * queues the reads again, and ShowOutcome reports the results once no write is left queued.
 */
#include "pages/transmitter/TransmitterSetup.h"

#include "hart/CodeTables.h"
#include "hart/ResponseText.h"
#include "hart/widgets/CodeCombos.h"
#include "pages/transmitter/Form.h"
#include "pages/transmitter/LowCutModeDialog.h"
#include "pages/transmitter/PageText.h"
#include "pages/transmitter/TransmitterIds.h"
#include "platform/MessageBox.h"
#include "shell/LoopPrompts.h"

#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>

using namespace res;

namespace {

// A busy device is asked again at once, but not for ever.
constexpr int kMaxBusyRepeats = 10;
// A device that keeps another unit than the one written is asked twice more, then reported.
constexpr int kMaxUnitRepeats = 2;

// True only for the five write commands this page sends; the reads 2, 3, 14, 15 and 162 are not
// writes. A refused answer uses it to clear m_bWritePending, and WritesQueued uses it to hold the
// report back while any write is still queued.
bool IsWrite(int command) {
    return command == 34 || command == 35 || command == 44 || command == 47 || command == 152;
}

} // namespace

// The object name carries the dialog id. Build runs here, so the controls exist before
// OnInitDialog fills them.
CTransmitterSetup::CTransmitterSetup(IPageHost& host, QWidget* parent)
    : CTransmitterPage(host, QStringLiteral("Transmitter Setup"), parent) {
    setObjectName(QString::number(IDD_TRANSMITTER_SETUP));
    Build();
}

// Lays out two group boxes and a result label, binds the damping and range edits to their float
// members through Fields(), and wires each editable control to the change flag that OnApply
// checks.
void CTransmitterSetup::Build() {
    auto* display = new QGroupBox(QStringLiteral("Display Information"), this);
    auto* dGrid = new QGridLayout(display);
    m_pv = form::Label(display, IDC_SETUP_PV);
    m_pvUnit = form::Label(display, IDC_SETUP_PV_UNIT);
    m_sv = form::Label(display, IDC_SETUP_SV);
    m_svUnit = form::Label(display, IDC_SETUP_SV_UNIT);
    m_ao = form::Label(display, IDC_SETUP_AO);
    m_percent = form::Label(display, IDC_SETUP_PERCENT);
    for (QLabel* l : {m_pv, m_sv, m_ao, m_percent}) {
        l->setMinimumWidth(110);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        l->setFrameShape(QFrame::StyledPanel);
    }
    m_variable = form::DropList(display, IDC_SETUP_VARIABLE);
    m_sensor = form::DropList(display, IDC_SETUP_SENSOR);
    m_sensorList = form::Button(display, IDC_SETUP_SENSOR_LIST, QStringLiteral("KL Sensor"));
    // Stays disabled; only its caption changes, between KL Sensor and MS Sensor, in ShowSensor.
    m_sensorList->setEnabled(false);
    int row = 0;
    form::Row(dGrid, row++, QStringLiteral("PV :"), m_pv, m_pvUnit);
    form::Row(dGrid, row++, QStringLiteral("SV :"), m_sv, m_svUnit);
    form::Row(dGrid, row++, QStringLiteral("AO :"), m_ao, new QLabel(QStringLiteral("(mA)")));
    form::Row(dGrid, row++, QStringLiteral("Percent :"), m_percent, new QLabel(QStringLiteral("(%)")));
    form::Row(dGrid, row++, QStringLiteral("Transmitter Variable :"), m_variable);
    form::Row(dGrid, row++, QStringLiteral("Sensor Type :"), m_sensor, m_sensorList);

    auto* output = new QGroupBox(QStringLiteral("Output Information"), this);
    auto* oGrid = new QGridLayout(output);
    m_unit = form::DropList(output, IDC_SETUP_UNIT);
    m_damping = form::Edit(output, IDC_SETUP_DAMPING);
    m_transfer = form::DropList(output, IDC_SETUP_TRANSFER);
    m_upper = form::Edit(output, IDC_SETUP_UPPER);
    m_lower = form::Edit(output, IDC_SETUP_LOWER);
    m_upperUnit = form::Label(output, IDC_SETUP_UPPER_UNIT);
    m_lowerUnit = form::Label(output, IDC_SETUP_LOWER_UNIT);
    row = 0;
    form::Row(oGrid, row++, QStringLiteral("Unit :"), m_unit);
    form::Row(oGrid, row++, QStringLiteral("Damping :"), m_damping, new QLabel(QStringLiteral("(sec)")));
    form::Row(oGrid, row++, QStringLiteral("Transfer Fn :"), m_transfer);
    form::Row(oGrid, row++, QStringLiteral("Upper Range :"), m_upper, m_upperUnit);
    form::Row(oGrid, row++, QStringLiteral("Lower Range :"), m_lower, m_lowerUnit);
    auto* buttons = new QHBoxLayout;
    auto* lowCut = form::Button(output, IDC_SETUP_LOW_CUT, QStringLiteral("Low Cut Mode"));
    auto* rangeReset = form::Button(output, IDC_SETUP_RANGE_RESET, QStringLiteral("Range Reset"));
    buttons->addWidget(lowCut);
    buttons->addWidget(rangeReset);
    // The row of buttons spans the three grid columns below the last form row.
    oGrid->addLayout(buttons, row, 0, 1, 3);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(display);
    layout->addWidget(output);
    m_result = form::Label(this, IDC_SETUP_RESULT);
    m_result->setWordWrap(true);
    layout->addWidget(m_result);
    layout->addStretch(1);

    // UpdateOne later moves values between these members and their edits. Called with true before
    // a write, it takes the typed text and can fail; called with false after a read, it shows the
    // member.
    Fields().Float(&m_fDamping, m_damping);
    Fields().Float(&m_fUpperRange, m_upper);
    Fields().Float(&m_fLowerRange, m_lower);

    // In Qt, textEdited and activated fire only on user action, not on setText or setCurrentIndex.
    // So reads that fill the fields never set a change flag.
    connect(m_damping, &QLineEdit::textEdited, this, [this] { Edited(m_bDampingChanged); });
    connect(m_upper, &QLineEdit::textEdited, this, [this] { Edited(m_bRangeChanged); });
    connect(m_lower, &QLineEdit::textEdited, this, [this] { Edited(m_bRangeChanged); });
    connect(m_unit, &QComboBox::activated, this, [this] { Edited(m_bUnitChanged); });
    connect(m_transfer, &QComboBox::activated, this, [this] { Edited(m_bTransferChanged); });
    // A sensor choice counts as an edit only when IsKorvexDevice holds for the current address;
    // otherwise no 152 is ever queued.
    connect(m_sensor, &QComboBox::activated, this, [this] {
        if (!Comm().IsKorvexDevice(Comm().GetPollingAddress()))
            return;
        Edited(m_bSensorChanged);
        BecomeReceiver();
    });
    connect(lowCut, &QPushButton::clicked, this, &CTransmitterSetup::OnLowCutMode);
    connect(rangeReset, &QPushButton::clicked, this, &CTransmitterSetup::OnRangeReset);

    // The refresh would overwrite what the user is typing or choosing: it pauses meanwhile.
    for (QWidget* w : std::initializer_list<QWidget*>{m_damping, m_upper, m_lower, m_unit, m_sensor, m_transfer})
        w->installEventFilter(this);
}

// Resets every flag and the outcome list and fills the combos for the current device. It then
// queues the first reads in order: 3, 2, then 162 where applicable, then 15, whose answer sets
// m_bLoaded.
void CTransmitterSetup::OnInitDialog() {
    CTransmitterPage::OnInitDialog();
    CHartComm& comm = Comm();
    const int address = comm.GetPollingAddress();
    const bool korvex = comm.IsKorvexDevice(address);
    m_nDeviceType = comm.GetDeviceTypeCode(address);
    // Such devices get only the units of their device type; any other device gets the whole unit
    // table.
    if (korvex)
        hart::FillUnitCombo(m_nDeviceType, m_unit);
    else
        hart::FillAllUnitCombo(m_unit);
    // No unit is shown until a 3 or 15 answer selects the device's unit. Until then
    // SelectedUnitCode returns -1.
    m_unit->setCurrentIndex(-1);
    hart::FillCodeCombo(hart::TransferFunctionTable(), m_transfer);
    m_transfer->setCurrentIndex(-1);
    hart::FillCodeCombo(hart::VariableCodeTable(), m_variable);
    // Row 1 is selected and the combo is locked. Commands 152 and 162 send the code of whatever
    // row is selected.
    m_variable->setCurrentIndex(1);
    m_variable->setEnabled(false);
    // The sensor list is usable only for temperature or level devices.
    m_sensor->setEnabled(comm.IsTemperatureOrLevelDevice(address));
    m_bWritePending = m_bApplying = m_bMSSensorList = false;
    m_bDampingChanged = m_bRangeChanged = m_bUnitChanged = m_bTransferChanged = m_bSensorChanged = false;
    m_nRangeUnit = -1;
    m_outcomes.clear();
    m_result->clear();
    QueueCommand(3);
    QueueCommand(2);
    if (korvex) {
        hart::FillSensorCombo(m_nDeviceType, m_sensor);
        m_sensor->setCurrentIndex(-1);
        QueueCommand(162);
    }
    QueueCommand(15);
    if (LinkFree())
        SendQueued();
    UpdateData(false);
}

// Runs each time the page comes to the front. Clearing m_bWritePending lets PrepareRequest send
// reads 3 and 2 again instead of dropping them.
bool CTransmitterSetup::OnSetActive() {
    m_bWritePending = false;
    BecomeReceiver();
    // A trim on another tab (SPAN, ZERO) may have moved the range meanwhile.
    if (m_bLoaded)
        QueueCommand(15);
    // Reads 3 and 2 are queued only when the link is free. Otherwise a queued 15 waits for a later
    // send.
    if (LinkFree()) {
        QueueCommand(3);
        QueueCommand(2);
        SendQueued();
    }
    SetTimer(kRefreshTimer, kRefreshMs);
    return true;
}

// The refresh stops only when the base page agrees to let the page be left.
bool CTransmitterSetup::OnKillActive() {
    if (!CTransmitterPage::OnKillActive())
        return false;
    KillTimer(kRefreshTimer);
    return true;
}

// Example: the user types a damping before any 15 answer. m_bLoaded is false, so the flag stays
// false and Apply writes nothing, and the next 15 answer overwrites the field.
void CTransmitterSetup::Edited(bool& flag) {
    // Values shown before the first output read are the page's own, not the user's.
    flag = m_bLoaded;
    if (m_bLoaded)
        SetModified(true);
}

// Asks the loop question first when range or transfer function changed. It then empties the queue
// and the outcomes, and queues each flagged write, clearing its flag.
bool CTransmitterSetup::OnApply() {
    // A new range or transfer function moves the loop current for the same process.
    const bool movesLoop = m_bRangeChanged || m_bTransferChanged;
    if (movesLoop && !loop_prompts::ConfirmManual(Host(), Host().CurrentDevice()))
        return false; // nothing written; the edits stay for another Apply
    // Kept so ShowOutcome can offer the return to automatic after the report.
    m_bLoopPromptAfter = movesLoop;
    KillTimer(kRefreshTimer);
    m_bApplying = true;
    // Pending reads are dropped: the writes go first, and the settle timer queues the reads again
    // after each write.
    m_CommandQueue.RemoveAll();
    m_nUnitRepeats = 0;
    m_outcomes.clear();
    // In this order; a new sensor is followed by a read of the output it changed.
    struct Write {
        bool* flag;
        int command;
        int readBack;
    };
    // Example: with damping and unit edited, the queue becomes 34, 44. A sensor edit alone gives
    // 152, 15.
    const Write writes[] = {{&m_bDampingChanged, 34, 0},
                            {&m_bRangeChanged, 35, 0},
                            {&m_bSensorChanged, 152, 15},
                            {&m_bUnitChanged, 44, 0},
                            {&m_bTransferChanged, 47, 0}};
    for (const Write& w : writes) {
        if (!*w.flag)
            continue;
        QueueCommand(w.command);
        if (w.readBack)
            QueueCommand(w.readBack);
        *w.flag = false;
        // Set for each queued write, so PrepareRequest skips reads 3 and 2 until the write is
        // answered, refused or failed.
        m_bWritePending = true;
    }
    // While an earlier write settles, nothing is sent here; the settle timer's SendOrFinish sends
    // the queued writes.
    if (LinkFree() && !m_bSettling)
        SendOrFinish();
    return true;
}

// Sends the next queued command. When the queue is empty, it ends an Apply and restarts the
// refresh timer. If SendQueued fails with commands still queued, m_bApplying stays set and the
// refresh stays off.
void CTransmitterSetup::SendOrFinish() {
    if (!m_CommandQueue.IsEmpty() && SendQueued())
        return;
    if (m_CommandQueue.IsEmpty() && m_bApplying) {
        m_bApplying = false;
        SetTimer(kRefreshTimer, kRefreshMs);
    }
}

// Maps the shown unit name back to its code through the unit table. Returns -1 when nothing is
// selected or the name has no code.
int CTransmitterSetup::SelectedUnitCode() const {
    const QString code = hart::GetNameCode(hart::UnitTable(), m_unit->currentText());
    return code.isEmpty() || m_unit->currentIndex() < 0 ? -1 : code.toInt();
}

// On these devices the list holds only the device type's units, so GetUnitIndex finds the row. The
// full list follows the unit table, and an unknown code falls back to row 0.
void CTransmitterSetup::SelectUnit(int unitCode) {
    if (Comm().IsKorvexDevice(Comm().GetPollingAddress())) {
        m_unit->setCurrentIndex(hart::GetUnitIndex(m_nDeviceType, unitCode));
    } else {
        const int row = hart::FindCodeIndex(hart::UnitTable(), unitCode);
        m_unit->setCurrentIndex(row < 0 ? 0 : row);
    }
}

void CTransmitterSetup::SetRangeUnitLabels(const QString& text) {
    m_upperUnit->setText(text);
    m_lowerUnit->setText(text);
}

// Fills the request data for each command and sets byteCount to its length. Returning false drops
// the command; only ContinueAfterDrop lets the queue go on after that.
bool CTransmitterSetup::PrepareRequest(int command, int& byteCount) {
    CHartComm& comm = Comm();
    byteCount = 0;
    // A write refused before it went out: the user fixes the field and applies again, so the
    // writes not sent yet keep their flags.
    auto refuseWrite = [this](int cmd, QWidget* focus, const QString& text) {
        if (!text.isEmpty())
            vmc::PlainBox(text);
        if (focus)
            focus->setFocus();
        std::vector<int> unsent = m_CommandQueue.Values();
        unsent.push_back(cmd);
        for (int c : unsent) {
            switch (c) {
            case 34: m_bDampingChanged = true; break;
            case 35: m_bRangeChanged = true; break;
            case 152: m_bSensorChanged = true; break;
            case 44: m_bUnitChanged = true; break;
            case 47: m_bTransferChanged = true; break;
            default: break;
            }
        }
        // Queued reads go too, and ContinueAfterDrop is not called, so nothing more is sent until
        // the next Apply or refresh.
        m_CommandQueue.RemoveAll();
        m_bWritePending = false;
        SetModified(true);
        return false;
    };
    switch (command) {
    case 2:
    case 3:
        // While a write is pending, the refresh reads are skipped and the queue moves on to the
        // write.
        if (m_bWritePending) {
            ContinueAfterDrop();
            return false;
        }
        return true;
    case 34:
        if (!Fields().UpdateOne(m_damping, true))
            return refuseWrite(command, nullptr, {});
        comm.SetRequestOffset(0);
        comm.SetFloat(m_fDamping);
        byteCount = 4;
        return true;
    case 35: {
        // The range goes out in the unit its fields show (read, reset or written in), not in a
        // unit chosen in the list and not written yet: that one follows with command 44.
        const int unit = m_nRangeUnit >= 0 ? m_nRangeUnit : SelectedUnitCode();
        if (unit < 0)
            return refuseWrite(command, m_unit, QStringLiteral("Select a Unit!"));
        if (!Fields().UpdateOne(m_upper, true) || !Fields().UpdateOne(m_lower, true))
            return refuseWrite(command, nullptr, {});
        // Item 0 is the unit byte, and items 1 and 2 are the upper and lower floats: 1 + 4 + 4 = 9
        // data bytes.
        comm.SetRequestOffset(0);
        comm.SetXInt8(unit);
        comm.SetRequestOffset(1);
        comm.SetFloat(m_fUpperRange);
        comm.SetRequestOffset(2);
        comm.SetFloat(m_fLowerRange);
        byteCount = 9;
        return true;
    }
    case 44: {
        const int unit = SelectedUnitCode();
        if (unit < 0)
            return refuseWrite(command, m_unit, QStringLiteral("Select a Unit!"));
        // Kept to compare with the unit the device echoes in the 44 answer.
        m_nUnitCode = unit;
        comm.SetRequestOffset(0);
        comm.SetXInt8(unit);
        byteCount = 1;
        return true;
    }
    case 47: {
        const int row = m_transfer->currentIndex();
        if (row < 0)
            return refuseWrite(command, m_transfer, {});
        comm.SetRequestOffset(0);
        // FillCodeCombo filled this list from the same table, so the row indexes the table
        // directly.
        comm.SetXInt8(hart::TransferFunctionTable()[static_cast<std::size_t>(row)].code);
        byteCount = 1;
        return true;
    }
    case 152:
    case 162: {
        const int variableRow = m_variable->currentIndex();
        if (variableRow < 0) {
            // Only the write 152 restores flags and empties the queue. The read 162 just shows the
            // box and moves the focus.
            if (command == 152)
                return refuseWrite(command, m_variable, QStringLiteral("Select a Transmitter Variable"));
            vmc::PlainBox(QStringLiteral("Select a Transmitter Variable"));
            m_variable->setFocus();
            return false;
        }
        comm.SetRequestOffset(0);
        comm.SetXInt8(hart::VariableCodeTable()[static_cast<std::size_t>(variableRow)].code);
        byteCount = 1;
        // 152 adds the sensor code as a second byte. The code comes from whichever list the combo
        // holds now, as m_bMSSensorList records.
        if (command == 152) {
            const int row = m_sensor->currentIndex();
            const int code =
                m_bMSSensorList ? hart::GetMSSensorCode(row) : hart::GetSensorCode(m_nDeviceType, row);
            if (code < 0)
                return refuseWrite(command, m_sensor, {});
            comm.SetRequestOffset(1);
            comm.SetXInt8(code);
            byteCount = 2;
        }
        return true;
    }
    default: return true;
    }
}

// Switches the sensor combo between the device type's list and the MS list, as the answered code
// needs, and sets the button caption to match. m_bMSSensorList then tells PrepareRequest which
// table the selected row belongs to.
void CTransmitterSetup::ShowSensor(int sensorCode) {
    const int row = hart::GetSensorIndex(m_nDeviceType, sensorCode);
    if (row < 0) {
        // The family list has no such sensor: offer the MS series instead.
        if (!m_bMSSensorList) {
            m_sensor->clear();
            hart::FillMSSensorCombo(m_sensor);
            m_bMSSensorList = true;
        }
        m_sensor->setCurrentIndex(hart::GetMSSensorIndex(sensorCode));
        m_sensorList->setText(QStringLiteral("MS Sensor"));
        return;
    }
    if (m_bMSSensorList) {
        hart::FillSensorCombo(m_nDeviceType, m_sensor);
        m_bMSSensorList = false;
    }
    m_sensorList->setText(QStringLiteral("KL Sensor"));
    m_sensor->setCurrentIndex(row);
}

// A busy answer to 3 is asked again at once, and an answer without data is a refusal. A data
// answer updates only the fields it carried. Answered writes return through WriteAnswered, and the
// other answers continue the queue through SendOrFinish.
void CTransmitterSetup::OnReceive(int command, int dataCount) {
    CHartComm& comm = Comm();
    // QueueCommandFirst puts 3 ahead of anything queued. Ten busy answers in a row give ten
    // repeats. The eleventh busy answer is handled like any other answer, and the count resets.
    if (command == 3 && Host().Relay().LastResponseCode() == 32 && m_nBusyRepeats < kMaxBusyRepeats) {
        ++m_nBusyRepeats;
        QueueCommandFirst(3);
        SendQueued();
        return;
    }
    if (command == 3)
        m_nBusyRepeats = 0;
    // No data means the device refused the command; for some commands its response code picks the
    // field that gets the focus.
    if (dataCount <= 0) {
        ReportCommandError(4, QString::number(command));
        const int code = Host().Relay().LastResponseCode();
        // A refused limits read ends the lookup, so a later 14 answer is treated as a Range Reset.
        if (command == 14)
            m_bLimitsForRefusal = false;
        switch (command) {
        case 44: m_unit->setFocus(); break;
        case 47: m_transfer->setFocus(); break;
        case 34: m_damping->setFocus(); break;
        case 35: m_upper->setFocus(); break;
        case 152:
        case 162:
            if (code == 9)
                m_variable->setFocus();
            else if (code == 10)
                m_unit->setFocus();
            else if (code == 11)
                m_sensor->setFocus();
            break;
        default: break;
        }
        // The write is over, refused: the reads may run again, and the page shows what the
        // device kept.
        if (IsWrite(command)) {
            m_bWritePending = false;
            NoteWrite(command, true);
            // Range values beyond the sensor (9 to 13) or a span too small (14, 29): the device's
            // own limits say what it would take.
            if (command == 35 && ((code >= 9 && code <= 14) || code == 29)) {
                m_bLimitsForRefusal = true;
                QueueCommand(14);
            }
            QueueCommand(15);
        }
        SendOrFinish();
        return;
    }
    // Sets the response offset and returns the comm, so item(n).GetFloat() reads the n-th value of
    // the answer.
    auto item = [&comm](int n) -> CHartComm& {
        comm.SetResponseOffset(n);
        return comm;
    };
    const QString noUnit;
    switch (command) {
    case 2:
        // Loop current and percent are shown only at polling address 0; any other address shows
        // Fixed Value.
        if (comm.GetPollingAddress() != 0) {
            m_ao->setText(QStringLiteral("Fixed Value"));
            m_percent->setText(QStringLiteral("Fixed Value"));
        } else {
            m_ao->setText(ValueText(item(0).GetFloat()));
            m_percent->setText(ValueText(item(1).GetFloat()));
        }
        break;
    case 3: {
        const int pvUnit = item(1).GetXInt8();
        // A unit chosen but not yet applied keeps its place in the list.
        if (!m_bUnitChanged)
            SelectUnit(pvUnit);
        m_pvUnit->setText(UnitLabel(hart::GetCodeName(hart::UnitTable(), pvUnit)));
        m_pv->setText(ValueText(item(2).GetFloat()));
        // An answer of 9 bytes or fewer carries no second variable; a longer one adds the SV unit
        // and value at items 3 and 4.
        if (dataCount <= 9) {
            m_sv->setText(QStringLiteral("(Not Used)"));
            m_svUnit->setText(noUnit);
        } else {
            m_svUnit->setText(UnitLabel(hart::GetCodeName(hart::UnitTable(), item(3).GetXInt8())));
            m_sv->setText(ValueText(item(4).GetFloat()));
        }
        break;
    }
    case 14:
        // std::exchange tests and clears the flag together. So only the 14 queued after a refused
        // range feeds the report, and any other 14 is a Range Reset.
        if (std::exchange(m_bLimitsForRefusal, false)) {
            const QString unit = hart::GetCodeName(hart::UnitTable(), item(1).GetXInt8());
            const auto number = [](float v) { return QString::number(static_cast<double>(v)); };
            m_strSensorLimits = QStringLiteral("sensor limits %1 to %2 %3, minimum span %4 %3")
                                    .arg(number(item(3).GetFloat()), number(item(2).GetFloat()), unit,
                                         number(item(4).GetFloat()));
            break;
        }
        // Range Reset: the device's limits become the range and count as an edit once loaded, so
        // the next Apply writes them with 35.
        m_nRangeUnit = item(1).GetXInt8();
        SetRangeUnitLabels(UnitLabel(hart::GetCodeName(hart::UnitTable(), m_nRangeUnit)));
        m_fUpperRange = item(2).GetFloat();
        // The flow and capacitive pressure transmitters measure from zero.
        m_fLowerRange = m_nDeviceType == 107 || m_nDeviceType == 96 ? 0.0f : item(3).GetFloat();
        m_bRangeChanged = m_bLoaded;
        if (m_bLoaded)
            SetModified(true);
        Fields().UpdateOne(m_upper, false);
        Fields().UpdateOne(m_lower, false);
        break;
    case 15: {
        // Each field not edited since the last Apply takes the device's value. From this answer
        // on, m_bLoaded lets edits count.
        if (!m_bTransferChanged)
            m_transfer->setCurrentIndex(hart::FindCodeIndex(hart::TransferFunctionTable(), item(1).GetXInt8()));
        const int rangeUnit = item(2).GetXInt8();
        if (!m_bUnitChanged)
            SelectUnit(rangeUnit);
        // Range values the user has typed keep the unit they were typed in.
        if (!m_bRangeChanged) {
            m_nRangeUnit = rangeUnit;
            SetRangeUnitLabels(UnitLabel(hart::GetCodeName(hart::UnitTable(), rangeUnit)));
            m_fUpperRange = item(3).GetFloat();
            m_fLowerRange = item(4).GetFloat();
            Fields().UpdateOne(m_upper, false);
            Fields().UpdateOne(m_lower, false);
        }
        if (!m_bDampingChanged) {
            m_fDamping = item(5).GetFloat();
            Fields().UpdateOne(m_damping, false);
        }
        m_bLoaded = true;
        // The report needs at least one outcome, no settle in progress and no write left in the
        // queue, so the writes of an Apply are reported together after their read-back.
        if (!m_outcomes.empty() && !m_bSettling && !WritesQueued())
            ShowOutcome();
        break;
    }
    // The device's echo replaces the typed value. Returning skips SendOrFinish; the settle timer
    // sends the next command.
    case 34:
        m_fDamping = item(0).GetFloat();
        Fields().UpdateOne(m_damping, false);
        NoteWrite(command, false);
        WriteAnswered();
        return;
    case 35:
        m_nRangeUnit = item(0).GetXInt8();
        SetRangeUnitLabels(UnitLabel(hart::GetCodeName(hart::UnitTable(), m_nRangeUnit)));
        // A unit still to be written must not be replaced in the list by the range's.
        if (!m_CommandQueue.Contains(44))
            SelectUnit(m_nRangeUnit);
        m_fUpperRange = item(1).GetFloat();
        m_fLowerRange = item(2).GetFloat();
        Fields().UpdateOne(m_upper, false);
        Fields().UpdateOne(m_lower, false);
        NoteWrite(command, false);
        WriteAnswered();
        return;
    case 44: {
        const int unit = item(0).GetXInt8();
        // Example: 44 is sent with code 12 and answered with 7. It is sent again on the first two
        // mismatches. On the third it is noted as refused, and 3, 2 and 15 show the unit the
        // device kept.
        if (unit == m_nUnitCode) {
            SelectUnit(unit);
            const QString label = UnitLabel(hart::GetCodeName(hart::UnitTable(), unit));
            m_pvUnit->setText(label);
            SetRangeUnitLabels(label);
            NoteWrite(command, false);
            WriteAnswered();
            return;
        }
        if (++m_nUnitRepeats <= kMaxUnitRepeats) {
            QueueCommand(44);
        } else {
            ReportCommandError(4, QString::number(command));
            m_unit->setFocus();
            m_bWritePending = false;
            NoteWrite(command, true);
            for (int c : {3, 2, 15})
                QueueCommand(c);
        }
        break;
    }
    case 47:
        m_transfer->setCurrentIndex(hart::FindCodeIndex(hart::TransferFunctionTable(), item(0).GetXInt8()));
        NoteWrite(command, false);
        WriteAnswered();
        return;
    case 152:
    case 162: {
        // A variable code missing from the table leaves the selection unchanged.
        const int variableRow = hart::FindCodeIndex(hart::VariableCodeTable(), item(0).GetXInt8());
        if (variableRow >= 0)
            m_variable->setCurrentIndex(variableRow);
        ShowSensor(item(1).GetXInt8());
        // Only the write 152 settles; the read 162 goes on with the queue.
        if (command == 152) {
            NoteWrite(command, false);
            WriteAnswered();
            return;
        }
        break;
    }
    default: break;
    }
    SendOrFinish();
}

// m_bSettling holds back sends from Apply, Range Reset and the refresh until the settle timer
// fires.
void CTransmitterSetup::WriteAnswered() {
    m_bSettling = true;
    SetTimer(kSettleTimer, kSettleMs);
}

void CTransmitterSetup::OnTimer(int id) {
    if (id == kSettleTimer) {
        KillTimer(kSettleTimer);
        m_bSettling = false;
        QueueCommand(3);
        QueueCommand(2);
        // Every write is read back before the page says it was written.
        QueueCommand(15);
        // Cleared here so the reads 3 and 2 just queued are sent rather than dropped by
        // PrepareRequest.
        m_bWritePending = false;
        if (LinkFree())
            SendOrFinish();
        return;
    }
    // Refresh reads go out only when no Apply runs, no write settles and the link is idle.
    if (id != kRefreshTimer || m_bApplying || m_bSettling || !LinkFree())
        return;
    // Whatever is still queued goes out with the reads: nothing else is in flight.
    QueueCommand(3);
    QueueCommand(2);
    SendQueued();
}

// After a failed exchange no write is pending any more, and SendOrFinish continues the queue or
// ends the Apply.
void CTransmitterSetup::OnFail(int state) {
    CTransmitterPage::OnFail(state);
    m_bWritePending = false;
    SendOrFinish();
}

// Only queues 14. Its answer fills the range and marks it edited, so the values reach the device
// only with the next Apply.
void CTransmitterSetup::OnRangeReset() {
    QueueCommand(14);
    if (LinkFree() && !m_bSettling)
        SendQueued();
}

// The refresh stops while the modal dialog is open and restarts afterwards, in both branches.
void CTransmitterSetup::OnLowCutMode() {
    KillTimer(kRefreshTimer);
    if (Comm().IsTemperatureOrLevelDevice(Comm().GetPollingAddress())) {
        vmc::ShowBox(vmc::ProgramTitle(), QStringLiteral("This function is only for Pressure Transmitter"));
    } else {
        CLowCutModeDlg dlg(Host(), this);
        dlg.exec();
    }
    SetTimer(kRefreshTimer, kRefreshMs);
}

// Focus entering a watched control stops the refresh. Focus leaving restarts it unless a popup,
// such as an open combo list, took the focus, the page is hidden, or an Apply is running.
bool CTransmitterSetup::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        KillTimer(kRefreshTimer);
    } else if (event->type() == QEvent::FocusOut) {
        const auto* focus = static_cast<QFocusEvent*>(event);
        // Only the page on show refreshes (the sheet may already be going away here).
        if (focus->reason() != Qt::PopupFocusReason && isVisible() && !m_bApplying)
            SetTimer(kRefreshTimer, kRefreshMs);
    }
    // Nothing is consumed here; every event goes on to the base filter.
    return CTransmitterPage::eventFilter(watched, event);
}

// True while any write is still queued, whatever reads surround it.
bool CTransmitterSetup::WritesQueued() const {
    for (int c : m_CommandQueue.Values())
        if (IsWrite(c))
            return true;
    return false;
}

// Stores the response code with the write. An accepted write with a non-zero code is reported with
// that code's text.
void CTransmitterSetup::NoteWrite(int command, bool refused) {
    m_outcomes.push_back({command, Host().Relay().LastResponseCode(), refused});
}

// Describes what the page holds now for a write's field. ShowOutcome calls it after the read-back,
// so it shows the device's values rather than the typed ones.
QString CTransmitterSetup::FieldNow(int command) const {
    const auto number = [](float v) { return QString::number(static_cast<double>(v)); };
    switch (command) {
    case 34: return QStringLiteral("Damping %1 s").arg(number(m_fDamping));
    case 35: {
        const QString unit = hart::GetCodeName(hart::UnitTable(), m_nRangeUnit);
        // Example: upper 100, lower 0 and unit name kPa give URV 100 kPa, LRV 0 kPa; %3 is used
        // twice.
        return QStringLiteral("URV %1 %3, LRV %2 %3").arg(number(m_fUpperRange), number(m_fLowerRange), unit);
    }
    case 44: return QStringLiteral("Unit %1").arg(m_unit->currentText());
    case 47: return QStringLiteral("Transfer Fn %1").arg(m_transfer->currentText());
    case 152: return QStringLiteral("Sensor Type %1").arg(m_sensor->currentText());
    default: return {};
    }
}

void CTransmitterSetup::ShowOutcome() {
    const auto name = [](int command) -> QString {
        switch (command) {
        case 34: return QStringLiteral("Damping");
        case 35: return QStringLiteral("Range");
        case 44: return QStringLiteral("Unit");
        case 47: return QStringLiteral("Transfer Fn");
        // Any other command here can only be 152, the last write that reaches the outcome list.
        default: return QStringLiteral("Sensor Type");
        }
    };
    QStringList written;
    QStringList refused;
    for (const WriteOutcome& o : m_outcomes) {
        if (!o.refused) {
            QString text = FieldNow(o.command);
            // A write taken with a warning (a span below the sensor's minimum) says so.
            if (o.responseCode != 0)
                text += QStringLiteral(" (%1)").arg(hart::ResponseCodeText(o.command, o.responseCode).trimmed());
            written << text;
            continue;
        }
        // On a refusal, response code 0 is taken to be the unit mismatch of case 44.
        QString reason = o.responseCode == 0 ? QStringLiteral("the device kept another unit")
                                             : hart::ResponseCodeText(o.command, o.responseCode).trimmed();
        // The seven-character Error: prefix is cut, since the line already says refused.
        if (reason.startsWith(QLatin1String("Error: ")))
            reason = reason.mid(7);
        if (reason.isEmpty())
            reason = QStringLiteral("response code %1").arg(o.responseCode);
        // The limits appear only after a refused range whose 14 answer arrived.
        if (o.command == 35 && !m_strSensorLimits.isEmpty())
            reason += QStringLiteral(" (%1)").arg(m_strSensorLimits);
        refused << QStringLiteral("%1 refused: %2. The device keeps %3").arg(name(o.command), reason, FieldNow(o.command));
    }
    QStringList lines;
    if (!written.isEmpty())
        lines << QStringLiteral("Written and read back: ") + written.join(QStringLiteral(", "));
    lines += refused;
    m_result->setText(lines.join(QLatin1Char('\n')));
    // Cleared so the next Apply starts a fresh report and fresh limits.
    m_outcomes.clear();
    m_strSensorLimits.clear();
    // Offered once per Apply that changed the range or transfer function, after its report is
    // shown.
    if (std::exchange(m_bLoopPromptAfter, false))
        loop_prompts::MayReturnToAutomatic(Host(), Host().CurrentDevice());
}
