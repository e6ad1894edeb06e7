/*
 * Builds the relay-bank grid as a QTableWidget with kBenchRows rows and one column per Column
 * entry, and the "PLC Port :" bar beside it. The constructor sets titles and widths, adds a
 * length-capping delegate to each editable column, then lets Reset put a fresh item in every cell.
 * Every cell accessor goes through the table's item and does nothing, or returns an empty value,
 * when no item is there. The port bar stores each port's COM number as item data and its device
 * path under UserRole+1, and PortChosen is built from those two roles.
 */
#include "pages/bench/BenchGrid.h"

#include "pages/bench/BenchPorts.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The last combo entry's text, and the text activation compares against to send the empty path.
// BenchPortText gives "COM%1  (%2)", so no port entry can match it.
const QString kClose = QStringLiteral("Close");

// Typed cells keep to their length.
class LimitedEditDelegate : public QStyledItemDelegate {
public:
    // A maxLength of 0 or less leaves the editor without a cap, as the check in createEditor
    // shows.
    LimitedEditDelegate(int maxLength, QObject* parent) : QStyledItemDelegate(parent), m_max(maxLength) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        // The base class builds the editor first; only a QLineEdit gets the limit, and any other
        // editor is returned unchanged.
        QWidget* w = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* edit = qobject_cast<QLineEdit*>(w); edit && m_max > 0) edit->setMaxLength(m_max);
        return w;
    }

private:
    int m_max;
};

} // namespace

CBenchGrid::CBenchGrid(std::vector<Column> columns, int listId, QWidget* parent)
    : QWidget(parent), m_columns(std::move(columns)) {
    // Rows are fixed at kBenchRows and header labels follow the vector's order, so Column entry c
    // is always table column c.
    m_table = new QTableWidget(kBenchRows, ColumnCount(), this);
    m_table->setObjectName(QString::number(listId));
    QStringList titles;
    for (const Column& c : m_columns)
        titles << c.title;
    m_table->setHorizontalHeaderLabels(titles);
    // Column 0 already shows the row number, so the vertical header would only repeat it.
    m_table->verticalHeader()->hide();
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    // A single click opens no editor, which leaves it free to select the row and report it through
    // RowClicked.
    m_table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    for (int c = 0; c < ColumnCount(); ++c) {
        m_table->setColumnWidth(c, m_columns[static_cast<std::size_t>(c)].width);
        // The delegate is parented to the table so it is deleted with it. Column 0 never gets
        // ItemIsEditable in Reset, so a delegate there would go unused.
        if (m_columns[static_cast<std::size_t>(c)].editable)
            m_table->setItemDelegateForColumn(
                c, new LimitedEditDelegate(m_columns[static_cast<std::size_t>(c)].maxLength, m_table));
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_table);
    Reset();
    connect(m_table, &QTableWidget::cellClicked, this, [this](int row, int) {
        // Keeps m_nClickedRow inside the 0 to kBenchRows-1 range that the other members index
        // with.
        if (row < 0 || row >= kBenchRows) return;
        m_nClickedRow = row;
        emit RowClicked(row);
    });
}

void CBenchGrid::Reset() {
    for (int r = 0; r < kBenchRows; ++r) {
        for (int c = 0; c < ColumnCount(); ++c) {
            // Every cell gets a new item, and QTableWidget deletes the item it replaces, so texts,
            // ticks and colours are all dropped. Row 0 shows "1" and row 31 shows "32".
            auto* item = new QTableWidgetItem(c == 0 ? QString::number(r + 1) : QString());
            item->setTextAlignment(Qt::AlignCenter);
            Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
            // Column 0 is checkable whatever its Column entry says; other columns are editable
            // only when their entry asks for it.
            if (c == 0) {
                flags |= Qt::ItemIsUserCheckable;
                item->setCheckState(Qt::Unchecked);
            } else if (m_columns[static_cast<std::size_t>(c)].editable) {
                flags |= Qt::ItemIsEditable;
            }
            item->setFlags(flags);
            m_table->setItem(r, c, item);
        }
    }
}

