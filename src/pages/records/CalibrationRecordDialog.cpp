/*
 * Records the as-found and as-left points of a trim on the current device and saves them as a PDF
 * certificate and a CSV file. A stage starts in RecordStage, which parses the points and reads the
 * range through PointCapture. CaptureNext then takes one point per callback from m_todo into
 * m_taken until the list is empty; for a DAC trim it releases the fixed loop current before
 * storing m_taken into the stage. m_pending counts callbacks still outstanding and, with the
 * capture's own state, makes up Busy. Busy turns the buttons off and blocks a new stage, a trim,
 * and closing. Meter readings typed by the user reach the record only through Record().
 */
#include "pages/records/CalibrationRecordDialog.h"

#include "pages/common/IdButton.h"
#include "hart/CodeTables.h"
#include "pages/trim/DACTrimWizard.h"
#include "pages/trim/SensorFullTrimDialog.h"
#include "platform/MessageBox.h"
#include "shell/PageHost.h"
#include "shell/Profile.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

const QString kCaption = QStringLiteral("Calibration Record");
const QString kAsFound = QStringLiteral("As found");
const QString kAsLeft = QStringLiteral("As left");

// Asks for a .pdf path and strips the extension, case-insensitively, so Save can add ".pdf" and
// ".csv" to one base. For example, "cert.PDF" gives "cert". A name typed without .pdf is kept
// whole, and a cancel gives an empty string.
QString ChooseBase(QWidget* parent, const QString& suggestion) {
    QString path = QFileDialog::getSaveFileName(parent, kCaption, suggestion + QStringLiteral(".pdf"),
                                                QStringLiteral("Certificate (*.pdf)"));
    if (path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
        path.chop(4);
    return path;
}

} // namespace

// The device's identity is taken once, from the device that is current when the dialog opens;
// every capture uses that m_address. The file chooser defaults to ChooseBase until SetFileChooser
// replaces it.
CCalibrationRecordDialog::CCalibrationRecordDialog(IPageHost& host, QWidget* parent)
    : QDialog(parent), m_host(host), m_capture(host.Relay()), m_chooseFile(&ChooseBase) {
    setWindowTitle(kCaption);
    resize(720, 520);
    const CHartComm& comm = host.Comm();
    m_address = host.CurrentDevice();
    const int maker = comm.GetManufacturerCode(m_address);
    m_record.manufacturer = hart::GetManufacturerName(maker);
    m_record.model = hart::GetDeviceTypeName(maker, comm.GetDeviceTypeCode(m_address));
    m_record.deviceId = static_cast<std::uint32_t>(comm.GetDeviceId(m_address));
    m_record.tag = comm.GetTag(m_address).trimmed();
    m_record.address = m_address;

    // The name starts from the Records/User profile entry, which Save writes back.
    m_user = new QLineEdit(host.Profile().GetString(QStringLiteral("Records"), QStringLiteral("User")), this);
    m_user->setObjectName(QString::number(IDC_USER));
    m_procedure = new QComboBox(this);
    m_procedure->setObjectName(QString::number(IDC_PROCEDURE));
    m_procedure->addItems({QStringLiteral("DAC trim (the loop current is set to each point, mA)"),
                           QStringLiteral("Sensor trim (you apply each point's pressure)")});
    m_points = new QLineEdit(QStringLiteral("4, 12, 20"), this);
    m_points->setObjectName(QString::number(IDC_POINTS));
    m_table = new QTableWidget(0, 6, this);
    m_table->setObjectName(QString::number(IDC_TABLE));
    m_table->setHorizontalHeaderLabels({QStringLiteral("Stage"), QStringLiteral("Applied"), QStringLiteral("PV"),
                                        QStringLiteral("Range (%)"), QStringLiteral("Loop current (mA)"),
                                        QStringLiteral("Meter (mA)")});
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_table->verticalHeader()->hide();
    m_asFound = IdButton(QStringLiteral("Record As Found"), IDC_AS_FOUND, this);
    m_trim = IdButton(QStringLiteral("Trim..."), IDC_TRIM, this);
    m_asLeft = IdButton(QStringLiteral("Record As Left"), IDC_AS_LEFT, this);
    m_save = IdButton(QStringLiteral("Save Certificate..."), IDC_SAVE, this);
    m_exit = IdButton(QStringLiteral("Exit"), IDC_EXIT, this);
    m_status = new QLabel(this);
    m_status->setObjectName(QString::number(IDC_STATUS));
    m_status->setWordWrap(true);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Device :"),
                 new QLabel(QStringLiteral("%1: %2 (%3 %4), device ID %5")
                                .arg(m_address)
                                .arg(m_record.tag, m_record.manufacturer, m_record.model, records::DeviceIdText(m_record.deviceId)),
                            this));
    form->addRow(QStringLiteral("Calibrated by :"), m_user);
    form->addRow(QStringLiteral("Procedure :"), m_procedure);
    form->addRow(QStringLiteral("Points :"), m_points);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_asFound);
    buttons->addWidget(m_trim);
    buttons->addWidget(m_asLeft);
    buttons->addStretch(1);
    buttons->addWidget(m_save);
    buttons->addWidget(m_exit);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(new QLabel(QStringLiteral("Type each point's meter reading into the Meter column."), this));
    layout->addWidget(m_table, 1);
    layout->addWidget(m_status);
    layout->addLayout(buttons);

    connect(m_procedure, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_points->setText(index == kDacTrim ? QStringLiteral("4, 12, 20") : QString());
    });
    connect(m_asFound, &QPushButton::clicked, this, [this] { RecordStage(true); });
    connect(m_asLeft, &QPushButton::clicked, this, [this] { RecordStage(false); });
    connect(m_trim, &QPushButton::clicked, this, &CCalibrationRecordDialog::Trim);
    connect(m_save, &QPushButton::clicked, this, &CCalibrationRecordDialog::Save);
    connect(m_exit, &QPushButton::clicked, this, &CCalibrationRecordDialog::reject);
    UpdateButtons();
    SetStatus(QStringLiteral("Record the points as found, trim the device, then record them as left."));
}

