#pragma once
// Point tables that a transmitter holds and a window edits: the form (one row per point number,
// two value edits and a "Use" box, a modified flag per row that edits set while tracking is on)
// and the transfer (reads and writes of a few points per frame, a pause between write frames,
// and the window's Read and Write buttons back after every ending).
#include "pages/common/PointRecord.h"
#include "pages/common/StepSequencer.h"

#include <QObject>
#include <functional>
#include <optional>
#include <vector>

class QAbstractButton;
class QCheckBox;
class QLineEdit;
class QWidget;

class CPointTableForm : public QObject {
    Q_OBJECT
public:
    explicit CPointTableForm(QWidget* owner);

    // Rows are added in point order: row k shows point k. "Use" may be absent (every point used).
    void AddRow(QLineEdit* first, QLineEdit* second, QCheckBox* use);

    int RowCount() const { return static_cast<int>(m_rows.size()); }
    QLineEdit* First(int row) const { return m_rows.at(static_cast<std::size_t>(row)).first; }
    QLineEdit* Second(int row) const { return m_rows.at(static_cast<std::size_t>(row)).second; }
    QCheckBox* Use(int row) const { return m_rows.at(static_cast<std::size_t>(row)).use; }
    bool RowUsed(int row) const;
    // A row that was shown at least once (rows start read-only and empty).
    bool RowSet(int row) const;

    bool RowModified(int row) const { return m_rows.at(static_cast<std::size_t>(row)).modified; }
    bool AnyModified() const;
    void ClearModified();
    bool IsTracking() const { return m_bTracking; }
    void SetTracking(bool on) { m_bTracking = on; }

    // Shows values without marking the row (an answer, or clearing).
    void SetRow(int row, float first, float second, bool used);
    // Shows a point in its row; false for a point number the table has no row for.
    bool ShowPoint(const CPointRecord& p);
    void ClearTable();

    // The two values of a row; a field that is empty or not a finite float gets a box and the focus.
    bool RowValues(int row, float& first, float& second);
    // The flagged rows as points in row order, or nothing when a value is not a number.
    std::optional<std::vector<CPointRecord>> ModifiedPoints();

    static void SetEditMark(QLineEdit* edit, bool on);

signals:
    // Values or "Use" changed, by the user or by SetRow.
    void Changed();

private:
    struct Row {
        QLineEdit* first = nullptr;
        QLineEdit* second = nullptr;
        QCheckBox* use = nullptr;
        bool modified = false;
    };
    void OnEdited(int row, QLineEdit* edit);
    void OnUseClicked(int row);

    std::vector<Row> m_rows;
    bool m_bTracking = false;
};

class CPointTransfer : public QObject {
    Q_OBJECT
public:
    enum class Op { None, Read, Write };
    enum class Ending { Done, NoPoints, Refused, LinkFailed, NotSent };

    // Builds and sends one frame: a read asks for points from index on; a write carries the
    // count points of WriteList() from index. False when nothing went out (the sender said why).
    using Sender = std::function<bool(Op op, int index, int count)>;

    CPointTransfer(QWidget* window, CPointTableForm& form, int pointsPerFrame);

    void SetButtons(QAbstractButton* read, QAbstractButton* write);
    void SetSender(Sender sender) { m_sender = std::move(sender); }
    // Called after the buttons came back.
    void SetOnEnded(std::function<void(Op, Ending)> f) { m_onEnded = std::move(f); }
    // Pause between two write frames, in unscaled milliseconds.
    void SetDelayMs(int ms) { m_nDelayMs = ms; }
    // After a read that got no answer at all the table is empty; some windows keep Write off then.
    void SetWriteAfterSilentRead(bool on) { m_bWriteAfterSilentRead = on; }
    void SetNoPointsText(const QString& text) { m_noPointsText = text; }

    Op Operation() const { return m_op; }
    bool IsBusy() const { return m_op != Op::None; }
    int Index() const { return m_nIndex; }
    const std::vector<CPointRecord>& ReadList() const { return m_read; }
    const std::vector<CPointRecord>& WriteList() const { return m_write; }

    // Read from point 0. Write stays off until the read ends.
    bool StartRead();
    // Write the flagged rows (their flags cleared when asked), or without any flag the points last
    // read or written. With nothing at all a warning box with nothingText. Read stays off.
    bool StartWrite(bool clearFlags, const QString& nothingText);

    // The answer to the frame in flight, decoded by the window. total is the number of points the
    // device says it holds; the read goes on while fewer have come and the table has rows left.
    void ReadAnswered(const std::vector<CPointRecord>& points, int total);
    void WriteAnswered(int echoed);
    // The device refused the frame (the window reports it); the link failed (state 5 or 6).
    void Refused() { End(Ending::Refused); }
    // A frame the window had to hold back (the link was busy) could not be sent after all.
    void SendFailed() {
        if (IsBusy())
            End(Ending::NotSent);
    }
    void Failed(int state);

private:
    bool Send(int index);
    void End(Ending how, int failState = 0);

    QWidget* m_window;
    CPointTableForm& m_form;
    int m_nPerFrame;
    CStepSequencer m_steps;
    QAbstractButton* m_readButton = nullptr;
    QAbstractButton* m_writeButton = nullptr;
    Sender m_sender;
    std::function<void(Op, Ending)> m_onEnded;
    int m_nDelayMs = 0;
    bool m_bWriteAfterSilentRead = true;
    bool m_bOtherWasEnabled = false; // the button an operation turns off, before it did
    QString m_noPointsText;

    Op m_op = Op::None;
    int m_nIndex = 0;
    int m_nSent = 0; // points of the write frame in flight
    std::vector<CPointRecord> m_read;
    std::vector<CPointRecord> m_write;
};
