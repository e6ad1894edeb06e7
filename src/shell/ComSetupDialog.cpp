/*
 * Builds the port settings dialog and moves values between a CComSetupValues copy and its widgets.
 * The constructor builds the widgets, ticks "Auto Comport", fills the port list, then pushes the
 * default values into the widgets through SetValues. Port entries are plain text such as "COM 11
 * [USB]    /dev/ttyUSB0", and PortNumberOf parses the number back out of that text, so SelectPort
 * and Accept depend on this text layout. Accept copies the widget state into m_values only when
 * "Setup" is pressed; Cancel leaves m_values as it was.
 */
#include "shell/ComSetupDialog.h"

#include "resources/ControlIds.h"
#include "shell/ComPortMap.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
// Port count listed when "Auto Comport" is unticked. At open the box is ticked, so this count
// takes effect only if FillPorts runs with the box unticked.
constexpr int kManualPortsAtOpen = 30;
// Count used whenever the auto box is toggled later, so a manual list built after opening shows
// COM 1..20.
constexpr int kManualPortsLater = 20;
} // namespace

CComSetupDlg::CComSetupDlg(const std::vector<int>& ports, const CComPortMap& map, QWidget* parent)
    : QDialog(parent), m_ports(ports), m_map(map) {
    // Object names come from the resource ids, so each widget can be found by its id name.
    setObjectName(res::IdName(res::IDD_COM_SETUP));
    setWindowTitle(QStringLiteral("Com. Setup"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto* layout = new QVBoxLayout(this);
    m_auto = new QCheckBox(QStringLiteral("Auto Comport"), this);
    m_auto->setObjectName(res::IdName(res::IDC_AUTO_COMPORT));
    layout->addWidget(m_auto);
    auto* form = new QFormLayout;
    m_port = new QComboBox(this);
    m_port->setObjectName(res::IdName(res::IDC_COMPORT));
    m_port->setMinimumWidth(300);
    form->addRow(QStringLiteral("COM Port :"), m_port);
    m_retry = new QComboBox(this);
    m_retry->setObjectName(res::IdName(res::IDC_RETRY_COUNT));
    // Entry index n-1 stands for a retry count of n. SetValues and Accept both convert with this
    // offset (count 3 is index 2).
    for (int n = 1; n <= 5; ++n)
        m_retry->addItem(QStringLiteral("%1").arg(n, 2));
    form->addRow(QStringLiteral("Retry Count :"), m_retry);
    m_timing = new QComboBox(this);
    m_timing->setObjectName(res::IdName(res::IDC_HART_TIMING));
    m_timing->addItem(QStringLiteral("Response timer (1500 ms)"));
    m_timing->addItem(QStringLiteral("HART timing (RT1)"));
    form->addRow(QStringLiteral("HART Timing :"), m_timing);
    layout->addLayout(form);
    m_searchTo63 = new QCheckBox(QStringLiteral("Search Addresses 16..63 (HART 6/7)"), this);
    m_searchTo63->setObjectName(res::IdName(res::IDC_SEARCH_TO_63));
    layout->addWidget(m_searchTo63);

    auto* master = new QGroupBox(QStringLiteral(" Master Type "), this);
    auto* masterRow = new QHBoxLayout(master);
    m_primary = new QRadioButton(QStringLiteral("Primary Master"), master);
    m_primary->setObjectName(res::IdName(res::IDC_PRIMARY_MASTER));
    m_secondary = new QRadioButton(QStringLiteral("Secondary Master"), master);
    m_secondary->setObjectName(res::IdName(res::IDC_SECONDARY_MASTER));
    masterRow->addWidget(m_primary);
    masterRow->addWidget(m_secondary);
    layout->addWidget(master);
    m_prompts = new QCheckBox(QStringLiteral("Loop safety prompts (manual / automatic control)"), this);
    m_prompts->setObjectName(res::IdName(res::IDC_LOOP_PROMPTS));
    layout->addWidget(m_prompts);

    auto* buttons = new QHBoxLayout;
    auto* setup = new QPushButton(QStringLiteral("Setup"), this);
    setup->setObjectName(res::IdName(res::IDOK_BUTTON));
    setup->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(res::IdName(res::IDCANCEL_BUTTON));
    buttons->addStretch(1);
    buttons->addWidget(setup);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    connect(setup, &QPushButton::clicked, this, [this] { Accept(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The chosen number is read before the list is rebuilt, because clear() drops the current
    // entry. If the number is missing from the new list, such as COM 25 when only COM 1..20 are
    // listed, SelectPort falls back to the first entry.
    connect(m_auto, &QCheckBox::clicked, this, [this] {
        const int keep = PortNumberOf(m_port->currentText());
        FillPorts(kManualPortsLater);
        SelectPort(keep);
    });

    // The box must be ticked before the first FillPorts, because that call lists the found ports
    // only while it is ticked.
    m_auto->setChecked(true);
    FillPorts(kManualPortsAtOpen);
    // Applying the defaults (port 1, 5 retries, secondary master) gives the widgets a state before
    // the caller presets its own values.
    SetValues(m_values);
}

// Scans for the first 'M', skips the spaces after it, then reads the digits. For example, "COM 12
// [USB]    /dev/ttyUSB1" gives 12. Text with no 'M', or no digits after it, gives 0.
int CComSetupDlg::PortNumberOf(const QString& entry) {
    const int m = entry.indexOf(QLatin1Char('M'));
    if (m < 0)
        return 0;
    int i = m + 1;
    while (i < entry.size() && entry[i] == QLatin1Char(' '))
        ++i;
    int n = 0;
    for (; i < entry.size() && entry[i].isDigit(); ++i)
        n = n * 10 + entry[i].digitValue();
    return n;
}

void CComSetupDlg::FillPorts(int manualCount) {
    m_port->clear();
    // Each entry shows the text, four spaces and the map's device path. A tooltip with the udev
    // by-id name is added only when the scan found such a link for that number.
    auto add = [this](const QString& text, int number) {
        const QString path = m_map.PathFor(number);
        m_port->addItem(text + QStringLiteral("    ") + path);
        if (const CSerialPortEntry* e = m_map.Find(number); e && !e->byIdName.isEmpty())
            m_port->setItemData(m_port->count() - 1, e->byIdName, Qt::ToolTipRole);
    };
    // In auto mode only the found numbers are listed. COM 1 is labelled as the 9-pin port and
    // every other number as USB.
    if (m_auto->isChecked()) {
        for (int number : m_ports)
            add(number == 1 ? QStringLiteral("COM %1 [9-PIN]").arg(number) : QStringLiteral("COM %1 [USB]").arg(number),
                number);
    } else {
        for (int number = 1; number <= manualCount; ++number)
            add(QStringLiteral("COM %1").arg(number), number);
    }
}

void CComSetupDlg::SelectPort(int port) {
    // If no entry matches, the first entry is selected. An empty list gives index -1, which means
    // nothing is selected.
    int index = m_port->count() > 0 ? 0 : -1;
    for (int i = 0; i < m_port->count(); ++i) {
        if (PortNumberOf(m_port->itemText(i)) == port) {
            index = i;
            break;
        }
    }
    m_port->setCurrentIndex(index);
}

void CComSetupDlg::SetValues(const CComSetupValues& v) {
    // A port of 0 keeps the earlier port and a retry count outside 1..5 keeps the earlier count.
    // The widgets are then set from the kept port.
    if (v.port != 0)
        m_values.port = v.port;
    if (v.retryCount >= 1 && v.retryCount <= 5)
        m_values.retryCount = v.retryCount;
    m_values.masterType = v.masterType;
    SelectPort(m_values.port);
    m_retry->setCurrentIndex(v.retryCount >= 1 && v.retryCount <= 5 ? v.retryCount - 1 : -1);
    (v.masterType == 0 ? m_primary : m_secondary)->setChecked(true);
    // Any hart timing other than 1 is stored as 0, so the timing index is always 0 or 1.
    m_values.hartTiming = v.hartTiming == 1 ? 1 : 0;
    m_values.searchTo63 = v.searchTo63;
    m_timing->setCurrentIndex(m_values.hartTiming);
    m_searchTo63->setChecked(v.searchTo63);
    m_values.loopPrompts = v.loopPrompts;
    m_prompts->setChecked(v.loopPrompts);
}

void CComSetupDlg::Accept() {
    // With nothing chosen the values stay as they were: a port 0 or an attempt count of 0 would
    // be stored and leave the link unusable.
    if (const int port = PortNumberOf(m_port->currentText()); port > 0 && port <= 255)
        m_values.port = port;
    if (m_retry->currentIndex() >= 0)
        m_values.retryCount = m_retry->currentIndex() + 1;
    m_values.masterType = m_primary->isChecked() ? 0 : 1;
    m_values.hartTiming = m_timing->currentIndex() == 1 ? 1 : 0;
    m_values.searchTo63 = m_searchTo63->isChecked();
    m_values.loopPrompts = m_prompts->isChecked();
    accept();
}
