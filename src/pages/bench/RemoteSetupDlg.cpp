/*
 * Builds the "Remote Control Setup" dialog and turns its row choices into serial settings. The
 * constructor lays out the two device buttons, a port list whose "Close" entry carries 0 and whose
 * other entries carry their COM number with the device path as tooltip, and five option lists.
 * Show then copies the stored choices onto the controls before the click handlers are connected. A
 * click on a device button runs Preset, which overwrites the line rows. accept copies every
 * control back into the choices, and CRemoteSetup::Line maps those rows to a SerialSettings for a
 * device path.
 */
#include "pages/bench/RemoteSetupDlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Tags the widget with its control id as object name so it can be found by id, and hands back the
// same pointer so creation and tagging fit in one expression.
template <class W> W* Named(W* w, int id) {
    w->setObjectName(QString::number(id));
    return w;
}

QComboBox* List(QWidget* parent, int id, const QStringList& rows) {
    auto* c = Named(new QComboBox(parent), id);
    c->addItems(rows);
    return c;
}

} // namespace

// Each row is clamped into its list's range before it is used, so a stored row out of range never
// indexes past kBauds or kFlows; for example baudRow 9 becomes row 5 (38400), and flowRow -1
// becomes row 0 (None).
vmc::SerialSettings CRemoteSetup::Line(const std::string& path) const {
    static constexpr vmc::FlowControl kFlows[] = {vmc::FlowControl::None, vmc::FlowControl::DtrDsr,
                                                  vmc::FlowControl::RtsCts, vmc::FlowControl::XonXoff};
    vmc::SerialSettings s;
    s.path = path;
    s.baudRate = CRemoteSetupDlg::kBauds[std::clamp(baudRow, 0, 5)];
    // Parity passes the row number through unchanged, in the order the list shows: 0 NONE, 1 ODD,
    // 2 EVEN.
    s.parity = std::clamp(parityRow, 0, 2);
    // Any row other than 0 gives 8 bits, so a stored row out of range still yields 8.
    s.byteSize = dataRow == 0 ? 7 : 8;
    s.stopBits = std::clamp(stopRow, 0, 2); // 1.5 goes out as 2: termios has no one and a half
    s.flow = kFlows[std::clamp(flowRow, 0, 3)];
    return s;
}

CRemoteSetupDlg::CRemoteSetupDlg(const CRemoteSetup& choices, std::vector<CBenchPortEntry> ports,
                                 QWidget* parent)
    : QDialog(parent), m_choices(choices) {
    setWindowTitle(QStringLiteral("Remote Control Setup"));
    auto* select = new QGroupBox(QStringLiteral(" Device Select "), this);
    m_dhi = Named(new QRadioButton(QStringLiteral("DHI"), select), IDC_DHI);
    m_multimeter = Named(new QRadioButton(QStringLiteral("Multimeter"), select), IDC_MULTIMETER);
    auto* selectRow = new QHBoxLayout(select);
    selectRow->addWidget(m_dhi);
    selectRow->addWidget(m_multimeter);

    m_port = Named(new QComboBox(this), IDC_PORT);
    // "Close" carries 0, the value CRemoteSetup uses for no port.
    m_port->addItem(QStringLiteral("Close"), 0);
    for (const CBenchPortEntry& e : ports) {
        m_port->addItem(QStringLiteral("Com %1").arg(e.number), e.number);
        // The entry just added is the last one; its tooltip is the device path behind the COM
        // number.
        m_port->setItemData(m_port->count() - 1, e.path, Qt::ToolTipRole);
    }
    QStringList bauds;
    for (int b : kBauds)
        bauds << QString::number(b);
    m_baud = List(this, IDC_BAUD, bauds);
    m_parity =
        List(this, IDC_PARITY, {QStringLiteral("NONE"), QStringLiteral("ODD"), QStringLiteral("EVEN")});
    m_data = List(this, IDC_DATA, {QStringLiteral("7"), QStringLiteral("8")});
    m_flow = List(this, IDC_FLOW,
                  {QStringLiteral("NONE"), QStringLiteral("DTR/DSR"), QStringLiteral("RTS/CTS"),
                   QStringLiteral("XON/XOFF")});
    m_stop = List(this, IDC_STOP, {QStringLiteral("1"), QStringLiteral("1.5"), QStringLiteral("2")});

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("COM Port :"), m_port);
    form->addRow(QStringLiteral("Baudrate :"), m_baud);
    form->addRow(QStringLiteral("Parity :"), m_parity);
    form->addRow(QStringLiteral("Data Size :"), m_data);
    form->addRow(QStringLiteral("Flow Control :"), m_flow);
    form->addRow(QStringLiteral("Stop Bit :"), m_stop);

    auto* buttons = new QDialogButtonBox(this);
    Named(buttons->addButton(QStringLiteral("Apply"), QDialogButtonBox::AcceptRole), IDC_APPLY);
    Named(buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole), IDC_CANCEL);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(select);
    layout->addLayout(form);
    layout->addWidget(buttons);

    Show();
    // A user's click presets the line for that kind of instrument; showing the choices does not.
    connect(m_dhi, &QRadioButton::clicked, this, [this] { Preset(false); });
    connect(m_multimeter, &QRadioButton::clicked, this, [this] { Preset(true); });
}

void CRemoteSetupDlg::Show() {
    (m_choices.multimeter ? m_multimeter : m_dhi)->setChecked(true);
    // findData gives -1 for a stored port that is no longer listed, and that falls back to the
    // "Close" row.
    const int row = m_port->findData(m_choices.port);
    m_port->setCurrentIndex(row < 0 ? 0 : row);
    m_baud->setCurrentIndex(m_choices.baudRow);
    m_parity->setCurrentIndex(m_choices.parityRow);
    m_data->setCurrentIndex(m_choices.dataRow);
    m_flow->setCurrentIndex(m_choices.flowRow);
    m_stop->setCurrentIndex(m_choices.stopRow);
}

// Row 3 is 9600 baud and data row 1 is 8 bits; parity is NONE and stop bits are 1. Only flow
// control differs: DTR/DSR for the multimeter and NONE for DHI.
void CRemoteSetupDlg::Preset(bool multimeter) {
    m_baud->setCurrentIndex(3);
    m_data->setCurrentIndex(1);
    m_flow->setCurrentIndex(multimeter ? 1 : 0);
    m_parity->setCurrentIndex(0);
    m_stop->setCurrentIndex(0);
}

// Every control is copied into m_choices before the dialog closes as accepted, so Choices() then
// matches the screen. Cancel goes through reject and leaves the copy the constructor took. The
// port is the selected entry's data, which is 0 for "Close".
void CRemoteSetupDlg::accept() {
    m_choices.multimeter = m_multimeter->isChecked();
    m_choices.port = m_port->currentData().toInt();
    m_choices.baudRow = m_baud->currentIndex();
    m_choices.parityRow = m_parity->currentIndex();
    m_choices.dataRow = m_data->currentIndex();
    m_choices.flowRow = m_flow->currentIndex();
    m_choices.stopRow = m_stop->currentIndex();
    QDialog::accept();
}
