/*
 * Drives the zero adjustment exchange with the transmitter, so one click turns into a chain of
 * commands. Send records the mode and picks the command, PrepareRequest builds the request bytes
 * from m_nMode, and OnReceive decodes each reply and queues the next command. A read is the offset
 * command followed by command 3 for the PV and its unit; after a 246 write, command 3 waits until
 * OnTimer fires 3 seconds later. On devices above revision 3, a user-mode reply first chains a
 * factory-mode 144 read. m_strWritten holds what a write did until the next command 3 reply puts
 * it, with the new PV, in the result line.
 */
#include "pages/trim/ZeroAdjustmentDialog.h"

#include "hart/CodeTables.h"
#include "pages/transmitter/PageText.h"
#include "pages/trim/Controls.h"
#include "pages/trim/TrimIds.h"
#include "pages/trim/WaitNotice.h"

#include <QGridLayout>
#include <QHBoxLayout>

using namespace res;

CZeroAdjustmentDlg::CZeroAdjustmentDlg(IPageHost& host, QWidget* parent) : CTrimDialog(host, parent) {
    setWindowTitle(QStringLiteral("Zero Adjustment"));
    setObjectName(IdName(IDD_ZERO_ADJUSTMENT));
    auto* grid = new QGridLayout;
    // The three edits built with true are the ones ShowFields fills from replies. Only Adjusting
    // PV and Factory Adj. are bound to members by Fields() below and read back by TakeFields.
    m_wndAdjustingPV = trim::ValueEdit(this, IDC_ZA_ADJUSTING_PV);
    m_wndZeroOffset = trim::ValueEdit(this, IDC_ZA_ZERO_OFFSET, true);
    m_wndMeasuredPV = trim::ValueEdit(this, IDC_ZA_MEASURED_PV, true);
    m_wndFactoryAdj = trim::ValueEdit(this, IDC_ZA_FACTORY_ADJ);
    m_wndFactoryOffset = trim::ValueEdit(this, IDC_ZA_FACTORY_OFFSET, true);
    m_wndUnit1 = trim::Label(this, IDC_ZA_UNIT1, QString());
    m_wndUnit2 = trim::Label(this, IDC_ZA_UNIT2, QString());
    auto* factoryAdjLabel = new QLabel(QStringLiteral("Factory Adj. :"), this);
    auto* factoryOffsetLabel = new QLabel(QStringLiteral("Factory Offset :"), this);
    grid->addWidget(new QLabel(QStringLiteral("Adjusting PV :"), this), 0, 0);
    grid->addWidget(m_wndAdjustingPV, 0, 1);
    grid->addWidget(m_wndUnit1, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("Zero Offset :"), this), 1, 0);
    grid->addWidget(m_wndZeroOffset, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Measured PV :"), this), 2, 0);
    grid->addWidget(m_wndMeasuredPV, 2, 1);
    grid->addWidget(m_wndUnit2, 2, 2);
    grid->addWidget(factoryAdjLabel, 3, 0);
    grid->addWidget(m_wndFactoryAdj, 3, 1);
    grid->addWidget(factoryOffsetLabel, 4, 0);
    grid->addWidget(m_wndFactoryOffset, 4, 1);

    auto* read = trim::Button(this, IDC_ZA_READ, QStringLiteral("Read"));
    auto* write = trim::Button(this, IDC_ZA_WRITE, QStringLiteral("Write"));
    auto* factory = trim::Button(this, IDC_ZA_FACTORY_ZERO, QStringLiteral("Factory Zero Adjustment"));
    auto* clear = trim::Button(this, IDC_ZA_CLEAR, QStringLiteral("Clear"));
    auto* exit = trim::Button(this, IDCANCEL_BUTTON, QStringLiteral("Exit"));
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {read, write, factory, clear, exit})
        buttons->addWidget(b);
    m_wndResult = trim::Label(this, IDC_ZA_RESULT, QString());
    m_wndResult->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(m_wndResult);
    layout->addLayout(buttons);

    // These six stay hidden until OnInitDialog knows the device revision, and are shown only above
    // revision 3.
    m_factoryControls = {factoryAdjLabel, m_wndFactoryAdj, factoryOffsetLabel, m_wndFactoryOffset, factory, clear};
    for (QWidget* w : m_factoryControls)
        w->setVisible(false);

    Fields().Float(&m_fAdjustingPV, m_wndAdjustingPV);
    Fields().Float(&m_fFactoryAdj, m_wndFactoryAdj);

    connect(read, &QPushButton::clicked, this, [this] { Send(kModeUser, 236); });
    connect(write, &QPushButton::clicked, this, [this] {
        // If UpdateData(true) rejects a field, the write stops before anything is queued. Clear
        // below skips this step because its request carries 0.0 instead of a field.
        if (TakeFields())
            Send(kModeUser, 246);
    });
    connect(factory, &QPushButton::clicked, this, [this] {
        if (TakeFields())
            Send(kModeFactory, 246);
    });
    connect(clear, &QPushButton::clicked, this, [this] { Send(kModeClear, 246); });
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
    m_pWait = new CWaitNotice(this);
}

