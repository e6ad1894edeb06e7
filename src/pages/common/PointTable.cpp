/*
 * Holds the rows of a point table and moves points between them and the transmitter.
 * CPointTableForm pairs each row's two edits with an optional use box. It flags a row as modified
 * when the user types or clicks while tracking is on, and turns the modified rows into point
 * records. CPointTransfer runs a read or a write as a chain of frames: Send hands the operation,
 * the starting index and a count to the sender callback, ReadAnswered and WriteAnswered advance
 * the index and ask for the next frame, and End restores the read and write buttons and reports
 * the ending. A write sends the modified rows, or, when there are none, what the last read
 * brought.
 */
#include "pages/common/PointTable.h"

#include "pages/common/FieldBinding.h"
#include "platform/MessageBox.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLineEdit>
#include <QWidget>
#include <cmath>
#include <limits>

// ---- Form ----

CPointTableForm::CPointTableForm(QWidget* owner) : QObject(owner) {}

// The row index is captured when the connections are made, so rows are numbered in the order they
// are added.
void CPointTableForm::AddRow(QLineEdit* first, QLineEdit* second, QCheckBox* use) {
    const int row = RowCount();
    m_rows.push_back({first, second, use, false});
    for (QLineEdit* e : {first, second})
        // Typing (never a value the window sets) marks the row.
        connect(e, &QLineEdit::textEdited, this, [this, row, e] { OnEdited(row, e); });
    if (use)
        connect(use, &QCheckBox::clicked, this, [this, row] { OnUseClicked(row); });
}

// A row without a use box always counts as used.
bool CPointTableForm::RowUsed(int row) const {
    const Row& r = m_rows.at(static_cast<std::size_t>(row));
    return r.use == nullptr || r.use->isChecked();
}

// True when the row's first edit is writable, which SetRow makes it.
bool CPointTableForm::RowSet(int row) const { return !First(row)->isReadOnly(); }

bool CPointTableForm::AnyModified() const {
    for (const Row& r : m_rows)
        if (r.modified)
            return true;
    return false;
}

void CPointTableForm::ClearModified() {
    for (Row& r : m_rows)
        r.modified = false;
}

// Turning the mark off clears the edit's whole style sheet, not only the border.
void CPointTableForm::SetEditMark(QLineEdit* edit, bool on) {
    edit->setProperty("modifiedMark", on);
    edit->setStyleSheet(on ? QStringLiteral("QLineEdit { border: 2px solid #d07000; }") : QString());
}

// setText does not emit textEdited, so filling the row never flags it as modified, and the row's
// existing flag is left unchanged. An unused row's edits are disabled only when the row has a use
// box.
void CPointTableForm::SetRow(int row, float first, float second, bool used) {
    Row& r = m_rows.at(static_cast<std::size_t>(row));
    for (QLineEdit* e : {r.first, r.second}) {
        SetEditMark(e, false);
        e->setReadOnly(false);
        e->setEnabled(used || r.use == nullptr);
    }
    r.first->setText(FieldBinding::FormatFloat(first));
    r.second->setText(FieldBinding::FormatFloat(second));
    if (r.use)
        r.use->setChecked(used);
    emit Changed();
}

bool CPointTableForm::ShowPoint(const CPointRecord& p) {
    // A point number outside the rows (for example 12 on a ten-row table) is refused, and the
    // caller drops that point.
    if (p.m_nPoint < 0 || p.m_nPoint >= RowCount())
        return false;
    SetRow(p.m_nPoint, p.m_fCurrent, p.m_fModified, p.m_bUsed);
    return true;
}

// Every row becomes 0 and 0 and unused; rows without a use box stay enabled.
void CPointTableForm::ClearTable() {
    for (int row = 0; row < RowCount(); ++row)
        SetRow(row, 0.0f, 0.0f, false);
}

void CPointTableForm::OnEdited(int row, QLineEdit* edit) {
    // With tracking off, typing clears the row's flag rather than leaving it as it was.
    m_rows[static_cast<std::size_t>(row)].modified = m_bTracking;
    if (m_bTracking)
        SetEditMark(edit, true);
    emit Changed();
}

