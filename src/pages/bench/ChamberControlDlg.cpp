/*
 * Opens a serial link to the chamber controller, sends a set-temperature command for a chamber
 * number, and toggles run and stop. The link opened on a port choice is the one Set and Run send
 * through. Report shows each reply frame, or puts the status back to the port-check text on
 * failure. The run button's label flips only when its command succeeds, and the link is closed
 * both on Exit and in the destructor.
 */
#include "pages/bench/ChamberControlDlg.h"

#include "bench/links/ChamberFrames.h"
#include "bench/settings/BenchSetup.h"
#include "pages/bench/BenchPorts.h"
#include "pages/bench/BenchProfile.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Names the widget after its numeric id and hands it back, so it can be created, named and stored
// in one expression.
template <class W> W* Named(W* w, int id) {
    w->setObjectName(QString::number(id));
    return w;
}

// Shown both when the port fails to open and when a command fails.
const QString kPortCheck = QStringLiteral("Chamber ComPort Check!");

} // namespace

CChamberControlDlg::CChamberControlDlg(IPageHost& host, QWidget* parent) : QDialog(parent), m_host(host) {
    setWindowTitle(QStringLiteral("Chamber Controller"));
    m_port = Named(new QComboBox(this), IDC_PORT);
    m_status = Named(new QLabel(this), IDC_STATUS);
    m_frame = Named(new QLabel(this), IDC_FRAME);
    m_frame->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_chamberId = Named(new QSpinBox(this), IDC_CHAMBER_ID);
    // Chamber numbers run from 0 to 99; the start value comes from the bench setup file.
    m_chamberId->setRange(0, 99);
    // The unit the calibration run addresses, from the bench's setup file.
    m_chamberId->setValue(CBenchSetup(BenchFolderOf(host)).Get(bench_setup::kChamberNumber));
    m_temperature = Named(new QDoubleSpinBox(this), IDC_TEMPERATURE);
    // -99.9 to 199.9 with one decimal, starting at 20.0.
    m_temperature->setRange(-99.9, 199.9);
    m_temperature->setDecimals(1);
    m_temperature->setValue(20.0);
    auto* set = Named(new QPushButton(QStringLiteral("설정"), this), IDC_SET);
    m_run = Named(new QPushButton(QStringLiteral("실행"), this), IDC_RUN);
    auto* exit = Named(new QPushButton(QStringLiteral("종료"), this), IDC_EXIT);
    // With autoDefault off, Enter in a spin box does not press Set, Run or Exit.
    for (QPushButton* b : {set, m_run, exit})
        b->setAutoDefault(false);

    auto* form = new QFormLayout;
    auto* portRow = new QHBoxLayout;
    portRow->addWidget(m_port, 1);
    portRow->addWidget(m_status);
    form->addRow(QStringLiteral("Port :"), portRow);
    form->addRow(QStringLiteral("Chamber ID"), m_chamberId);
    form->addRow(QStringLiteral("온도"), m_temperature);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(set);
    buttons->addWidget(m_run);
    buttons->addStretch(1);
    buttons->addWidget(exit);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_frame);
    layout->addLayout(buttons);

    // No port is chosen after filling, so nothing is opened until the user picks one.
    FillPorts();
    connect(m_port, &QComboBox::activated, this, [this](int index) { OnPortChosen(index); });
    connect(set, &QPushButton::clicked, this, [this] { OnSet(); });
    connect(m_run, &QPushButton::clicked, this, [this] { OnRun(); });
    // The link is closed before reject; the destructor's second Close comes after it.
    connect(exit, &QPushButton::clicked, this, [this] {
        m_link.Close();
        reject();
    });
}

CChamberControlDlg::~CChamberControlDlg() {
    m_link.Close();
}

void CChamberControlDlg::FillPorts() {
    m_port->clear();
    for (const CBenchPortEntry& e : OpenableBenchPorts(m_host)) {
        m_port->addItem(BenchPortText(e), e.number);
        m_port->setItemData(m_port->count() - 1, e.path, Qt::UserRole + 1);
    }
    m_port->setCurrentIndex(-1);
}

void CChamberControlDlg::OnPortChosen(int index) {
    if (index < 0) return;
    const std::string path = m_port->itemData(index, Qt::UserRole + 1).toString().toStdString();
    // Only a return of 1 counts as open; any other value shows the port-check text, with LastError
    // in the tooltip.
    const bool ok = m_link.Open(path, bench::kChamberBaud, bench::kParityEven) == 1;
    m_status->setText(ok ? QStringLiteral("Success!") : kPortCheck);
    // Success clears any error detail left in the tooltip.
    m_status->setToolTip(ok ? QString() : QString::fromStdString(m_link.LastError()));
}

void CChamberControlDlg::Report(const bench::CSerialLink::Result& r) {
    // A success replaces the shown frame; a failure keeps the last frame and changes only the
    // status.
    if (r.ok) {
        m_frame->setText(QString::fromStdString(r.text));
        return;
    }
    m_status->setText(kPortCheck);
    m_status->setToolTip(QString::fromStdString(r.error));
}

void CChamberControlDlg::OnSet() {
    // The number is set before every send, so an edited spin box value applies to this command.
    m_link.SetChamberNumber(m_chamberId->value());
    Report(m_link.SendChamberCommand(bench::kChamberSetTemperature, m_temperature->value(), {}));
}

void CChamberControlDlg::OnRun() {
    m_link.SetChamberNumber(m_chamberId->value());
    // While stopped (m_bRunning false) this sends Run; while running it sends Stop.
    const auto r = m_link.SendChamberCommand(bench::kChamberRunStop, 0,
                                             m_bRunning ? bench::kChamberStop : bench::kChamberRun);
    Report(r);
    // A failure leaves m_bRunning and the label as they were, so the next click sends the same
    // command again.
    if (!r.ok) return;
    m_bRunning = !m_bRunning;
    m_run->setText(m_bRunning ? QStringLiteral("중지") : QStringLiteral("실행"));
}