CCalibrationRecordDialog::~CCalibrationRecordDialog() = default;

void CCalibrationRecordDialog::SetStatus(const QString& text) { m_status->setText(text); }

// Save needs at least one recorded stage as well as an idle link.
void CCalibrationRecordDialog::UpdateButtons() {
    const bool idle = !Busy();
    m_asFound->setEnabled(idle);
    m_asLeft->setEnabled(idle);
    m_trim->setEnabled(idle);
    m_procedure->setEnabled(idle);
    m_points->setEnabled(idle);
    m_save->setEnabled(idle && (!m_record.asFound.empty() || !m_record.asLeft.empty()));
}

// Works on a copy, so the call does not change m_record; callers assign the result back when the
// typed readings must stay. Table rows must follow the order ShowPoints wrote them in. A blank
// cell, a missing row, or text that is not a number gives no reading: "12.01 " gives 12.01, and
// "n/a" gives none.
records::CalibrationRecord CCalibrationRecordDialog::Record() const {
    records::CalibrationRecord r = m_record;
    r.user = m_user->text().trimmed();
    // The meter column as the user typed it, row by row: the as-found points, then the as-left.
    int row = 0;
    for (auto* stage : {&r.asFound, &r.asLeft}) {
        for (auto& p : *stage) {
            const QTableWidgetItem* item = m_table->item(row++, kMeter);
            bool ok = false;
            const double v = item ? item->text().trimmed().toDouble(&ok) : 0.0;
            p.meter = ok ? std::optional<double>(v) : std::nullopt;
        }
    }
    return r;
}

