/*
 * A window reads a configuration from one device on the loop or from a file, saves it, compares it
 * with a second device and clones it onto that device. Every exchange with a device goes through
 * m_exchange, whose Read and Clone report back later through callbacks. While m_exchange is busy,
 * UpdateButtons turns every action off and reject will not close the window. m_source and m_target
 * hold the last configurations seen, and ShowTable rebuilds the three-column table from both after
 * each change. Opening and saving ask for a path through m_chooseFile, which starts as ChooseFile.
 */
#include "pages/config/ConfigurationDialog.h"

#include "pages/common/IdButton.h"
#include "hart/CodeTables.h"
#include "platform/MessageBox.h"
#include "shell/PageHost.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

const QString kCaption = QStringLiteral("Configuration Files");

// Save and open share one caption and the *.json filter; an empty path means the user cancelled
// the file dialog.
QString ChooseFile(QWidget* parent, bool save, const QString& suggestion) {
    const QString filter = QStringLiteral("Configuration (*.json)");
    return save ? QFileDialog::getSaveFileName(parent, kCaption, suggestion, filter)
                : QFileDialog::getOpenFileName(parent, kCaption, suggestion, filter);
}

} // namespace

CConfigurationDialog::CConfigurationDialog(IPageHost& host, QWidget* parent)
    : QDialog(parent), m_host(host), m_exchange(host.Relay()), m_chooseFile(&ChooseFile) {
    setWindowTitle(kCaption);
    resize(760, 620);

    m_sourceDevice = new QComboBox(this);
    m_sourceDevice->setObjectName(QString::number(IDC_SOURCE_DEVICE));
    m_targetDevice = new QComboBox(this);
    m_targetDevice->setObjectName(QString::number(IDC_TARGET_DEVICE));
    const CHartComm& comm = host.Comm();
    // Both lists show the same devices in the same order, and each item carries its polling
    // address as data.
    for (const auto& rec : comm.Devices()) {
        const int a = rec->m_nPollingAddress;
        m_sourceDevice->addItem(DeviceText(a), a);
        m_targetDevice->addItem(DeviceText(a), a);
    }
    // The current device is the source; the target is the next device on the loop.
    const int current = std::max(0, m_sourceDevice->findData(host.CurrentDevice()));
    m_sourceDevice->setCurrentIndex(current);
    // With a single device the target stays on it, so source and target are then the same device.
    if (m_targetDevice->count() > 1)
        m_targetDevice->setCurrentIndex((current + 1) % m_targetDevice->count());

    m_readSource = IdButton(QStringLiteral("Read Device"), IDC_READ_SOURCE, this);
    m_openFile = IdButton(QStringLiteral("Open File..."), IDC_OPEN_FILE, this);
    m_saveSource = IdButton(QStringLiteral("Save to File..."), IDC_SAVE_SOURCE, this);
    m_compare = IdButton(QStringLiteral("Compare"), IDC_COMPARE, this);
    m_clone = IdButton(QStringLiteral("Clone to Target..."), IDC_CLONE, this);
    m_exit = IdButton(QStringLiteral("Exit"), IDC_EXIT, this);
    m_differencesOnly = new QCheckBox(QStringLiteral("Differences only"), this);
    m_differencesOnly->setObjectName(QString::number(IDC_DIFFERENCES_ONLY));
    m_sourceLabel = new QLabel(this);
    m_sourceLabel->setObjectName(QString::number(IDC_SOURCE_TEXT));
    m_status = new QLabel(this);
    m_status->setObjectName(QString::number(IDC_STATUS));
    m_status->setWordWrap(true);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Three read-only columns hold the setting name, the source text and the target text;
    // ShowTable rebuilds the rows.
    m_table = new QTableWidget(0, 3, this);
    m_table->setObjectName(QString::number(IDC_TABLE));
    m_table->setHorizontalHeaderLabels({QStringLiteral("Setting"), QStringLiteral("Source"), QStringLiteral("Target")});
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Source device :"), this), 0, 0);
    grid->addWidget(m_sourceDevice, 0, 1);
    grid->addWidget(m_readSource, 0, 2);
    grid->addWidget(m_openFile, 0, 3);
    grid->addWidget(m_saveSource, 0, 4);
    grid->addWidget(new QLabel(QStringLiteral("Target device :"), this), 1, 0);
    grid->addWidget(m_targetDevice, 1, 1);
    grid->addWidget(m_compare, 1, 2);
    grid->addWidget(m_clone, 1, 3);
    grid->setColumnStretch(1, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_differencesOnly);
    bottom->addStretch(1);
    bottom->addWidget(m_exit);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(m_sourceLabel);
    layout->addWidget(m_table, 1);
    layout->addWidget(m_status);
    layout->addLayout(bottom);

    connect(m_readSource, &QPushButton::clicked, this, &CConfigurationDialog::ReadSource);
    connect(m_openFile, &QPushButton::clicked, this, &CConfigurationDialog::OpenFile);
    connect(m_saveSource, &QPushButton::clicked, this, &CConfigurationDialog::SaveSource);
    connect(m_compare, &QPushButton::clicked, this, &CConfigurationDialog::Compare);
    connect(m_clone, &QPushButton::clicked, this, &CConfigurationDialog::Clone);
    connect(m_exit, &QPushButton::clicked, this, &CConfigurationDialog::reject);
    connect(m_differencesOnly, &QCheckBox::toggled, this, &CConfigurationDialog::ShowTable);

    UpdateButtons();
    // With devices present the source is read at once. Otherwise, of the actions UpdateButtons
    // controls, only Open File is enabled.
    if (m_sourceDevice->count() > 0)
        ReadSource();
    else
        SetStatus(QStringLiteral("No device on the loop: search first, or open a file."));
}

