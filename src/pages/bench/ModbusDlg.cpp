/*
 * Runs a bench dialog that opens a Modbus port picked from a list, sends request frames built by
 * m_request, and shows the answers the port posts back to this window, which arrive in OnMessage.
 * Input-register answers are turned into mA for the table, the chart and, while "Log" is ticked,
 * one workbook row each; SaveLog writes that workbook to the bench folder. Output-register answers
 * set the 16 boxes under the m_bShowing guard, while a user toggle of a box writes the whole word
 * back with function 6. A timer repeats the all-inputs read for cyclic reading.
 */
#include "pages/bench/ModbusDlg.h"

#include "bench/instruments/NumberText.h"
#include "bench/settings/BenchForms.h"
#include "monitor/LineChartCtrl.h"
#include "pages/bench/BenchPorts.h"
#include "pages/bench/BenchProfile.h"
#include "platform/MessageBox.h"
#include "platform/workbook/Workbook.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Sets the object name to the decimal control id (1001 becomes "1001") and returns the same
// pointer, so creating and naming a widget fit in one expression.
template <class W> W* Named(W* w, int id) {
    w->setObjectName(QString::number(id));
    return w;
}

// Used both as the text of the last port-list item and as the marker OnPortChosen compares
// against, so the two must stay the same string.
const QString kClose = QStringLiteral("Close");

// The form's header is row 3; readings go below it.
constexpr int kFirstLogRow = 4;

} // namespace

