/*
 * Shows the sensor limits, serial number, alarm selection, write protection and sensor type of the
 * current device, and writes the two selections back. OnInitDialog queues reads 14 and 15, plus
 * 162 for the maker's own devices. The page's queue calls PrepareRequest before each command and
 * OnReceive with each answer, which fills the members and calls SendQueued for the next. A user
 * choice in either drop list queues 158 or 159 once command 15 has loaded. Each write, answered or
 * refused, is noted and followed by a fresh 15, whose answer puts the outcome into words under the
 * fields.
 */
#include "pages/transmitter/SensorOutputInformation.h"

#include "hart/CodeTables.h"
#include "hart/widgets/CodeCombos.h"
#include "pages/transmitter/Form.h"
#include "pages/transmitter/PageText.h"
#include "pages/transmitter/TransmitterIds.h"
#include "platform/MessageBox.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace res;

CSensorOutputInformation::CSensorOutputInformation(IPageHost& host, QWidget* parent)
    : CTransmitterPage(host, QStringLiteral("Sensor && Output Information"), parent) {
    setObjectName(QString::number(IDD_SENSOR_OUTPUT_INFO));
    Build();
}

void CSensorOutputInformation::Build() {
    auto* grid = new QGridLayout;
    // Nothing writes these values back: they are shown, not edited.
    m_limitEdits[0] = form::Edit(this, IDC_SENSOR_SERIAL, true);
    m_limitEdits[1] = form::Edit(this, IDC_SENSOR_MIN_SPAN, true);
    m_limitEdits[2] = form::Edit(this, IDC_SENSOR_UPPER, true);
    m_limitEdits[3] = form::Edit(this, IDC_SENSOR_LOWER, true);
    // The three unit labels all take the one unit code from command 14's answer.
    m_unitLabels[0] = form::Label(this, IDC_SENSOR_SPAN_UNIT);
    m_unitLabels[1] = form::Label(this, IDC_SENSOR_UPPER_UNIT);
    m_unitLabels[2] = form::Label(this, IDC_SENSOR_LOWER_UNIT);
    m_sensorType = form::Edit(this, IDC_SENSOR_TYPE, true);
    m_alarm = form::DropList(this, IDC_SENSOR_ALARM);
    m_writeProtect = form::DropList(this, IDC_SENSOR_WRITE_PROTECT);

    int row = 0;
    form::Row(grid, row++, QStringLiteral("Serial No. :"), m_limitEdits[0]);
    form::Row(grid, row++, QStringLiteral("Minimum Span :"), m_limitEdits[1], m_unitLabels[0]);
    form::Row(grid, row++, QStringLiteral("Upper Limit :"), m_limitEdits[2], m_unitLabels[1]);
    form::Row(grid, row++, QStringLiteral("Lower Limit :"), m_limitEdits[3], m_unitLabels[2]);
    form::Row(grid, row++, QStringLiteral("Sensor Type :"), m_sensorType);
    form::Row(grid, row++, QStringLiteral("Alarm Selection :"), m_alarm);
    form::Row(grid, row++, QStringLiteral("Write Protect :"), m_writeProtect);

    // The zero-stability controls and "GAIN" belong to service builds; they stay hidden.
    auto* zero =
        form::Named(new QGroupBox(QStringLiteral(" Zero Stability Percent "), this), IDC_SENSOR_ZERO_GROUP);
    auto* zeroGrid = new QGridLayout(zero);
    form::Row(zeroGrid, 0, QStringLiteral("Percent Set:"), form::Edit(zero, IDC_SENSOR_PERCENT_SET),
              form::Label(zero, IDC_SENSOR_ZERO_GROUP + 1, QStringLiteral("( % )")));
    zeroGrid->addWidget(form::Button(zero, IDC_SENSOR_READ_PERCENT, QStringLiteral("Read Percent")), 1, 1);
    auto* gain = form::Button(this, IDC_SENSOR_GAIN, QStringLiteral("GAIN"));

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(zero);
    layout->addWidget(gain);
    m_result = form::Label(this, IDC_SENSOR_RESULT);
    m_result->setWordWrap(true);
    layout->addWidget(m_result);
    layout->addStretch(1);

    // The bindings tie members to edits, so UpdateData and UpdateOne copy values between them. The
    // serial number is bound as unsigned.
    Fields().UInt(&m_nSerial, m_limitEdits[0]);
    Fields().Float(&m_fMinimumSpan, m_limitEdits[1]);
    Fields().Float(&m_fUpperLimit, m_limitEdits[2]);
    Fields().Float(&m_fLowerLimit, m_limitEdits[3]);
    Fields().Text(&m_strSensorType, m_sensorType);

    // QComboBox::activated fires only on a user choice, so rows selected from answers through
    // setCurrentIndex queue no write. m_bLoaded also holds back choices made before command 15
    // answers.
    connect(m_alarm, &QComboBox::activated, this, [this] {
        // Only the dual temperature transmitter takes its alarm selection by command.
        if (m_bLoaded && Comm().GetDeviceTypeCode(Comm().GetPollingAddress()) == 115) {
            QueueCommand(158);
            SetModified(true);
        }
    });
    // Write protection is queued for any device, once loaded.
    connect(m_writeProtect, &QComboBox::activated, this, [this] {
        if (m_bLoaded) {
            QueueCommand(159);
            SetModified(true);
        }
    });
}

