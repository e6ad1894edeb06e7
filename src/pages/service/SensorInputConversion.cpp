/*
 * Builds the "Sensor Input Conversion" page: a header of variable, sensor type, unit, base value
 * and delay, over a table of twenty points split into two blocks of ten. A CPointTransfer runs
 * reads and writes frame by frame and calls back SendFrame, which queues the converter read or
 * write command. PrepareRequest then fills the request from m_frame together with m_nReadVariable
 * (read) or m_header (write), and OnReceive parses the answer, sets the header controls from it
 * and hands the points back to the transfer. The sheet's Read and Write buttons reach the page as
 * WM_SHEET_READ and WM_SHEET_WRITE messages. While a transfer runs, the page cannot be left, and a
 * link failure ends the transfer through OnFail.
 */
#include "pages/service/SensorInputConversion.h"

#include "hart/CodeTables.h"
#include "hart/LinkRelay.h"
#include "hart/MakerCommands.h"
#include "hart/widgets/CodeCombos.h"
#include "pages/common/ReadSetupSheet.h"
#include "platform/MessageBox.h"
#include "resources/ControlIds.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

using namespace hart::maker;

// Control ids of each table row as count, value, use; the array index is the number shown in the
// "No." column, so rows 0 to 9 fill the left block and rows 10 to 19 the right one.
const std::array<CSensorCalibrationADCount::RowIds, CSensorCalibrationADCount::kRows> CSensorCalibrationADCount::kRowIds{{
    {1044, 1056, 1067}, {1047, 1057, 1087}, {1048, 1058, 1088}, {1049, 1060, 1089}, {1050, 1061, 1090},
    {1051, 1062, 1091}, {1052, 1063, 1092}, {1053, 1064, 1093}, {1054, 1065, 1094}, {1055, 1066, 1095},
    {1126, 1127, 1039}, {1096, 1106, 1116}, {1097, 1107, 1355}, {1098, 1108, 1118}, {1129, 1128, 1046},
    {1130, 1131, 1059}, {1132, 1133, 1068}, {1134, 1135, 1099}, {1136, 1137, 1362}, {1138, 1139, 1100},
}};

namespace {

// Only for this device type does the page enable the button that switches the sensor combo between
// the KL and the MS list.
constexpr int kDeviceTypeWithSensorList = 97;
// Upper bound of the delay field; Fields().Int takes 0 to 60000 ms, and anything else fails
// UpdateData(true).
constexpr int kMaxDelayMs = 60000;

// Names the widget after its control id and returns it, so creation and naming fit in one
// expression.
template <class W> W* Named(W* w, int id) {
    w->setObjectName(res::IdName(id));
    return w;
}

QString NoVariableText() { return QStringLiteral("Transmitter 구분를 선택하십시오"); }

} // namespace

