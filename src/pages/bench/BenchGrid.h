#pragma once
// The grid of the bench tools that work on the transmitters behind the relay bank: one row per
// relay (32), a check box in the first column marking the rows to work on, cell texts and cell
// colours; and the "PLC Port :" bar that opens the relay bank's port. Dialogs put their own
// column controls around it.
#include <QColor>
#include <QString>
#include <QWidget>
#include <vector>

class IPageHost;
class QComboBox;
class QLineEdit;
class QTableWidget;

inline constexpr int kBenchRows = 32;

class CBenchGrid : public QWidget {
    Q_OBJECT
public:
    struct Column {
        QString title;
        int width;
        bool editable = false; // typed into the cell (the others are filled by the dialog)
        int maxLength = 0;
    };
    // Done cells, and rows given up after their tries.
    static QColor DoneColour() { return QColor(230, 200, 180); }
    static QColor GivenUpColour() { return QColor(220, 150, 150); }

    CBenchGrid(std::vector<Column> columns, int listId, QWidget* parent = nullptr);

    QTableWidget* Table() const { return m_table; }
    int ColumnCount() const { return static_cast<int>(m_columns.size()); }

    // 32 rows numbered "1" to "32", no ticks, no texts, no colours.
    void Reset();
    QString Text(int row, int column) const;
    void SetText(int row, int column, const QString& text);
    // Invalid for a cell without a colour of its own.
    QColor Colour(int row, int column) const;
    void SetColour(int row, int column, const QColor& colour);

    bool IsTicked(int row) const;
    void SetTicked(int row, bool on);
    // Ticked rows in ascending order.
    std::vector<int> TickedRows() const;
    // The text into the column of every ticked row (a column's "All Check"); how many rows.
    int FillTicked(int column, const QString& text);

    // The row last clicked (-1 until one is).
    int ClickedRow() const { return m_nClickedRow; }

signals:
    void RowClicked(int row);

private:
    std::vector<Column> m_columns;
    QTableWidget* m_table = nullptr;
    int m_nClickedRow = -1;
};

// "PLC Port :" with every port of the program's map that opens now, then "Close", and the status
// beside it ("Success!", "Fail", "Closed").
class CBenchPortBar : public QWidget {
    Q_OBJECT
public:
    CBenchPortBar(int comboId, int statusId, QWidget* parent = nullptr);

    // Lists the ports again (none chosen).
    void Fill(IPageHost& host);
    QComboBox* Combo() const { return m_combo; }
    QString Status() const;
    void SetStatus(const QString& text, const QString& detail = {});

signals:
    // A port was chosen: its device path, or an empty path for "Close".
    void PortChosen(int com, const QString& path);

private:
    QComboBox* m_combo = nullptr;
    QLineEdit* m_status = nullptr;
};
