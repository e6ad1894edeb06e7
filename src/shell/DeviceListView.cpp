/*
 * Shows the found devices as a read-only table with single-row selection and one row per polling
 * address. Every cell of a row stores the device's address under a user role. RowOf, RefreshHealth
 * and ChangeAddress use that stored address to find the row, not the displayed text. Names and
 * dates are read from the link when a row is filled. The health column is rebuilt from the link's
 * device record on each refresh.
 */
#include "shell/DeviceListView.h"

#include "hart/StatusMeaning.h"
#include "link/HartComm.h"

#include <QHeaderView>

#include <algorithm>

namespace {
constexpr int kAddressRole = Qt::UserRole;
}

CVMC70View::CVMC70View(CHartComm& comm, QWidget* parent) : QTableWidget(0, kColumns, parent), m_comm(comm) {
    setObjectName(QStringLiteral("deviceList"));
    setHorizontalHeaderLabels({QStringLiteral("Polling Addr"), QStringLiteral("Manufacturer"),
                               QStringLiteral("Product Type"), QStringLiteral("Date"), QStringLiteral("Health")});
    // One width for each of the five header labels, indexed by column.
    const int widths[] = {70, 100, 80, 90, 120};
    for (int c = 0; c < kColumns; ++c)
        setColumnWidth(c, widths[c]);
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    setShowGrid(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
}

void CVMC70View::FillRow(int row, int address) {
    // The address is shown zero-padded to two digits, so 5 becomes "05". The health cell starts
    // empty and FillHealth fills it.
    const QString texts[] = {QStringLiteral("%1").arg(address, 2, 10, QLatin1Char('0')),
                             m_comm.GetManufacturerName(address), m_comm.GetDeviceTypeName(address),
                             m_comm.GetDateText(address), QString()};
    for (int c = 0; c < kColumns; ++c) {
        auto* item = new QTableWidgetItem(texts[c]);
        // The address is stored in every cell, not only the first one.
        item->setData(kAddressRole, address);
        setItem(row, c, item);
    }
    FillHealth(row, address);
}

void CVMC70View::FillHealth(int row, int address) {
    QTableWidgetItem* item = this->item(row, kHealthColumn);
    const CHartDevice* rec = m_comm.FindDevice(address);
    // Does nothing when the row has no health cell or the link has no record for the address.
    if (!item || !rec)
        return;
    // A negative field status is shown as 00. A negative extended or standardized value means the
    // device has not given it, and that byte is left out.
    const int field = std::max(rec->m_nLastFieldStatus, 0);
    const int extended = rec->m_nExtendedStatus48;
    const int standardized = rec->m_nStandardized0;
    const auto hex = [](int v) { return QStringLiteral("%1").arg(v, 2, 16, QLatin1Char('0')).toUpper(); };
    // The raw bytes go beside the verdict for service staff: device status, then command 48's
    // extended and standardized status when the device has given them.
    QString raw = hex(field);
    if (extended >= 0)
        raw += QLatin1Char(' ') + hex(extended);
    if (standardized >= 0)
        raw += QLatin1Char(' ') + hex(standardized);
    // For example, field 0x40 with no extended value and standardized 0x02 gives "<verdict> (40
    // 02)".
    const QString text = QStringLiteral("%1 (%2)").arg(hart::HealthText(hart::DeviceHealth(field, extended, standardized)), raw);
    // The cell text is set only when it changes, so repeated refreshes leave unchanged cells
    // alone.
    if (item->text() != text)
        item->setText(text);
    // The tooltip has one line per status byte that is present, in the same order as the raw
    // bytes.
    QStringList tip{hart::MeaningsText(hart::FieldDeviceStatusMeanings(field))};
    if (extended >= 0)
        tip << hart::MeaningsText(hart::ExtendedDeviceStatusMeanings(extended));
    if (standardized >= 0)
        tip << hart::MeaningsText(hart::StandardizedStatus0Meanings(standardized));
    item->setToolTip(tip.join(QLatin1Char('\n')));
}

void CVMC70View::RefreshHealth() {
    // The address is read from column 0, so rows whose first cell is missing are skipped.
    for (int r = 0; r < rowCount(); ++r)
        if (QTableWidgetItem* first = item(r, 0))
            FillHealth(r, first->data(kAddressRole).toInt());
}

void CVMC70View::AddDevice(int address) {
    const int row = rowCount();
    insertRow(row);
    FillRow(row, address);
}

void CVMC70View::ClearDevices() { setRowCount(0); }

int CVMC70View::RowOf(int address) const {
    // Returns the first row that stores the address, or -1 when no row does.
    for (int r = 0; r < rowCount(); ++r)
        if (item(r, 0) && item(r, 0)->data(kAddressRole).toInt() == address)
            return r;
    return -1;
}

void CVMC70View::ChangeAddress(int oldAddress, int newAddress) {
    const int row = RowOf(oldAddress);
    // The whole row is filled again for the new address, including the link's texts. An address
    // with no row is ignored.
    if (row >= 0)
        FillRow(row, newAddress);
}