// m_form is declared before m_transfer, so it is already built when the transfer receives it;
// swapping the two declarations would hand the transfer an unconstructed form.
CSensorCalibrationADCount::CSensorCalibrationADCount(IPageHost& host, QWidget* parent)
    : CHartPage(host, QStringLiteral("Sensor Input Conversion"), parent), m_form(this),
      m_transfer(this, m_form, kConverterPointsPerFrame) {
    setObjectName(res::IdName(IDD));
    m_wndVariable = Named(new QComboBox(this), IDC_VARIABLE);
    m_wndSensor = Named(new QComboBox(this), IDC_SENSOR);
    m_wndUnit = Named(new QComboBox(this), IDC_UNIT);
    m_wndBase = Named(new QLineEdit(this), IDC_BASE);
    m_wndBase->setAlignment(Qt::AlignRight);
    // The spin only writes its value as text into the base edit (see the valueChanged connection
    // below); m_fBase takes it on the next UpdateData(true).
    m_wndBaseSpin = Named(new QSpinBox(this), IDC_BASE_SPIN);
    m_wndBaseUnit = Named(new QLabel(QStringLiteral("(Unit)"), this), IDC_BASE_UNIT);
    m_wndDelay = Named(new QLineEdit(this), IDC_DELAY);
    m_wndDelay->setAlignment(Qt::AlignRight);
    m_wndSensorList = Named(new QPushButton(QStringLiteral("KL Sensor"), this), IDC_SENSOR_LIST);
    m_wndSensorList->setAutoDefault(false);
    m_wndSensorList->setEnabled(false);

    auto* top = new QGridLayout;
    top->addWidget(new QLabel(QStringLiteral("Xmitter Var :"), this), 0, 0);
    top->addWidget(m_wndVariable, 0, 1);
    top->addWidget(new QLabel(QStringLiteral("Sensor Type :"), this), 0, 2);
    top->addWidget(m_wndSensor, 0, 3);
    top->addWidget(m_wndSensorList, 0, 4);
    top->addWidget(new QLabel(QStringLiteral("Unit :"), this), 1, 0);
    top->addWidget(m_wndUnit, 1, 1);
    top->addWidget(new QLabel(QStringLiteral("Base Value :"), this), 1, 2);
    auto* base = new QHBoxLayout;
    base->addWidget(m_wndBase, 1);
    base->addWidget(m_wndBaseSpin);
    base->addWidget(m_wndBaseUnit);
    top->addLayout(base, 1, 3);
    top->addWidget(new QLabel(QStringLiteral("Delay time :"), this), 2, 0);
    auto* delay = new QHBoxLayout;
    delay->addWidget(m_wndDelay, 1);
    delay->addWidget(new QLabel(QStringLiteral("(ms)"), this));
    top->addLayout(delay, 2, 1);

    auto* table = new QGroupBox(this);
    auto* blocks = new QHBoxLayout(table);
    for (int block = 0; block < 2; ++block) {
        auto* grid = new QGridLayout;
        const char* headings[] = {"No.", "AD Count", "Xtmr Value", "Use"};
        for (int c = 0; c < 4; ++c)
            grid->addWidget(new QLabel(QString::fromLatin1(headings[c]), this), 0, c, Qt::AlignCenter);
        for (int line = 0; line < kRows / 2; ++line) {
            const int row = block * (kRows / 2) + line;
            const RowIds& ids = kRowIds[static_cast<std::size_t>(row)];
            auto* count = Named(new QLineEdit(this), ids.count);
            auto* value = Named(new QLineEdit(this), ids.value);
            auto* use = Named(new QCheckBox(this), ids.use);
            // Count and value are read-only: they change only through answers, and the user edits
            // only the "Use" ticks.
            for (QLineEdit* e : {count, value}) {
                e->setAlignment(Qt::AlignRight);
                e->setReadOnly(true);
                e->setMinimumWidth(80);
            }
            m_form.AddRow(count, value, use);
            grid->addWidget(new QLabel(QString::number(row), this), line + 1, 0, Qt::AlignCenter);
            grid->addWidget(count, line + 1, 1);
            grid->addWidget(value, line + 1, 2);
            grid->addWidget(use, line + 1, 3, Qt::AlignCenter);
        }
        blocks->addLayout(grid);
    }

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(table, 1);

    // Binding the base and delay edits lets UpdateData(true) in TakeHeader check both, with a box
    // naming the bad one.
    Fields().Float(&m_fBase, m_wndBase);
    Fields().Int(&m_nDelayMs, m_wndDelay, 0, kMaxDelayMs);

    // Every frame the transfer decides on goes out through SendFrame, and its result is returned
    // to the transfer unchanged.
    m_transfer.SetSender([this](CPointTransfer::Op op, int index, int count) { return SendFrame(op, index, count); });
    m_transfer.SetNoPointsText(QStringLiteral("The transmitter sent no points; the table transfer stopped."));
    connect(m_wndSensorList, &QPushButton::clicked, this, &CSensorCalibrationADCount::OnSensorList);
    connect(m_wndBaseSpin, &QSpinBox::valueChanged, this,
            [this](int v) { m_wndBase->setText(QString::number(v)); });
}

// Asked anew on each call, so every combo fill and code lookup follows the host's current device.
int CSensorCalibrationADCount::DeviceType() const { return Comm().GetDeviceTypeCode(Host().CurrentDevice()); }

void CSensorCalibrationADCount::OnInitDialog() {
    CHartPage::OnInitDialog();
    hart::FillCodeCombo(hart::VariableCodeTable(), m_wndVariable);
    // Sensor and unit are left with no selection, so TakeHeader refuses a write until the user
    // picks them or a read fills them.
    m_wndVariable->setCurrentIndex(1); // "PV"
    FillSensors(false);
    if (DeviceType() == kDeviceTypeWithSensorList) {
        m_wndSensorList->setEnabled(true);
        m_wndSensorList->setText(QStringLiteral("KL Sensor"));
    }
    hart::FillUnitCombo(DeviceType(), m_wndUnit);
    m_wndUnit->setCurrentIndex(-1);
    {
        // Without the blocker, setting the range and value would fire valueChanged and write "1"
        // into the base edit.
        const QSignalBlocker block(m_wndBaseSpin);
        m_wndBaseSpin->setRange(-30, 100);
        m_wndBaseSpin->setValue(1);
    }
    UpdateData(false);
    // The first fill is not counted as an edit, so OnWrite's AnyModified sees only the user's
    // changes.
    m_form.ClearModified();
    m_form.SetTracking(false);
    if (CReadSetupSheet* sheet = CReadSetupSheet::Of(this))
        m_transfer.SetButtons(sheet->ReadButton(), sheet->WriteButton());
}