CZeroAdjustmentDlg::~CZeroAdjustmentDlg() { KillTimer(kWaitTimer); }

// True during the pause after a 246 reply, while the wait notice covers the dialog.
bool CZeroAdjustmentDlg::IsWaiting() const { return m_pWait->isVisible(); }

QString CZeroAdjustmentDlg::ResultText() const {
    return m_wndResult->text();
}

namespace {

// Names the operation for the result texts. Example: command 145 with mode 48 is neither 246, user
// nor factory, so it falls to "Clearing the zero offset"; 236, 144 and 3 all end at "Reading the
// zero offset".
QString ZeroWriteName(int command, int mode) {
    if (command == 246 || (command == 145 && mode == CZeroAdjustmentDlg::kModeUser))
        return QStringLiteral("Zero adjustment");
    if (command == 145 && mode == CZeroAdjustmentDlg::kModeFactory)
        return QStringLiteral("Factory zero adjustment");
    if (command == 145)
        return QStringLiteral("Clearing the zero offset");
    return QStringLiteral("Reading the zero offset");
}

} // namespace

void CZeroAdjustmentDlg::OnInitDialog() {
    BecomeReceiver();
    // This must be set before the first Send, which maps commands by it: a revision 4 device reads
    // with 144, a revision 3 device with 236.
    m_bFactoryMode = DeviceRevision() > 3;
    for (QWidget* w : m_factoryControls)
        w->setVisible(m_bFactoryMode);
    UpdateData(false);
    Send(kModeUser, 236);
}

bool CZeroAdjustmentDlg::TakeFields() { return UpdateData(true); }

void CZeroAdjustmentDlg::Send(int mode, int command) {
    m_nMode = mode;
    // A factory-calibrated transmitter takes the mode with its own pair of commands.
    if (m_bFactoryMode)
        command = command == 236 ? 144 : 145;
    // Example: on a factory-mode device, the Read button's Send(16, 236) queues 144, and the Write
    // button's Send(16, 246) queues 145; both send mode byte 16.
    QueueCommand(command);
    SendWhenIdle();
}

// 236 and 3 carry no data and keep byteCount at 0. Example: a factory write sends 1 at byte 0 and
// m_fFactoryAdj as a float in bytes 1–4, so byteCount is 5. Clear (48) sends 0.0 in the same
// place.
bool CZeroAdjustmentDlg::PrepareRequest(int command, int& byteCount) {
    byteCount = 0;
    switch (command) {
    case 144:
        Comm().SetRequestOffset(0);
        Comm().SetXInt8(m_nMode);
        byteCount = 1;
        break;
    case 145: {
        const float value = m_nMode == kModeFactory ? m_fFactoryAdj : m_nMode == kModeUser ? m_fAdjustingPV : 0.0f;
        Comm().SetRequestOffset(0);
        Comm().SetXInt8(m_nMode);
        Comm().SetRequestOffset(1);
        Comm().SetFloat(value);
        byteCount = 5;
        break;
    }
    case 246:
        Comm().SetRequestOffset(0);
        Comm().SetFloat(m_fAdjustingPV);
        byteCount = 4;
        break;
    default:
        break;
    }
    return true;
}