CModbusDlg::CModbusDlg(IPageHost& host, QWidget* parent) : QDialog(parent), m_host(host) {
    setWindowTitle(QStringLiteral("MOD Bus"));
    // Routes the port's posted answers to this window, so they arrive in OnMessage; this is done
    // before any port can be opened from the list.
    m_port.SetReceiver(Handle());

    m_portList = Named(new QComboBox(this), IDC_PORT);
    m_baud = Named(new QComboBox(this), IDC_BAUD);
    // Each item carries its baud as data; OnPortChosen reads currentData(), so the text is only
    // for display.
    for (int b : kBauds)
        m_baud->addItem(QString::number(b), b);
    m_baud->setCurrentIndex(0);
    m_status = Named(new QLabel(this), IDC_STATUS);
    m_frame = Named(new QLabel(this), IDC_FRAME);
    m_frame->setTextInteractionFlags(Qt::TextSelectableByMouse);

    m_function = Named(new QSpinBox(this), IDC_FUNCTION);
    m_function->setRange(1, 127);
    m_function->setValue(bench::kReadInputRegisters);
    m_address = Named(new QLineEdit(QStringLiteral("0030"), this), IDC_ADDRESS);
    // Allows 1 to 4 hex digits, so TypedAddress always fits 16 bits: "0030" parses as 0x30 = 48
    // and "FFFF" as 65535.
    m_address->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9A-Fa-f]{1,4}")), m_address));
    m_address->setMaxLength(4);
    m_count = Named(new QSpinBox(this), IDC_COUNT);
    // Doubles as the register value for a write, hence the full 16-bit range.
    m_count->setRange(0, 65535);
    m_count->setValue(1);
    auto* send = Named(new QPushButton(QStringLiteral("Send"), this), IDC_SEND);

    m_cycle = Named(new QSpinBox(this), IDC_CYCLE);
    // A cycle of 0 makes Read send a single request instead of starting the timer.
    m_cycle->setRange(0, 3600);
    m_cycle->setSuffix(QStringLiteral(" s"));
    m_read = Named(new QPushButton(QStringLiteral("Read"), this), IDC_READ);
    auto* doRead = Named(new QPushButton(QStringLiteral("DO Read"), this), IDC_DO_READ);
    m_allSelect = Named(new QCheckBox(QStringLiteral("All Select"), this), IDC_ALL_SELECT);
    m_outputText = Named(new QLabel(QStringLiteral("00 00"), this), IDC_OUTPUT_TEXT);
    m_logBox = Named(new QCheckBox(QStringLiteral("Log"), this), IDC_LOG);
    m_logFile = Named(new QLabel(this), IDC_LOG_FILE);
    m_logFile->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_logFile->setWordWrap(true);
    auto* exit = Named(new QPushButton(QStringLiteral("Exit"), this), IDC_EXIT);
    // Keeps Enter in the address or value field from clicking one of these buttons.
    for (QPushButton* b : {send, m_read, doRead, exit})
        b->setAutoDefault(false);

    // Both cells of every row are created here because ShowInputs calls item(i, 1)->setText()
    // without checking for null.
    m_list = Named(new QTableWidget(bench::kInputRegisterCount, 2, this), IDC_LIST);
    m_list->setHorizontalHeaderLabels({QStringLiteral("No."), QStringLiteral("mA")});
    m_list->verticalHeader()->hide();
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (int i = 0; i < bench::kInputRegisterCount; ++i) {
        m_list->setItem(i, 0, new QTableWidgetItem(QString::number(i + 1)));
        m_list->setItem(i, 1, new QTableWidgetItem);
    }
    m_chart = Named(new CLineChartCtrl(this), IDC_CHART);
    for (int i = 0; i < bench::kInputRegisterCount; ++i)
        m_chart->AddSeries(QColor::fromHsv(i * 360 / bench::kInputRegisterCount, 220, 200), 20.0f, 4.0f);

    auto* portBox = new QGroupBox(QStringLiteral("Port"), this);
    auto* portForm = new QFormLayout(portBox);
    portForm->addRow(QStringLiteral("Port :"), m_portList);
    portForm->addRow(QStringLiteral("Baud :"), m_baud);
    portForm->addRow(QString(), m_status);

    auto* requestBox = new QGroupBox(QStringLiteral("Request"), this);
    auto* requestForm = new QFormLayout(requestBox);
    requestForm->addRow(QStringLiteral("Function :"), m_function);
    requestForm->addRow(QStringLiteral("Address (hex) :"), m_address);
    requestForm->addRow(QStringLiteral("Count / Value :"), m_count);
    requestForm->addRow(QString(), send);
    requestForm->addRow(QStringLiteral("Cycle :"), m_cycle);
    auto* readRow = new QHBoxLayout;
    readRow->addWidget(m_read);
    readRow->addWidget(doRead);
    requestForm->addRow(readRow);

    auto* outputBox = new QGroupBox(QStringLiteral("Output"), this);
    auto* outputGrid = new QGridLayout(outputBox);
    // Box n is labelled in two-digit uppercase hex ("00" to "0F") and placed at row n / 8, column
    // 7 - n % 8, so the lowest bit of each byte is rightmost; n = 9 lands at row 1, column 6.
    for (int n = 0; n < 16; ++n) {
        m_outputs[static_cast<std::size_t>(n)] =
            Named(new QCheckBox(QStringLiteral("%1").arg(n, 2, 16, QLatin1Char('0')).toUpper(), outputBox),
                  IDC_OUTPUT_0 + n);
        outputGrid->addWidget(m_outputs[static_cast<std::size_t>(n)], n / 8, 7 - n % 8);
    }
    outputGrid->addWidget(m_allSelect, 2, 0, 1, 4);
    outputGrid->addWidget(m_outputText, 2, 4, 1, 4);

    auto* left = new QVBoxLayout;
    left->addWidget(portBox);
    left->addWidget(requestBox);
    left->addWidget(outputBox);
    left->addWidget(m_logBox);
    left->addWidget(m_logFile);
    left->addStretch(1);
    auto* right = new QVBoxLayout;
    right->addWidget(m_list, 1);
    right->addWidget(m_chart, 1);
    auto* body = new QHBoxLayout;
    body->addLayout(left);
    body->addLayout(right, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_frame, 1);
    bottom->addWidget(exit);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addLayout(bottom);

    // FillPorts leaves no item selected, so the first choice of any port, even the top one, is a
    // real choice.
    FillPorts();
    // activated fires only on a user pick, so the clear() and addItem() calls inside FillPorts
    // never open or close a port.
    connect(m_portList, &QComboBox::activated, this, [this](int index) { OnPortChosen(index); });
    connect(send, &QPushButton::clicked, this, [this] { OnSendTyped(); });
    connect(m_read, &QPushButton::clicked, this, [this] { OnRead(); });
    connect(doRead, &QPushButton::clicked, this, [this] { OnDoRead(); });
    for (QCheckBox* box : m_outputs)
        connect(box, &QCheckBox::toggled, this, [this] { OnOutputsChanged(); });
    connect(m_allSelect, &QCheckBox::toggled, this, [this](bool on) { OnAllSelect(on); });
    connect(m_logBox, &QCheckBox::toggled, this, [this](bool on) { OnLog(on); });
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
}

// The timer is stopped before the port closes so no read is built for a closed port; SaveLog then
// writes any rows still held.
CModbusDlg::~CModbusDlg() {
    KillTimer(kReadTimer);
    m_port.Close(); // the reader thread stops before this window's messages can no longer land
    SaveLog();
}

// Exit and Escape save the log here; the destructor's later SaveLog finds m_log already moved out
// and does nothing.
void CModbusDlg::reject() {
    SaveLog();
    QDialog::reject();
}