void CPointTableForm::OnUseClicked(int row) {
    Row& r = m_rows[static_cast<std::size_t>(row)];
    r.modified = m_bTracking;
    const bool on = r.use->isChecked();
    // Enabling follows the box whether or not tracking is on.
    r.first->setEnabled(on);
    r.second->setEnabled(on);
    emit Changed();
}

// The two edits are checked in order; the first bad one gets the box and the focus, and the second
// one is then not read.
bool CPointTableForm::RowValues(int row, float& first, float& second) {
    Row& r = m_rows.at(static_cast<std::size_t>(row));
    for (auto [edit, value] : {std::pair{r.first, &first}, std::pair{r.second, &second}}) {
        bool ok = false;
        const double v = edit->text().trimmed().toDouble(&ok);
        // An empty field is no value; beyond a float's range it would reach the device as infinity.
        if (!ok || !std::isfinite(v) || std::abs(v) > std::numeric_limits<float>::max()) {
            vmc::PlainBox(QStringLiteral("Please enter a number."));
            edit->setFocus();
            edit->selectAll();
            return false;
        }
        *value = static_cast<float>(v);
    }
    return true;
}

// Only rows that RowModified reports become records, each numbered by its row. A bad value in any
// of them yields nullopt and no list at all; with no modified rows the list is empty.
std::optional<std::vector<CPointRecord>> CPointTableForm::ModifiedPoints() {
    std::vector<CPointRecord> list;
    for (int row = 0; row < RowCount(); ++row) {
        if (!RowModified(row))
            continue;
        CPointRecord rec;
        rec.m_nPoint = static_cast<short>(row);
        if (!RowValues(row, rec.m_fCurrent, rec.m_fModified))
            return std::nullopt;
        rec.m_bUsed = RowUsed(row);
        list.push_back(rec);
    }
    return list;
}

// ---- Transfer ----

CPointTransfer::CPointTransfer(QWidget* window, CPointTableForm& form, int pointsPerFrame)
    : QObject(window), m_window(window), m_form(form), m_nPerFrame(pointsPerFrame), m_steps(window),
      m_noPointsText(QStringLiteral("The transmitter sent no points; the table transfer stopped.")) {
    // The window closed between two write frames: the rest is not sent.
    connect(&m_steps, &CStepSequencer::Dropped, this, [this] {
        // Ends only a transfer that is still running, with the buttons handled as for an unsent
        // frame.
        if (IsBusy())
            End(Ending::NotSent);
    });
}

void CPointTransfer::SetButtons(QAbstractButton* read, QAbstractButton* write) {
    m_readButton = read;
    m_writeButton = write;
}

// The write button is disabled for the read, and whether it was enabled is remembered so a read
// that does not finish gives it back as it was. The table is cleared only when an earlier read
// brought points.
bool CPointTransfer::StartRead() {
    if (IsBusy())
        return false;
    m_bOtherWasEnabled = m_writeButton && m_writeButton->isEnabled();
    if (m_writeButton)
        m_writeButton->setEnabled(false);
    m_form.SetTracking(false);
    if (!m_read.empty())
        m_form.ClearTable();
    m_op = Op::Read;
    m_nIndex = 0;
    return Send(0);
}

// A bad value in a modified row stops the write before any button changes. clearFlags decides
// whether the rows' flags are cleared as soon as the list is taken. With no modified row and no
// earlier read, nothingText is shown and nothing is sent.
bool CPointTransfer::StartWrite(bool clearFlags, const QString& nothingText) {
    if (IsBusy())
        return false;
    if (m_form.AnyModified()) {
        std::optional<std::vector<CPointRecord>> list = m_form.ModifiedPoints();
        if (!list)
            return false;
        m_write = std::move(*list);
        if (clearFlags)
            m_form.ClearModified();
    } else if (m_write.empty()) {
        vmc::ShowBox(vmc::ProgramTitle(), nothingText, vmc::BoxIcon::Warning);
        return false;
    }
    m_bOtherWasEnabled = m_readButton && m_readButton->isEnabled();
    if (m_readButton)
        m_readButton->setEnabled(false);
    m_op = Op::Write;
    m_nIndex = 0;
    return Send(0);
}