void CSensorOutputInformation::OnInitDialog() {
    CTransmitterPage::OnInitDialog();
    // Both lists are refilled on every open and left without a selection until command 15 answers.
    hart::FillCodeCombo(hart::WriteProtectTable(), m_writeProtect);
    m_writeProtect->setCurrentIndex(-1);
    hart::FillCodeCombo(hart::AlarmSelectTable(), m_alarm);
    m_alarm->setCurrentIndex(-1);
    // Cleared so that a choice made before the first command 15 answer queues nothing.
    m_bLoaded = false;
    QueueCommand(14);
    QueueCommand(15);
    // Other makers' devices do not know the maker's sensor-type command.
    if (Comm().IsKorvexDevice(Comm().GetPollingAddress()))
        QueueCommand(162);
    // Both controls are found by their objectName, the id as text, so each of these ids must name
    // one child of the page.
    for (int id : {IDC_SENSOR_ZERO_GROUP, IDC_SENSOR_GAIN})
        findChild<QWidget*>(QString::number(id))->hide();
    // Pushes the members into the edits, showing what they held before the reads answer.
    UpdateData(false);
}

// Combo rows follow the table's order, as this lookup and PrepareRequest's indexing both rely on.
// The alarm flag picks which table.
void CSensorOutputInformation::SelectCode(QComboBox* list, int code, bool alarm) {
    const int row = hart::FindCodeIndex(alarm ? hart::AlarmSelectTable() : hart::WriteProtectTable(), code);
    if (row >= 0)
        list->setCurrentIndex(row);
}

// Runs before a queued command goes out. The data written here and the byte count make up the
// request, and false drops the command unsent.
bool CSensorOutputInformation::PrepareRequest(int command, int& byteCount) {
    CHartComm& comm = Comm();
    byteCount = 0;
    switch (command) {
    // Command 162 carries one data byte of 1.
    case 162:
        comm.SetRequestOffset(0);
        comm.SetXInt8(1);
        byteCount = 1;
        return true;
    case 158: {
        const int row = m_alarm->currentIndex();
        // With no row chosen there is nothing to write, and the command is dropped.
        if (row < 0)
            return false;
        comm.SetRequestOffset(0);
        comm.SetXInt8(hart::AlarmSelectTable()[static_cast<std::size_t>(row)].code);
        byteCount = 1;
        return true;
    }
    case 159: {
        const int row = m_writeProtect->currentIndex();
        if (row < 0)
            return false;
        const int code = hart::WriteProtectTable()[static_cast<std::size_t>(row)].code;
        // Codes 0 and 1 are never sent. ContinueAfterDrop lets the queue go on to the queued 15.
        if (code == 0 || code == 1) {
            // The jumper decides; read back what the device really has.
            m_writeProtect->setFocus();
            vmc::PlainBox(QStringLiteral("Can't select a H/W Setup!"));
            QueueCommand(15);
            ContinueAfterDrop();
            return false;
        }
        comm.SetRequestOffset(0);
        comm.SetXInt8(code);
        byteCount = 1;
        return true;
    }
    // Reads such as 14 and 15 carry no data, so byteCount stays 0.
    default: return true;
    }
}