// Clearing the box saves and ends the log. Ticking it opens a fresh copy of the log form unless a
// log is already open. If opening fails, the box is cleared with its signals blocked so that OnLog
// is not re-entered.
void CModbusDlg::OnLog(bool on) {
    if (!on) {
        SaveLog();
        return;
    }
    if (m_log) return;
    QString error;
    m_log = OpenBenchForm(BenchFolderOf(m_host), QString::fromLatin1(bench_files::kPlcLogForm), &error);
    if (!m_log) {
        const QSignalBlocker block(m_logBox);
        m_logBox->setChecked(false);
        vmc::ShowBox(windowTitle(), QStringLiteral("PLC data log: %1").arg(error), vmc::BoxIcon::Warning);
        return;
    }
    // Rows restart just below the form's header for each new log.
    m_nLogRow = kFirstLogRow;
    m_logFile->clear();
}

// Each reading fills one row: the wall-clock time in column 1 and the mA values in columns 2
// onward, then the next row is used.
void CModbusDlg::LogInputs(const std::array<double, bench::kInputRegisterCount>& milliamps) {
    if (!m_log) return;
    m_log->SetValue(1, vmc::xlsx::CellName(m_nLogRow, 1),
                    QTime::currentTime().toString(QStringLiteral("HH : mm : ss")));
    for (int i = 0; i < bench::kInputRegisterCount; ++i)
        m_log->SetNumber(1, vmc::xlsx::CellName(m_nLogRow, 2 + i), milliamps[static_cast<std::size_t>(i)]);
    ++m_nLogRow;
}

// Moves the workbook out first, so the log has ended whatever follows, even when no row was
// written or the save fails. The name is stamped to the second.
void CModbusDlg::SaveLog() {
    std::unique_ptr<vmc::Workbook> log = std::move(m_log);
    if (!log || m_nLogRow == kFirstLogRow) return; // nothing was read while it was ticked
    const QString name = QStringLiteral("PLCDataLog_") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
    QString error;
    const QString path = SaveBenchWorkbook(*log, BenchFolderOf(m_host), name, &error);
    // An empty path means the save failed; the rows are gone because the workbook was already
    // moved out.
    if (path.isEmpty()) {
        m_logFile->setText(QStringLiteral("Log not saved"));
        vmc::ShowBox(windowTitle(), QStringLiteral("PLC data log not saved: %1").arg(error), vmc::BoxIcon::Warning);
        return;
    }
    m_strLogFile = path;
    m_logFile->setText(path);
    // When the save came from reject or the destructor, the box is still ticked; it is cleared
    // silently so that OnLog does not try to save again.
    if (m_logBox->isChecked()) {
        const QSignalBlocker block(m_logBox);
        m_logBox->setChecked(false);
    }
}

// Each port item carries its number at Qt::UserRole and its path at UserRole + 1; the trailing
// Close item carries 0 and no path.
void CModbusDlg::FillPorts() {
    m_portList->clear();
    for (const CBenchPortEntry& e : OpenableBenchPorts(m_host)) {
        m_portList->addItem(BenchPortText(e), e.number);
        m_portList->setItemData(m_portList->count() - 1, e.path, Qt::UserRole + 1);
    }
    m_portList->addItem(kClose, 0);
    m_portList->setCurrentIndex(-1);
}

void CModbusDlg::OnPortChosen(int index) {
    if (index < 0) return;
    if (m_portList->itemText(index) == kClose) {
        // Closing also ends cyclic reading and resets the button text, then rebuilds the list so
        // it shows the ports that can be opened now.
        KillTimer(kReadTimer);
        m_bCycling = false;
        m_read->setText(QStringLiteral("Read"));
        m_port.Close();
        FillPorts();
        m_status->setText(kClose);
        return;
    }
    const std::string path = m_portList->itemData(index, Qt::UserRole + 1).toString().toStdString();
    std::string error;
    // The baud is read only here, so a later change of the baud box takes effect at the next open.
    const bool ok = m_port.Open(path, m_baud->currentData().toInt(), &error);
    m_status->setText(ok ? QStringLiteral("Success!") : QStringLiteral("Fail"));
    m_status->setToolTip(QString::fromStdString(error));
}

// Parses the field as hex; QString::toUInt returns 0 when the text cannot be parsed, such as an
// empty field.
std::uint16_t CModbusDlg::TypedAddress() const {
    return static_cast<std::uint16_t>(m_address->text().toUInt(nullptr, 16));
}

void CModbusDlg::Send(const bench::Bytes& frame) {
    if (!m_port.IsOpen()) {
        m_status->setText(QStringLiteral("Disconnect!!"));
        return;
    }
    std::string error;
    if (!m_port.Send(frame, &error)) {
        m_status->setText(QStringLiteral("Disconnect!!"));
        m_status->setToolTip(QString::fromStdString(error));
        return;
    }
    // The frame is shown only after a successful send, as hex text.
    m_frame->setText(QString::fromStdString(bench::HexText(frame)));
}