// Ignored while busy. The points may be separated by commas, semicolons or white space, so "4; 12
// 20" gives 4, 12 and 20. Any entry that is not a number stops the stage before anything changes.
void CCalibrationRecordDialog::RecordStage(bool asFound) {
    if (Busy())
        return;
    std::vector<double> points;
    for (const QString& part : m_points->text().split(QRegularExpression(QStringLiteral("[,;\\s]+")), Qt::SkipEmptyParts)) {
        bool ok = false;
        const double v = part.toDouble(&ok);
        if (!ok) {
            SetStatus(QStringLiteral("\"%1\" is not a number; give the points as numbers separated by commas.").arg(part));
            return;
        }
        points.push_back(v);
    }
    if (points.empty()) {
        SetStatus(QStringLiteral("Give the points to record, separated by commas."));
        return;
    }
    m_record = Record(); // keeps the meter readings typed so far
    m_todo = points;
    m_taken.clear();
    m_stageAsFound = asFound;
    // m_pending rises before the range read so Busy holds until the callback. The callback lowers
    // it before UpdateButtons so the buttons see the finished state.
    ++m_pending;
    UpdateButtons();
    SetStatus(QStringLiteral("Reading the range..."));
    m_capture.ReadRange(m_address, [this](const records::CaptureResult& r, const QString& range) {
        --m_pending;
        if (!r.ok) {
            SetStatus(QStringLiteral("Recording failed: %1").arg(r.error));
            UpdateButtons();
            return;
        }
        m_record.range = range;
        CaptureNext();
    });
}

// Runs once after the range and once after each captured point. The stage in m_record is replaced
// only when the list is empty. A stop or a failure midway leaves the stage's earlier points in
// place, and the partial m_taken is cleared by the next RecordStage.
void CCalibrationRecordDialog::CaptureNext() {
    const bool dac = m_procedure->currentIndex() == kDacTrim;
    const QString stage = m_stageAsFound ? kAsFound : kAsLeft;
    if (m_todo.empty()) {
        auto finish = [this, stage] {
            (m_stageAsFound ? m_record.asFound : m_record.asLeft) = m_taken;
            m_record.procedure = m_procedure->currentIndex() == kDacTrim ? QStringLiteral("DAC trim") : QStringLiteral("Sensor trim");
            m_record.date = QDateTime::currentDateTime();
            ShowPoints();
            SetStatus(QStringLiteral("%1: %2 points recorded.").arg(stage).arg(m_taken.size()));
            UpdateButtons();
        };
        // A sensor trim never fixed the loop current, so there is nothing to release.
        if (!dac)
            return finish();
        ++m_pending;
        // For a DAC trim the stage is stored only after the loop current is released. If the
        // release fails, nothing is stored.
        m_capture.LeaveFixedMode(m_address, [this, finish](const records::CaptureResult& r) {
            --m_pending;
            if (!r.ok) {
                SetStatus(QStringLiteral("The loop current was not released: %1").arg(r.error));
                UpdateButtons();
                return;
            }
            finish();
        });
        return;
    }
    // Points are taken in the order they were typed.
    const double applied = m_todo.front();
    m_todo.erase(m_todo.begin());
    if (!dac) {
        // The PV unit is known only after a first capture, so the first prompt of a fresh record
        // shows the bare number.
        const QString unit = m_record.pvUnit.isEmpty() ? QString() : QLatin1Char(' ') + m_record.pvUnit;
        if (vmc::ShowBox(kCaption, QStringLiteral("Apply %1%2 to the transmitter, then press OK.").arg(applied).arg(unit),
                         vmc::BoxIcon::Information, vmc::MB_OKCANCEL) != vmc::IDOK) {
            SetStatus(QStringLiteral("%1: stopped; nothing recorded.").arg(stage));
            UpdateButtons();
            return;
        }
    }
    ++m_pending;
    UpdateButtons();
    SetStatus(QStringLiteral("%1: point %2...").arg(stage).arg(m_taken.size() + 1));
    // For a DAC trim the applied value is also the loop current to fix, in mA: 12 fixes 12 mA. A
    // sensor trim passes no fixed value.
    const std::optional<float> fixed = dac ? std::optional<float>(static_cast<float>(applied)) : std::nullopt;
    m_capture.Capture(m_address, fixed, applied, [this, dac, stage](const records::CaptureResult& r, const records::CalibrationPoint& p, int unit) {
        --m_pending;
        if (!r.ok) {
            SetStatus(QStringLiteral("%1: recording failed, nothing recorded: %2").arg(stage, r.error));
            // After a failed DAC point the fixed current is still released, and the result is
            // ignored. m_pending keeps Busy true, and the buttons off, until that release answers.
            if (dac) {
                ++m_pending;
                m_capture.LeaveFixedMode(m_address, [this](const records::CaptureResult&) {
                    --m_pending;
                    UpdateButtons();
                });
            }
            UpdateButtons();
            return;
        }
        // An unknown unit code is recorded as its number. The applied column is in mA for a DAC
        // trim and in the PV unit for a sensor trim.
        const QString pvUnit = hart::GetCodeName(hart::UnitTable(), unit);
        m_record.pvUnit = pvUnit.isEmpty() ? QString::number(unit) : pvUnit;
        m_record.appliedUnit = dac ? QStringLiteral("mA") : m_record.pvUnit;
        m_taken.push_back(p);
        CaptureNext();
    });
}