CConfigurationDialog::~CConfigurationDialog() = default;

QString CConfigurationDialog::DeviceText(int address) const {
    const CHartComm& comm = m_host.Comm();
    // For address 3 the text is the address, a colon, the trimmed tag and, in brackets, the type
    // name looked up from the manufacturer and device type codes.
    return QStringLiteral("%1: %2 (%3)")
        .arg(address)
        .arg(comm.GetTag(address).trimmed(), hart::GetDeviceTypeName(comm.GetManufacturerCode(address), comm.GetDeviceTypeCode(address)));
}

int CConfigurationDialog::SelectedAddress(const QComboBox* box) const {
    // Gives -1 for an empty list, which every caller treats as nothing to do.
    return box->currentIndex() < 0 ? -1 : box->currentData().toInt();
}

void CConfigurationDialog::SetStatus(const QString& text) { m_status->setText(text); }

void CConfigurationDialog::UpdateButtons() {
    // Every action needs the exchange idle. Reading and comparing also need a device, and saving
    // and cloning also need a source.
    const bool idle = !m_exchange.Busy();
    const bool devices = m_sourceDevice->count() > 0;
    m_readSource->setEnabled(idle && devices);
    m_openFile->setEnabled(idle);
    m_saveSource->setEnabled(idle && m_source.has_value());
    m_compare->setEnabled(idle && devices);
    m_clone->setEnabled(idle && devices && m_source.has_value());
    m_sourceDevice->setEnabled(idle);
    m_targetDevice->setEnabled(idle);
}