// A read frame asks with count 0. A write frame carries at most m_nPerFrame points from index on,
// so five points at two per frame go out as 2, 2 and 1. m_nSent keeps what went out for
// WriteAnswered.
bool CPointTransfer::Send(int index) {
    int count = 0;
    if (m_op == Op::Write)
        count = std::min(m_nPerFrame, static_cast<int>(m_write.size()) - index);
    if (!m_sender || !m_sender(m_op, index, count)) {
        End(Ending::NotSent);
        return false;
    }
    m_nSent = count;
    return true;
}

void CPointTransfer::ReadAnswered(const std::vector<CPointRecord>& points, int total) {
    // An answer that arrives while no read is running is ignored; m_read starts over at the first
    // frame.
    if (m_op != Op::Read)
        return;
    if (m_nIndex == 0)
        m_read.clear();
    m_form.SetTracking(false);
    for (const CPointRecord& p : points)
        // A point the table has no row for is neither shown nor written back later.
        if (m_form.ShowPoint(p))
            m_read.push_back(p);
    m_nIndex += static_cast<int>(points.size());
    // The read stops at the smaller of the device's total and the number of rows: a total of 12 on
    // a ten-row table ends once 10 points have been counted.
    if (m_nIndex < std::min(total, m_form.RowCount())) {
        // An answer without points would ask for the same points for ever.
        if (points.empty())
            End(Ending::NoPoints);
        else
            Send(m_nIndex);
        return;
    }
    m_write = m_read; // a write with nothing changed writes back what was read
    // The rows now show the device's points: edits made before the read are gone.
    m_form.ClearModified();
    End(Ending::Done);
}

void CPointTransfer::WriteAnswered(int echoed) {
    if (m_op != Op::Write)
        return;
    // An echo of zero or less ends the write with the no-points box.
    if (echoed <= 0) {
        End(Ending::NoPoints);
        return;
    }
    // By what went out: an echo that counts differently must neither repeat nor skip points.
    m_nIndex += m_nSent;
    if (m_nIndex >= static_cast<int>(m_write.size())) {
        End(Ending::Done);
        return;
    }
    // The next frame waits m_nDelayMs. The check inside drops it if the write has ended or moved
    // on in the meantime.
    const int next = m_nIndex;
    m_steps.Then(m_nDelayMs, [this, next] {
        if (m_op == Op::Write && m_nIndex == next)
            Send(next);
    });
}

void CPointTransfer::Failed(int state) {
    // A failed read leaves an empty table rather than part of the device's points.
    if (m_op == Op::Read)
        m_form.ClearTable();
    End(Ending::LinkFailed, state);
}

// m_op is cleared first, so late answers and delayed sends find no transfer running. The
// operation's own button is always enabled again. The other button is enabled after Done or
// NoPoints and restored to its earlier state after any other ending. After a read with no response
// (6), it stays off unless m_bWriteAfterSilentRead is set. When no transfer was running, the other
// button is not touched.
void CPointTransfer::End(Ending how, int failState) {
    const Op op = m_op;
    m_op = Op::None;
    m_steps.Cancel();
    // A finished transfer opens both ways; any other ending gives back what the user had.
    const bool finished = how == Ending::Done || how == Ending::NoPoints;
    QAbstractButton* own = op == Op::Write ? m_writeButton : m_readButton;
    QAbstractButton* other = op == Op::Write ? m_readButton : m_writeButton;
    bool otherOn = finished || m_bOtherWasEnabled;
    if (op == Op::Read && failState == 6 && !m_bWriteAfterSilentRead)
        otherOn = false;
    if (own)
        own->setEnabled(true);
    if (other && op != Op::None)
        other->setEnabled(otherOn);
    if (how == Ending::Done || how == Ending::NoPoints)
        m_form.SetTracking(true);
    if (how == Ending::NoPoints)
        vmc::ShowBox(vmc::ProgramTitle(), m_noPointsText, vmc::BoxIcon::Warning);
    if (m_onEnded)
        m_onEnded(op, how);
}