// Answers go to this page again. Read stays enabled while a read is running, and Write only when
// no transfer runs and the transfer's write list holds points.
bool CSensorCalibrationADCount::OnSetActive() {
    BecomeReceiver();
    if (CReadSetupSheet* sheet = CReadSetupSheet::Of(this)) {
        m_transfer.SetButtons(sheet->ReadButton(), sheet->WriteButton());
        sheet->ReadButton()->setEnabled(!IsBusy() || m_transfer.Operation() == CPointTransfer::Op::Read);
        sheet->WriteButton()->setEnabled(!IsBusy() && !m_transfer.WriteList().empty());
    }
    return true;
}

// Delegates to the base page only when no transfer runs.
bool CSensorCalibrationADCount::OnKillActive() {
    // The table is half transferred: the page stays until the transfer ends.
    if (IsBusy())
        return false;
    return CHartPage::OnKillActive();
}

// m_bMSMode records which list the combo holds; TakeHeader and OnReceive decode combo rows by it.
// The selection is cleared so that a row picked in one list is never decoded with the other.
void CSensorCalibrationADCount::FillSensors(bool ms) {
    m_bMSMode = ms;
    if (ms)
        hart::FillMSSensorCombo(m_wndSensor);
    else
        hart::FillSensorCombo(DeviceType(), m_wndSensor);
    m_wndSensor->setCurrentIndex(-1);
}

// Toggles the list and labels the button with the list now shown.
void CSensorCalibrationADCount::OnSensorList() {
    FillSensors(!m_bMSMode);
    m_wndSensorList->setText(m_bMSMode ? QStringLiteral("MS Sensor") : QStringLiteral("KL Sensor"));
}

// Returns 1 for the two sheet messages it handles and 0 for any other, so unhandled messages go
// on.
vmc::LRESULT CSensorCalibrationADCount::OnOtherMessage(unsigned msg, vmc::WPARAM, vmc::LPARAM) {
    if (msg == vmc::WM_SHEET_READ)
        OnRead();
    else if (msg == vmc::WM_SHEET_WRITE)
        OnWrite();
    else
        return 0;
    return 1;
}

// A second Read while busy is ignored. With no valid variable row, Write is disabled as well,
// since nothing valid can be written.
void CSensorCalibrationADCount::OnRead() {
    if (IsBusy())
        return;
    const int row = m_wndVariable->currentIndex();
    const hart::CodeTable variables = hart::VariableCodeTable();
    if (row < 0 || row >= static_cast<int>(variables.size())) {
        if (CReadSetupSheet* sheet = CReadSetupSheet::Of(this))
            sheet->WriteButton()->setEnabled(false);
        vmc::PlainBox(NoVariableText());
        m_wndVariable->setFocus();
        return;
    }
    // Kept for PrepareRequest, which sends it as the first byte of each read frame.
    m_nReadVariable = variables[static_cast<std::size_t>(row)].code;
    if (!m_transfer.WriteList().empty())
        m_form.ClearTable();
    m_transfer.StartRead();
}

// Checks in order variable, sensor, unit, then the base and delay fields, and stops at the first
// bad one with a box and the focus on that control; h is only partly filled on failure.
bool CSensorCalibrationADCount::TakeHeader(Header& h) {
    const hart::CodeTable variables = hart::VariableCodeTable();
    const int variableRow = m_wndVariable->currentIndex();
    if (variableRow < 0 || variableRow >= static_cast<int>(variables.size())) {
        vmc::PlainBox(NoVariableText());
        m_wndVariable->setFocus();
        return false;
    }
    h.variable = variables[static_cast<std::size_t>(variableRow)].code;
    const int sensorRow = m_wndSensor->currentIndex();
    // No row selected gives -1; the row is decoded by whichever list the combo currently holds.
    h.sensor = sensorRow < 0 ? -1
               : m_bMSMode   ? hart::GetMSSensorCode(sensorRow)
                             : hart::GetSensorCode(DeviceType(), sensorRow);
    if (h.sensor < 0) {
        vmc::PlainBox(QStringLiteral("Sensor 구분을 선택하십시오"));
        m_wndSensor->setFocus();
        return false;
    }
    bool ok = false;
    // ok stays false both when no unit is selected and when the unit's name has no numeric code,
    // so one box covers both cases.
    h.unit = m_wndUnit->currentIndex() < 0
                 ? -1
                 : hart::GetNameCode(hart::UnitTable(), m_wndUnit->currentText()).toInt(&ok);
    if (!ok) {
        vmc::PlainBox(QStringLiteral("Transmitter 단위를 선택하십시오"));
        m_wndUnit->setFocus();
        return false;
    }
    // Base value and delay: a box names a bad one and it gets the focus.
    if (!UpdateData(true))
        return false;
    h.base = m_fBase;
    return true;
}