QString CBenchGrid::Text(int row, int column) const {
    const QTableWidgetItem* item = m_table->item(row, column);
    return item ? item->text() : QString();
}

void CBenchGrid::SetText(int row, int column, const QString& text) {
    if (QTableWidgetItem* item = m_table->item(row, column)) item->setText(text);
}

QColor CBenchGrid::Colour(int row, int column) const {
    const QTableWidgetItem* item = m_table->item(row, column);
    if (!item) return {};
    // With BackgroundRole unset the QVariant is invalid, giving the invalid colour that means the
    // cell has no colour of its own.
    const QVariant v = item->data(Qt::BackgroundRole);
    return v.isValid() ? v.value<QBrush>().color() : QColor();
}

void CBenchGrid::SetColour(int row, int column, const QColor& colour) {
    if (QTableWidgetItem* item = m_table->item(row, column))
        item->setData(Qt::BackgroundRole, colour.isValid() ? QVariant(QBrush(colour)) : QVariant());
}

bool CBenchGrid::IsTicked(int row) const {
    // The tick lives only in column 0; a missing item counts as unticked.
    const QTableWidgetItem* item = m_table->item(row, 0);
    return item && item->checkState() == Qt::Checked;
}

void CBenchGrid::SetTicked(int row, bool on) {
    if (QTableWidgetItem* item = m_table->item(row, 0)) item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

std::vector<int> CBenchGrid::TickedRows() const {
    std::vector<int> rows;
    // The scan runs from 0 upwards, which is what keeps the result ascending.
    for (int r = 0; r < kBenchRows; ++r)
        if (IsTicked(r)) rows.push_back(r);
    return rows;
}

// With rows 2 and 5 ticked, both get the text and 2 is returned; with none ticked, nothing changes
// and 0 is returned.
int CBenchGrid::FillTicked(int column, const QString& text) {
    const std::vector<int> rows = TickedRows();
    for (int row : rows)
        SetText(row, column, text);
    return static_cast<int>(rows.size());
}

CBenchPortBar::CBenchPortBar(int comboId, int statusId, QWidget* parent) : QWidget(parent) {
    m_combo = new QComboBox(this);
    m_combo->setObjectName(QString::number(comboId));
    m_status = new QLineEdit(this);
    m_status->setObjectName(QString::number(statusId));
    m_status->setReadOnly(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(QStringLiteral("PLC Port :"), this));
    layout->addWidget(m_combo, 1);
    layout->addWidget(m_status);
    // activated fires only on a user's choice, so the setCurrentIndex(-1) in Fill sends nothing.
    // "Close" always sends COM 0 and an empty path.
    connect(m_combo, &QComboBox::activated, this, [this](int index) {
        if (index < 0) return;
        if (m_combo->itemText(index) == kClose)
            emit PortChosen(0, QString());
        else
            emit PortChosen(m_combo->itemData(index).toInt(),
                            m_combo->itemData(index, Qt::UserRole + 1).toString());
    });
}

// The list is rebuilt from scratch each time; which ports make it in is decided by
// OpenableBenchPorts opening each one.
void CBenchPortBar::Fill(IPageHost& host) {
    m_combo->clear();
    for (const CBenchPortEntry& e : OpenableBenchPorts(host)) {
        m_combo->addItem(BenchPortText(e), e.number);
        m_combo->setItemData(m_combo->count() - 1, e.path, Qt::UserRole + 1);
    }
    m_combo->addItem(kClose, 0);
    // Nothing is shown as chosen until the user picks an entry.
    m_combo->setCurrentIndex(-1);
}

QString CBenchPortBar::Status() const {
    return m_status->text();
}

// The detail goes into the tooltip, and the empty default clears any detail left from before.
void CBenchPortBar::SetStatus(const QString& text, const QString& detail) {
    m_status->setText(text);
    m_status->setToolTip(detail);
}