void CZeroAdjustmentDlg::ShowFields() {
    // Only what the transmitter told; the values being entered stay as typed.
    m_wndZeroOffset->setText(FieldBinding::FormatFloat(m_fZeroOffset));
    m_wndMeasuredPV->setText(FieldBinding::FormatFloat(m_fMeasuredPV));
    m_wndFactoryOffset->setText(FieldBinding::FormatFloat(m_fFactoryOffset));
}

void CZeroAdjustmentDlg::OnReceive(int command, int dataCount) {
    // An empty reply means the command was refused. For command 3 the result line is left alone.
    // For any other command m_strWritten is dropped, so a later PV read cannot report a write that
    // failed. The chain then goes on with whatever is already queued.
    if (dataCount <= 0) {
        if (command != 3) {
            m_strWritten.clear();
            m_wndResult->setText(RefusedText(ZeroWriteName(command, m_nMode),
                                             RefusalReason(command, Host().Relay().LastResponseCode()),
                                             QStringLiteral("its zero offset")));
        }
        ReportCommandError(4, QString::number(command));
        SendNextCommand();
        return;
    }
    switch (command) {
    case 236:
    case 246:
        Comm().SetResponseOffset(0);
        m_fZeroOffset = Comm().GetFloat();
        if (command == 246) {
            m_strWritten =
                QStringLiteral("%1, zero offset %2")
                    .arg(ZeroWriteName(command, m_nMode), FieldBinding::FormatFloat(m_fZeroOffset));
            // The transmitter settles on its new zero before its PV is worth reading.
            m_pWait->Show(QStringLiteral("Processing Zero Adjustment... Please wait..."));
            // Command 3 is not queued here; OnTimer queues it after kWaitMs.
            SetTimer(kWaitTimer, kWaitMs);
        } else {
            QueueCommand(3);
        }
        break;
    case 144:
    case 145: {
        Comm().SetResponseOffset(0);
        // The float is filed by the mode byte that the reply echoes, not by m_nMode.
        const int mode = Comm().GetXInt8();
        Comm().SetResponseOffset(1);
        const float value = Comm().GetFloat();
        if (mode == kModeFactory)
            m_fFactoryOffset = value;
        else if (mode == kModeUser || mode == kModeClear)
            m_fZeroOffset = value;
        if (command == 145)
            m_strWritten = QStringLiteral("%1, %2 %3")
                               .arg(ZeroWriteName(command, mode),
                                    mode == kModeFactory ? QStringLiteral("factory offset")
                                                         : QStringLiteral("zero offset"),
                                    FieldBinding::FormatFloat(value));
        if (mode == kModeUser) {
            // Example of a Read on a factory-mode device: 144 with mode 16 fills m_fZeroOffset,
            // this line switches to mode 1 and queues 144 again, that reply fills
            // m_fFactoryOffset, and then 3 is queued. A user write through 145 takes the same
            // route, so its result appears only after both reads and the PV.
            m_nMode = kModeFactory; // read the factory offset too
            QueueCommand(144);
        } else {
            QueueCommand(3);
        }
        break;
    }
    case 3: {
        Comm().SetResponseOffset(1);
        // Byte 1 holds the unit code and bytes 2–5 the PV float; the same parenthesised unit goes
        // to both unit labels.
        const QString unit = QStringLiteral("(") + hart::GetCodeName(hart::UnitTable(), Comm().GetXInt8()) + QStringLiteral(")");
        m_wndUnit1->setText(unit);
        m_wndUnit2->setText(unit);
        Comm().SetResponseOffset(2);
        m_fMeasuredPV = Comm().GetFloat();
        if (!m_strWritten.isEmpty()) {
            m_wndResult->setText(
                WrittenText(QStringLiteral("%1; PV now %2 %3")
                                .arg(m_strWritten, FieldBinding::FormatFloat(m_fMeasuredPV), unit)));
            m_strWritten.clear();
        }
        break;
    }
    default:
        break;
    }
    ShowFields();
    SendNextCommand();
}

void CZeroAdjustmentDlg::OnTimer(int id) {
    if (id != kWaitTimer)
        return;
    KillTimer(kWaitTimer);
    m_pWait->Hide();
    QueueCommand(3);
    SendWhenIdle();
}