// A write needs either edited rows or a non-empty write list; otherwise only the warning shows.
void CSensorCalibrationADCount::OnWrite() {
    if (IsBusy())
        return;
    if (!m_form.AnyModified() && m_transfer.WriteList().empty()) {
        vmc::ShowBox(vmc::ProgramTitle(), QStringLiteral("수정한 데이터가 없습니다"), vmc::BoxIcon::Warning);
        return;
    }
    // Every choice is checked before the first frame: a write never stops halfway for one.
    Header h;
    if (!TakeHeader(h))
        return;
    // m_header changes only after every check passed, so a refused attempt leaves the previous
    // header in place.
    m_header = h;
    m_transfer.SetDelayMs(m_nDelayMs);
    m_transfer.StartWrite(true, QStringLiteral("수정한 데이터가 없습니다"));
}

// m_frame is set before queueing because PrepareRequest reads it when the command goes out. The
// queue is emptied so only this frame's command is pending.
bool CSensorCalibrationADCount::SendFrame(CPointTransfer::Op op, int index, int count) {
    m_frame = {op, index, count};
    BecomeReceiver();
    m_CommandQueue.RemoveAll();
    QueueCommand(op == CPointTransfer::Op::Write ? kConverterWrite : kConverterRead);
    // Another window's transaction still open (the dynamic variables' poll): the frame follows
    // its answer.
    if (!LinkFree())
        return true;
    return SendNextCommand();
}

// A read request is three bytes: variable, 0, and the low byte of the first point index of the
// frame.
bool CSensorCalibrationADCount::PrepareRequest(int command, int& byteCount) {
    CHartComm& comm = Comm();
    if (command == kConverterRead) {
        comm.SetRequestOffset(0);
        comm.SetXInt8(m_nReadVariable);
        comm.SetRequestOffset(1);
        comm.SetXInt8(0);
        comm.SetRequestOffset(2);
        comm.SetXInt8(m_frame.index & 0xFF);
        byteCount = 3;
        return true;
    }
    if (command != kConverterWrite)
        return false;
    // Offsets count items, not bytes: items 0 to 3 are the header bytes, item 4 the base float, 5
    // to 7 two zeros and the point count, and each point then takes three items (byte, count
    // float, value float) from item 8 on.
    const int header[] = {m_header.variable, m_header.sensor, m_header.unit, kCountUnit};
    int item = 0;
    for (int v : header) {
        comm.SetRequestOffset(item++);
        comm.SetXInt8(v);
    }
    comm.SetRequestOffset(item++);
    comm.SetFloat(m_header.base);
    for (int v : {0, 0, m_frame.count}) {
        comm.SetRequestOffset(item++);
        comm.SetXInt8(v);
    }
    for (int k = 0; k < m_frame.count; ++k) {
        const CPointRecord& p = m_transfer.WriteList()[static_cast<std::size_t>(m_frame.index + k)];
        comm.SetRequestOffset(item++);
        comm.SetXInt8(PointByte(p.m_nPoint, p.m_bUsed));
        comm.SetRequestOffset(item++);
        comm.SetFloat(p.m_fCurrent);
        comm.SetRequestOffset(item++);
        comm.SetFloat(p.m_fModified);
    }
    // Each point adds 1 + 4 + 4 = 9 bytes; a frame of two points gives kConverterHeaderBytes + 18.
    byteCount = kConverterHeaderBytes + 9 * m_frame.count;
    return true;
}

// Another window's answer frees the link; a frame that SendFrame had to hold back goes out now,
// and a send that fails is reported to the transfer.
void CSensorCalibrationADCount::OnForeignAnswer(int, int) {
    if (!m_CommandQueue.IsEmpty() && LinkFree() && !SendNextCommand())
        m_transfer.SendFailed();
}