// Has three outcomes. While cycling, the press stops the timer. With a cycle of 0, it sends one
// read of all input registers starting at address 1. Otherwise it starts the timer, for example 5
// s becomes 5000 ms, but only on an open port.
void CModbusDlg::OnRead() {
    const int cycle = m_cycle->value();
    if (cycle <= 0 || m_bCycling) {
        if (m_bCycling) {
            KillTimer(kReadTimer);
            m_bCycling = false;
            m_read->setText(QStringLiteral("Read"));
            return;
        }
        Send(m_request.Build(bench::kReadInputRegisters, 1, bench::kInputRegisterCount));
        return;
    }
    if (!m_port.IsOpen()) {
        m_status->setText(QStringLiteral("Disconnect!!"));
        return;
    }
    m_bCycling = true;
    m_read->setText(QStringLiteral("Stop"));
    // The first cyclic request goes out at the first timer tick, one cycle after the press.
    SetTimer(kReadTimer, cycle * 1000);
}

void CModbusDlg::OnDoRead() {
    // Reads one input register at the typed address.
    Send(m_request.Build(bench::kReadInputRegisters, TypedAddress(), 1));
}

void CModbusDlg::OnSendTyped() {
    Send(m_request.Build(m_function->value(), TypedAddress(), static_cast<std::uint16_t>(m_count->value())));
}

// Builds the output word from the 16 boxes through OutputWord and writes it to the typed address
// with function 6. Every user toggle sends a frame.
void CModbusDlg::OnOutputsChanged() {
    if (m_bShowing) return;
    bool boxes[16];
    for (int n = 0; n < 16; ++n)
        boxes[n] = m_outputs[static_cast<std::size_t>(n)]->isChecked();
    Send(m_request.Build(bench::kWriteSingleRegister, TypedAddress(), bench::OutputWord(boxes)));
}

void CModbusDlg::OnAllSelect(bool on) {
    if (m_bShowing) return;
    // The guard silences the 16 toggles, and the single call after it writes the final state once.
    m_bShowing = true;
    for (QCheckBox* box : m_outputs)
        box->setChecked(on);
    m_bShowing = false;
    OnOutputsChanged();
}

// Returns 1 for the three messages it handles and 0 for all others. A timer message with another
// id is still reported as handled.
vmc::LRESULT CModbusDlg::OnMessage(unsigned msg, vmc::WPARAM wParam, vmc::LPARAM) {
    switch (msg) {
    case vmc::WM_MODBUS_INPUTS:
        ShowInputs();
        return 1;
    case vmc::WM_MODBUS_OUTPUTS:
        ShowOutputs(static_cast<std::uint16_t>(wParam));
        return 1;
    case vmc::WM_TIMER:
        if (wParam == kReadTimer)
            Send(m_request.Build(bench::kReadInputRegisters, 1, bench::kInputRegisterCount));
        return 1;
    default:
        return 0;
    }
}

// Takes the register values the port holds, converts each one to mA, shows it with 3 decimals,
// adds one chart point per series, and then logs the row.
void CModbusDlg::ShowInputs() {
    const auto inputs = m_port.InputRegisters();
    std::array<double, bench::kInputRegisterCount> milliamps{};
    for (int i = 0; i < bench::kInputRegisterCount; ++i) {
        const double mA = bench::RegisterToMilliamps(inputs[static_cast<std::size_t>(i)]);
        milliamps[static_cast<std::size_t>(i)] = mA;
        m_list->item(i, 1)->setText(QString::fromStdString(bench::FormatFixed(mA, 3)));
        m_chart->AddValue(i, static_cast<float>(mA));
    }
    // The chart steps once per reading, after every series has received its value.
    m_chart->Advance();
    LogInputs(milliamps);
}

void CModbusDlg::ShowOutputs(std::uint16_t word) {
    // Shows the word as two hex bytes with the high byte first, for example 0x0103 becomes "01
    // 03".
    m_outputText->setText(QStringLiteral("%1 %2")
                              .arg(word >> 8, 2, 16, QLatin1Char('0'))
                              .arg(word & 0xFF, 2, 16, QLatin1Char('0'))
                              .toUpper());
    // Keeps the toggles caused by setChecked from writing back the word that was just read.
    m_bShowing = true;
    for (int n = 0; n < 16; ++n)
        m_outputs[static_cast<std::size_t>(n)]->setChecked((word >> n) & 1u);
    m_bShowing = false;
}