void CSensorOutputInformation::OnReceive(int command, int dataCount) {
    CHartComm& comm = Comm();
    // An answer without data is an error. A write is noted as refused, so the read-back through 15
    // still reports it, and the queue goes on.
    if (dataCount <= 0) {
        ReportCommandError(4, QString::number(command));
        if (command == 158 || command == 159) {
            (command == 158 ? m_alarm : m_writeProtect)->setFocus();
            NoteWrite(command, true);
            SendQueued();
            return;
        }
        if (command == 158)
            m_alarm->setFocus();
        else if (command == 159 || command == 162)
            m_writeProtect->setFocus();
        else if (command == 14 || command == 15)
            SendQueued();
        return;
    }
    switch (command) {
    case 14: {
        // The offsets step by one across values of different sizes (a three-byte serial, then a
        // one-byte unit), so they number fields of the answer, not bytes.
        comm.SetResponseOffset(0);
        m_nSerial = static_cast<quint32>(comm.GetXInt24());
        comm.SetResponseOffset(1);
        const QString unit = UnitLabel(hart::GetCodeName(hart::UnitTable(), comm.GetXInt8()));
        for (QLabel* l : m_unitLabels)
            l->setText(unit);
        comm.SetResponseOffset(2);
        m_fUpperLimit = comm.GetFloat();
        comm.SetResponseOffset(3);
        m_fLowerLimit = comm.GetFloat();
        comm.SetResponseOffset(4);
        m_fMinimumSpan = comm.GetFloat();
        // All four edits take their values, the serial number included.
        for (QLineEdit* e : m_limitEdits)
            Fields().UpdateOne(e, false);
        break;
    }
    case 15:
        comm.SetResponseOffset(0);
        SelectCode(m_alarm, comm.GetXInt8(), true);
        comm.SetResponseOffset(6);
        SelectCode(m_writeProtect, comm.GetXInt8(), false);
        // From here user choices queue writes. Pending outcomes are shown now, while both lists
        // hold what the device has just reported.
        m_bLoaded = true;
        if (!m_outcomes.empty())
            ShowOutcomes();
        break;
    case 158:
    case 159:
        comm.SetResponseOffset(0);
        // The device's echo selects the row it took, and NoteWrite then queues 15 to read
        // everything back.
        SelectCode(command == 158 ? m_alarm : m_writeProtect, comm.GetXInt8(), command == 158);
        NoteWrite(command, false);
        break;
    case 162: {
        comm.SetResponseOffset(1);
        const int code = comm.GetXInt8();
        const int address = comm.GetPollingAddress();
        // The sensor-type code is named from the pressure table or the temperature table, by the
        // kind of device at the current address.
        m_strSensorType = hart::GetCodeName(
            comm.IsPressureDevice(address) ? hart::SensorCodeTable() : hart::TempSensorTable(), code);
        Fields().UpdateOne(m_sensorType, false);
        break;
    }
    default: break;
    }
    // Every handled answer moves the queue on.
    SendQueued();
}

bool CSensorOutputInformation::OnApply() {
    // Cleared first, so the result text covers only the writes of this apply.
    m_result->clear();
    return CTransmitterPage::OnApply();
}

QString CSensorOutputInformation::ResultText() const { return m_result->text(); }

void CSensorOutputInformation::NoteWrite(int command, bool refused) {
    // The response code is taken now, while it still belongs to this write's answer.
    // QueueCommandFirst puts the read-back ahead of anything already queued.
    m_outcomes.push_back({command, refused, Host().Relay().LastResponseCode()});
    QueueCommandFirst(15);
}

void CSensorOutputInformation::ShowOutcomes() {
    // Successful writes share one leading line, such as "Written and read back: Alarm Select …,
    // Write Protect …". Each refusal gets its own line, giving the reason and the choice now
    // shown.
    QStringList written;
    QStringList lines;
    for (const Outcome& o : m_outcomes) {
        const bool alarm = o.command == 158;
        const QString name = alarm ? QStringLiteral("Alarm Select") : QStringLiteral("Write Protect");
        const QString now = name + QLatin1Char(' ') + (alarm ? m_alarm : m_writeProtect)->currentText();
        if (o.refused)
            lines << RefusedText(name, RefusalReason(o.command, o.responseCode), now);
        else
            written << now;
    }
    if (!written.isEmpty())
        lines.prepend(WrittenText(written.join(QStringLiteral(", "))));
    m_result->setText(lines.join(QLatin1Char('\n')));
    // Emptying the outcomes keeps a later command 15 from repeating this text.
    m_outcomes.clear();
}