void CConfigurationDialog::ReadSource() {
    const int address = SelectedAddress(m_sourceDevice);
    // A read is refused while another is running; it is not queued.
    if (address < 0 || m_exchange.Busy())
        return;
    SetStatus(QStringLiteral("Reading device %1...").arg(address));
    // The callback runs later. A failed read keeps the previous source and its text.
    m_exchange.Read(address, [this, address](const config::ExchangeResult& r, const config::Configuration& c) {
        if (r.ok) {
            m_source = c;
            m_sourceText = QStringLiteral("Source: device %1, %2, read %3")
                               .arg(DeviceText(address), c.identity.ModelName(),
                                    QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
            SetStatus(QStringLiteral("Read %1 settings from device %2.").arg(config::Fields(c).size()).arg(address));
        } else {
            SetStatus(QStringLiteral("Reading device %1 failed: %2").arg(address).arg(r.error));
        }
        UpdateButtons();
        ShowTable();
    });
    // This runs right after Read starts, so the buttons are off while the device is read.
    UpdateButtons();
}

void CConfigurationDialog::OpenFile() {
    // The open dialog starts in the documents folder.
    const QString path = m_chooseFile(this, false, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    if (path.isEmpty())
        return;
    QString error;
    auto c = config::LoadFile(path, &error);
    if (!c) {
        // The reason goes into the status line and is repeated in a warning box.
        SetStatus(QStringLiteral("%1 was not opened: %2").arg(QDir::toNativeSeparators(path), error));
        vmc::ShowBox(kCaption, m_status->text(), vmc::BoxIcon::Warning);
        return;
    }
    m_source = *c;
    m_sourceText = QStringLiteral("Source: file %1, %2").arg(QDir::toNativeSeparators(path), c->identity.ModelName());
    SetStatus(QStringLiteral("Opened %1.").arg(QDir::toNativeSeparators(path)));
    UpdateButtons();
    ShowTable();
}

void CConfigurationDialog::SaveSource() {
    if (!m_source)
        return;
    // Example: tag "PT-101" and device id 0x1A2B give "PT-101-001a2b.json", with the id as six
    // lowercase hex digits. A blank tag becomes "device".
    const QString name = QStringLiteral("%1-%2.json")
                             .arg(m_source->tag.trimmed().isEmpty() ? QStringLiteral("device") : m_source->tag.trimmed())
                             .arg(m_source->identity.deviceId, 6, 16, QLatin1Char('0'));
    const QString suggestion = QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).filePath(name);
    const QString path = m_chooseFile(this, true, suggestion);
    if (path.isEmpty())
        return;
    QString error;
    if (!config::SaveFile(*m_source, path, &error)) {
        SetStatus(QStringLiteral("%1 was not saved: %2").arg(QDir::toNativeSeparators(path), error));
        vmc::ShowBox(kCaption, m_status->text(), vmc::BoxIcon::Warning);
        return;
    }
    SetStatus(QStringLiteral("Saved to %1.").arg(QDir::toNativeSeparators(path)));
}

void CConfigurationDialog::Compare() {
    const int address = SelectedAddress(m_targetDevice);
    if (address < 0 || m_exchange.Busy())
        return;
    SetStatus(QStringLiteral("Reading device %1...").arg(address));
    // Compare reads the target again each time; without a source it only fills the target column.
    m_exchange.Read(address, [this, address](const config::ExchangeResult& r, const config::Configuration& c) {
        if (r.ok) {
            m_target = c;
            m_targetAddress = address;
            if (m_source) {
                // The count in the status line is the number of entries config::Compare returns.
                const auto diffs = config::Compare(*m_source, c);
                SetStatus(diffs.empty() ? QStringLiteral("Device %1 holds the same settings as the source.").arg(address)
                                        : QStringLiteral("%1 settings differ between the source and device %2.").arg(diffs.size()).arg(address));
            } else {
                SetStatus(QStringLiteral("Read device %1.").arg(address));
            }
        } else {
            SetStatus(QStringLiteral("Reading device %1 failed: %2").arg(address).arg(r.error));
        }
        UpdateButtons();
        ShowTable();
    });
    UpdateButtons();
}

void CConfigurationDialog::Clone() {
    const int address = SelectedAddress(m_targetDevice);
    if (address < 0 || !m_source || m_exchange.Busy())
        return;
    SetStatus(QStringLiteral("Reading device %1...").arg(address));
    // The preview is of what the target holds now.
    m_exchange.Read(address, [this, address](const config::ExchangeResult& r, const config::Configuration& current) {
        // The buttons come back before any check, because the read has ended even if the clone
        // goes no further.
        UpdateButtons();
        if (!r.ok) {
            SetStatus(QStringLiteral("Reading device %1 failed: %2").arg(address).arg(r.error));
            return;
        }
        // The table shows the target's current values before the model check and the preview, so
        // they stay visible after a refusal.
        m_target = current;
        m_targetAddress = address;
        ShowTable();
        // A non-empty reason from ModelRefusal stops the clone with an error box, and nothing is
        // written.
        if (const QString why = config::ModelRefusal(*m_source, current, address); !why.isEmpty()) {
            SetStatus(why);
            vmc::ShowBox(kCaption, why, vmc::BoxIcon::Error);
            return;
        }
        // Only the writable settings that differ are previewed and counted; an empty list ends the
        // clone here.
        const auto changes = config::WritableDifferences(current, *m_source);
        if (changes.empty()) {
            SetStatus(QStringLiteral("Device %1 already holds the source's settings; nothing to write.").arg(address));
            return;
        }
        QString preview = QStringLiteral("Write these settings to device %1?\n\n").arg(DeviceText(address));
        for (const auto& d : changes)
            preview += QStringLiteral("%1: %2  ->  %3\n").arg(d.label, d.left, d.right);
        // Any answer but Yes leaves the device untouched.
        if (vmc::ShowBox(kCaption, preview.trimmed(), vmc::BoxIcon::Question, vmc::MB_YESNO) != vmc::IDYES) {
            SetStatus(QStringLiteral("Nothing was written."));
            return;
        }
        SetStatus(QStringLiteral("Writing device %1...").arg(address));
        const int count = static_cast<int>(changes.size());
        // The callback gets the configuration read back after writing, and the target column shows
        // it whether or not the clone succeeded. The count reported is the number previewed, not a
        // count taken from the read-back.
        m_exchange.Clone(address, *m_source, [this, address, count](const config::ExchangeResult& cr, const config::Configuration& back) {
            m_target = back;
            m_targetAddress = address;
            if (cr.ok) {
                SetStatus(QStringLiteral("Written and read back equal: %1 settings changed on device %2.").arg(count).arg(address));
            } else {
                SetStatus(QStringLiteral("Clone to device %1 failed: %2").arg(address).arg(cr.error));
                vmc::ShowBox(kCaption, m_status->text(), vmc::BoxIcon::Error);
            }
            UpdateButtons();
            ShowTable();
        });
        // This is called inside the read callback, so the buttons turn off again for the write.
        UpdateButtons();
    });
    UpdateButtons();
}

void CConfigurationDialog::ShowTable() {
    m_sourceLabel->setText(m_sourceText);
    const auto left = m_source ? config::Fields(*m_source) : std::vector<config::FieldText>{};
    const auto right = m_target ? config::Fields(*m_target) : std::vector<config::FieldText>{};
    // Rows pair the two sides by position, and the label comes from the source whenever it has
    // that row. Example: a source with 10 fields and a target with 12 give 12 rows, and the last
    // two have an empty source cell.
    const std::size_t rows = std::max(left.size(), right.size());
    m_table->setRowCount(0);
    // The header names the device the target column came from and is left as it was when no target
    // has been read.
    if (m_target)
        m_table->setHorizontalHeaderItem(2, new QTableWidgetItem(QStringLiteral("Target (device %1)").arg(m_targetAddress)));
    for (std::size_t i = 0; i < rows; ++i) {
        const QString label = i < left.size() ? left[i].label : right[i].label;
        const QString a = i < left.size() ? left[i].text : QString();
        const QString b = i < right.size() ? right[i].text : QString();
        // A row differs only when both sides exist, so with only one side the filter hides every
        // row.
        const bool differs = m_source && m_target && a != b;
        if (m_differencesOnly->isChecked() && !differs)
            continue;
        const int row = m_table->rowCount();
        m_table->insertRow(row);
        int column = 0;
        for (const QString& text : {label, a, b}) {
            auto* item = new QTableWidgetItem(text);
            if (differs)
                item->setBackground(QColor(255, 236, 160));
            m_table->setItem(row, column++, item);
        }
    }
}

void CConfigurationDialog::reject() {
    // A clone half done would leave the target neither as it was nor as the source.
    if (m_exchange.Busy()) {
        // Closing is refused, with a note in the status line, until the exchange has finished.
        SetStatus(QStringLiteral("Wait until the device has answered."));
        return;
    }
    QDialog::reject();
}