// Rebuilds the whole table from m_record: all as-found rows, then all as-left rows, which is the
// order Record() reads back. Only the meter column can be edited.
void CCalibrationRecordDialog::ShowPoints() {
    m_table->setRowCount(0);
    auto add = [this](const QString& stage, const std::vector<records::CalibrationPoint>& points) {
        for (const auto& p : points) {
            const int row = m_table->rowCount();
            m_table->insertRow(row);
            const QString cells[] = {stage, records::NumberText(p.applied), records::NumberText(p.pv),
                                     records::NumberText(p.percent), records::NumberText(p.current),
                                     p.meter ? records::NumberText(*p.meter) : QString()};
            for (int c = 0; c < 6; ++c) {
                auto* item = new QTableWidgetItem(cells[c]);
                if (c != kMeter)
                    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
                m_table->setItem(row, c, item);
            }
        }
    };
    add(kAsFound, m_record.asFound);
    add(kAsLeft, m_record.asLeft);
}

// Reads the table through Record() without storing the result in m_record. The name is required
// and is remembered in the profile. The suggested base is "<tag or device>-<device
// ID>-yyyyMMdd-HHmm" in the documents folder.
void CCalibrationRecordDialog::Save() {
    const records::CalibrationRecord r = Record();
    if (r.user.isEmpty()) {
        SetStatus(QStringLiteral("Enter the name of the person who calibrated the device."));
        vmc::ShowBox(kCaption, m_status->text(), vmc::BoxIcon::Warning);
        return;
    }
    m_host.Profile().WriteString(QStringLiteral("Records"), QStringLiteral("User"), r.user);
    const QString suggestion = QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                                   .filePath(QStringLiteral("%1-%2-%3")
                                                 .arg(r.tag.isEmpty() ? QStringLiteral("device") : r.tag,
                                                      records::DeviceIdText(r.deviceId),
                                                      r.date.toString(QStringLiteral("yyyyMMdd-HHmm"))));
    const QString base = m_chooseFile(this, suggestion);
    if (base.isEmpty())
        return;
    QString error;
    const QString pdf = base + QStringLiteral(".pdf");
    const QString csv = base + QStringLiteral(".csv");
    // The PDF is written first. If it fails, the CSV is not tried; if the CSV fails, the PDF
    // already written stays. error holds the failure of whichever one stopped.
    if (!records::WritePdf(r, pdf, &error) || !records::WriteCsv(r, csv, &error)) {
        SetStatus(QStringLiteral("The record was not saved: %1").arg(error));
        vmc::ShowBox(kCaption, m_status->text(), vmc::BoxIcon::Error);
        return;
    }
    SetStatus(QStringLiteral("Saved %1 and %2.").arg(QDir::toNativeSeparators(pdf), QDir::toNativeSeparators(csv)));
}

// The copy keeps the typed readings through the modal trim window. The trim's outcome is not
// checked, and the status only prompts the as-left stage.
void CCalibrationRecordDialog::Trim() {
    if (Busy())
        return;
    m_record = Record(); // the meter readings typed so far stay with the record
    if (m_procedure->currentIndex() == kDacTrim) {
        CDACTrimPropSheet sheet(m_host, CDACTrimPropSheet::Kind::Current, this);
        sheet.DoModal();
    } else {
        CSensorFullTrimDlg dlg(m_host, this);
        dlg.DoModal();
    }
    SetStatus(QStringLiteral("Record the points as left now."));
}

void CCalibrationRecordDialog::reject() {
    // Leaving in the middle of a DAC point would leave the loop current fixed.
    if (Busy()) {
        SetStatus(QStringLiteral("Wait until the device has answered."));
        return;
    }
    QDialog::reject();
}