// Answers to other commands, and any arriving when no transfer runs, are dropped.
void CSensorCalibrationADCount::OnReceive(int command, int dataCount) {
    if ((command != kConverterRead && command != kConverterWrite) || !IsBusy())
        return;
    // An answer without data is a refusal: the focus goes to the control the response code names,
    // and the transfer is told to stop.
    if (dataCount <= 0) {
        ReportCommandError(4, QString::number(command));
        switch (Host().Relay().LastResponseCode()) {
        case kInvalidVariable: m_wndVariable->setFocus(); break;
        case kInvalidUnit: m_wndUnit->setFocus(); break;
        case kInvalidSensorOrType: m_wndSensor->setFocus(); break;
        case kInvalidBaseValue: m_wndBase->setFocus(); break;
        default: break;
        }
        m_transfer.Refused();
        return;
    }
    CHartComm& comm = Comm();
    const int items = comm.ResponseItemCount();
    comm.SetResponseOffset(0);
    const int variable = comm.GetXInt8();
    comm.SetResponseOffset(1);
    const int sensor = comm.GetXInt8();
    comm.SetResponseOffset(2);
    const int unit = comm.GetXInt8();
    // Item 3 is not read; the base float is item 4.
    comm.SetResponseOffset(4);
    const float base = comm.GetFloat();
    comm.SetResponseOffset(5);
    const int baseUnit = comm.GetXInt8();
    comm.SetResponseOffset(6);
    const int highest = comm.GetXInt8();
    comm.SetResponseOffset(7);
    const int n = comm.GetXInt8();
    std::vector<CPointRecord> points;
    // The loop stops at the first point whose last item the answer lacks, e.g. n = 2 with 12 items
    // keeps only point 0, since 10 + 3 = 13 is not below 12.
    for (int k = 0; k < n && 10 + 3 * k < items; ++k) {
        comm.SetResponseOffset(8 + 3 * k);
        const auto pointByte = static_cast<std::uint8_t>(comm.GetXInt8());
        comm.SetResponseOffset(9 + 3 * k);
        const float count = comm.GetFloat();
        comm.SetResponseOffset(10 + 3 * k);
        const float value = comm.GetFloat();
        points.push_back({static_cast<short>(PointNumber(pointByte)), count, value, PointUsed(pointByte)});
    }

    m_wndVariable->setCurrentIndex(hart::FindCodeIndex(hart::VariableCodeTable(), variable));
    if (DeviceType() == kDeviceTypeWithSensorList)
        m_wndSensorList->setText(QStringLiteral("KL Sensor"));
    // The device type's own list is tried first; if it holds the sensor and the combo shows the MS
    // list, the combo switches back before the row is selected.
    const int sensorRow = hart::GetSensorIndex(DeviceType(), sensor);
    if (sensorRow >= 0) {
        if (m_bMSMode) {
            FillSensors(false);
            m_wndSensorList->setText(QStringLiteral("KL Sensor"));
        }
        m_wndSensor->setCurrentIndex(sensorRow);
    } else {
        // Not one of the device type's sensors: the maker's MS list holds it.
        FillSensors(true);
        m_wndSensor->setCurrentIndex(hart::GetMSSensorIndex(sensor));
        m_wndSensorList->setText(QStringLiteral("MS Sensor"));
    }
    m_wndUnit->setCurrentIndex(hart::GetUnitIndex(DeviceType(), unit));
    m_fBase = base;
    Fields().UpdateOne(m_wndBase, false);
    m_wndBaseUnit->setText(QStringLiteral("(%1)").arg(hart::GetCodeName(hart::UnitTable(), baseUnit)));

    // highest + 1 is the number of points the device holds, e.g. a highest point number of 19
    // gives 20.
    if (command == kConverterRead) {
        m_transfer.ReadAnswered(points, highest + 1);
        return;
    }
    // A write answer echoes the points written; they are shown in the table and their count tells
    // the transfer how far the write got.
    m_form.SetTracking(false);
    for (const CPointRecord& p : points)
        m_form.ShowPoint(p);
    m_transfer.WriteAnswered(static_cast<int>(points.size()));
}

// With no transfer running, failures go to the base page. Only states 5 and 6 end the transfer
// here; for any other state it returns and the transfer is left running.
void CSensorCalibrationADCount::OnFail(int state) {
    if (!IsBusy())
        return CHartPage::OnFail(state);
    // One box for one failure: a device that answered with errors did respond.
    if (state == 5)
        vmc::ShowBox(vmc::ProgramTitle(), QStringLiteral("통신중 오류가 발생했습니다"), vmc::BoxIcon::Error);
    else if (state == 6)
        vmc::ShowBox(vmc::ProgramTitle(), QStringLiteral("Device가 응답하지 않습니다!"), vmc::BoxIcon::Error);
    else
        return;
    m_CommandQueue.RemoveAll();
    m_transfer.Failed(state);
}
