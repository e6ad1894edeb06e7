/*
 * Shows, reads and writes one compensation table. The constructor links a point-table form to a
 * CPointTransfer, whose sender is SendFrame. OnInitDialog asks for device info, and that answer
 * sets the base value and the arrow range. The sheet's Read and Setup messages reach OnRead and
 * OnWrite. These check the fields, store m_nVariable, m_nType and m_fBase, then start the
 * transfer. Each frame goes through SendNow to PrepareRequest, which builds it from those members
 * and m_nIndex. OnReceive parses each answer with TakeAnswer and reports it back to the transfer.
 * OnTimer sends the delayed read requests, and OnFail ends the transfer.
 */
#include "pages/service/OTCompensation.h"

#include "hart/CodeTables.h"
#include "hart/LinkRelay.h"
#include "hart/MakerCommands.h"
#include "hart/widgets/CodeCombos.h"
#include "link/HartComm.h"
#include "link/LinkThread.h"
#include "pages/common/ReadSetupSheet.h"
#include "pages/common/SpinArrows.h"
#include "pages/service/ServiceDialogs.h"
#include "platform/MessageBox.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

using namespace hart::maker;

// The base value's arrows: a step moves the position within the range and writes it to the edit.
class CBaseSpin : public CSpinArrows {
public:
    CBaseSpin(int id, QWidget* parent, std::function<void(int)> step)
        : CSpinArrows(id, 16, parent), m_step(std::move(step)) {}

protected:
    // Hands each arrow click to the callback given at construction; on this page that is StepBase,
    // which clamps the position and rewrites the edit.
    void Step(int delta) override { m_step(delta); }

private:
    std::function<void(int)> m_step;
};

namespace {

// Sent once from OnInitDialog. Its answer gives the arrow range and the starting base value.
// OnFail uses m_nLastCommand to tell a failure of it apart from a table transfer.
constexpr int kDeviceInfoCommand = 14;

// Object names carry the numeric control ids as text, e.g. id 1323 becomes the object name "1323".
template <class W> W* Named(W* w, int id) {
    w->setObjectName(QString::number(id));
    return w;
}

// Maps a combo row to its table code. It returns -1 for any row outside the table, including the
// -1 of an empty combo, which callers take as nothing chosen.
int CodeAt(hart::CodeTable table, int row) {
    return row >= 0 && row < static_cast<int>(table.size()) ? table[static_cast<std::size_t>(row)].code : -1;
}

// Text that does not parse (empty text included), NaN, infinities and magnitudes beyond float
// range all give nullopt, e.g. "1e39" parses as a double but exceeds float max.
std::optional<float> FloatOf(const QLineEdit* edit) {
    bool ok = false;
    const double v = edit->text().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v) || std::fabs(v) > std::numeric_limits<float>::max())
        return std::nullopt;
    return static_cast<float>(v);
}

// An empty code name leaves just the brackets.
QString Bracketed(int unit) { return QStringLiteral("[") + hart::GetCodeName(hart::UnitTable(), unit) + QStringLiteral("]"); }

void ErrorBox(const QString& text) { vmc::ShowBox(vmc::ProgramTitle(), text, vmc::BoxIcon::Error); }

} // namespace

// Builds the header controls and twenty cells. The first column holds "No. 0".."No. 9" (cells
// 0..9) and the second "No. 10".."No. 19" (cells 10..19), matching Cell().
COTCompensation::COTCompensation(IPageHost& host, QWidget* parent)
    : CHartPage(host, QStringLiteral("Operating Temperature Compensation"), parent) {
    m_variable = Named(new QComboBox(this), IDC_VARIABLE);
    hart::FillCodeCombo(hart::VariableCodeTable(), m_variable);
    m_variable->setCurrentIndex(1);
    m_valueUnit = Named(new QLabel(QStringLiteral("(단위)"), this), IDC_VALUE_UNIT);
    m_type = Named(new QComboBox(this), IDC_TYPE);
    hart::FillCodeCombo(hart::CompensationTypeTable(), m_type);
    // Starts on kCapTypeRow, one of the two rows whose base value ApplyTypeRule makes editable.
    m_type->setCurrentIndex(kCapTypeRow);
    m_base = Named(new QLineEdit(this), IDC_BASE);
    m_spin = new CBaseSpin(IDC_BASE_SPIN, this, [this](int d) { StepBase(d); });
    m_baseUnit = Named(new QLabel(this), IDC_BASE_UNIT);
    // A delay of 0 makes SendFrame send every read request at once.
    m_delay = Named(new QLineEdit(QStringLiteral("0"), this), IDC_DELAY);

    auto* head = new QGridLayout;
    head->addWidget(new QLabel(QStringLiteral("Xmitter Var :"), this), 0, 0);
    head->addWidget(m_variable, 0, 1);
    head->addWidget(m_valueUnit, 0, 2);
    head->addWidget(new QLabel(QStringLiteral("Com. Type :"), this), 1, 0);
    head->addWidget(m_type, 1, 1);
    head->addWidget(new QLabel(QStringLiteral("Base Value :"), this), 2, 0);
    auto* baseRow = new QHBoxLayout;
    baseRow->addWidget(m_base);
    baseRow->addWidget(m_spin);
    head->addLayout(baseRow, 2, 1);
    head->addWidget(m_baseUnit, 2, 2);
    head->addWidget(new QLabel(QStringLiteral("Delay Time :"), this), 3, 0);
    head->addWidget(m_delay, 3, 1);
    head->addWidget(new QLabel(QStringLiteral("(ms)"), this), 3, 2);

    auto* table = new QGridLayout;
    for (int k = 0; k < kPoints; ++k) {
        const auto i = static_cast<std::size_t>(k);
        auto* first = Named(new QLineEdit(this), kFirstIds[i]);
        auto* second = Named(new QLineEdit(this), kSecondIds[i]);
        m_cells[i] = first;
        m_cells[i + kPoints] = second;
        table->addWidget(new QLabel(QStringLiteral("No. %1").arg(k), this), k, 0);
        table->addWidget(first, k, 1);
        table->addWidget(new QLabel(QStringLiteral("No. %1").arg(k + kPoints), this), k, 2);
        table->addWidget(second, k, 3);
    }
    m_form = new CPointTableForm(this);
    // Form row i takes cell i and cell i + kPoints, e.g. row 3 pairs "No. 3" with "No. 13".
    for (std::size_t i = 0; i < kPoints; ++i)
        m_form->AddRow(m_cells[i], m_cells[i + kPoints], nullptr);
    // One point a write frame; a read takes what each answer carries (two points).
    m_transfer = new CPointTransfer(this, *m_form, 1);
    // The third argument is ignored. SendFrame builds each frame from the index alone, and
    // PrepareRequest later reads it through m_nIndex.
    m_transfer->SetSender([this](CPointTransfer::Op op, int index, int) { return SendFrame(op, index); });
    // Every ending kills a pending delay timer and empties the queue, so a delayed read request
    // cannot go out after the transfer is over.
    m_transfer->SetOnEnded([this](CPointTransfer::Op op, CPointTransfer::Ending how) {
        KillTimer(kDelayTimer);
        m_CommandQueue.RemoveAll();
        // Written points are the device's now; after any other ending the marks stay for a retry.
        if (op == CPointTransfer::Op::Write && how == CPointTransfer::Ending::Done)
            m_form->ClearModified();
    });
    // Keeps the base field's enabled state in step with the combo, including when TakeAnswer sets
    // the combo from an answer.
    connect(m_type, &QComboBox::currentIndexChanged, this, [this] { ApplyTypeRule(); });

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(head);
    layout->addLayout(table);
    layout->addStretch(1);
    m_form->ClearTable();
    // The initial setCurrentIndex ran before the connect above, so this call applies the rule for
    // the starting row.
    ApplyTypeRule();
}

void COTCompensation::OnInitDialog() {
    BecomeReceiver();
    if (CReadSetupSheet* sheet = CReadSetupSheet::Of(this))
        m_transfer->SetButtons(sheet->ReadButton(), sheet->WriteButton());
    m_nSpinLower = -10;
    m_nSpinUpper = 10;
    m_nSpinPos = 1;
    m_form->ClearModified();
    SendNow(kDeviceInfoCommand);
}

// Claims the link's answers again on each activation, not only in OnInitDialog.
bool COTCompensation::OnSetActive() {
    BecomeReceiver();
    return true;
}

// The page cannot be left while a transfer runs.
bool COTCompensation::OnKillActive() { return !IsBusy(); }

// Only the kCapTypeRow and kPiezoRow rows enable the base edit and arrows. OnWrite reads the edit
// only when it is enabled.
void COTCompensation::ApplyTypeRule() {
    const int row = m_type->currentIndex();
    const bool own = row == kCapTypeRow || row == kPiezoRow;
    m_base->setEnabled(own);
    m_spin->setEnabled(own);
}

// At position 10 with upper bound 10, a +1 step stays at 10. The edit then shows that integer,
// replacing any fractional base it held.
void COTCompensation::StepBase(int delta) {
    m_nSpinPos = std::clamp(m_nSpinPos + delta, m_nSpinLower, m_nSpinUpper);
    m_base->setText(QString::number(m_nSpinPos));
}

// Checks the variable first, then the type, and stops at the first one missing with a box and
// focus on its combo. Outputs are written as far as the check got.
bool COTCompensation::Selection(int& variable, int& type) {
    variable = CodeAt(hart::VariableCodeTable(), m_variable->currentIndex());
    if (variable < 0) {
        ErrorBox(QStringLiteral("Transmitter 구분를 선택하십시오"));
        m_variable->setFocus();
        return false;
    }
    type = CodeAt(hart::CompensationTypeTable(), m_type->currentIndex());
    if (type < 0) {
        ErrorBox(QStringLiteral("보상구분을 선택하십시오"));
        m_type->setFocus();
        return false;
    }
    return true;
}

vmc::LRESULT COTCompensation::OnOtherMessage(unsigned msg, vmc::WPARAM, vmc::LPARAM) {
    if (msg == vmc::WM_SHEET_READ)
        OnRead();
    else if (msg == vmc::WM_SHEET_WRITE)
        OnWrite();
    return 0;
}

// Ignored while a transfer runs. The delay is checked first, and m_nDelayMs changes only once both
// checks pass.
void COTCompensation::OnRead() {
    if (IsBusy())
        return;
    bool ok = false;
    const int delay = m_delay->text().trimmed().toInt(&ok);
    if (!ok || delay < 0 || delay > 60000) {
        vmc::PlainBox(QStringLiteral("Please enter an integer between 0 and 60000."));
        m_delay->setFocus();
        return;
    }
    // Selection writes straight into the members that PrepareRequest reads for every read frame.
    if (!Selection(m_nVariable, m_nType))
        return;
    m_nDelayMs = delay;
    m_transfer->StartRead();
}

void COTCompensation::OnWrite() {
    if (IsBusy())
        return;
    int variable = 0, type = 0;
    // Locals, unlike OnRead, so a failed check leaves the members of the last transfer untouched.
    if (!Selection(variable, type))
        return;
    // Only edited points go out: a read alone leaves nothing to write.
    if (!m_form->AnyModified()) {
        vmc::ShowBox(vmc::ProgramTitle(), QStringLiteral("수정한 데이터가 없습니다"), vmc::BoxIcon::Warning);
        return;
    }
    // The base comes from a fixed base for the type first, then from the edit if it is enabled.
    // Otherwise it keeps m_fBase from the last answer or from the device info.
    float base = m_fBase;
    if (const auto fixed = FixedCompensationBase(type)) {
        base = fixed->base;
    } else if (m_base->isEnabled()) {
        const auto v = FloatOf(m_base);
        if (!v) {
            vmc::PlainBox(QStringLiteral("Please enter a number."));
            m_base->setFocus();
            return;
        }
        base = *v;
    }
    // Stored only after every check has passed; PrepareRequest reads them for each write frame.
    m_nVariable = variable;
    m_nType = type;
    m_fBase = base;
    // Every edited point is checked before the first frame (a box and the focus otherwise).
    m_transfer->StartWrite(false, QStringLiteral("수정한 데이터가 없습니다"));
}

// For a read, index 0 or a delay of 0 sends at once. Any later index with a delay waits m_nDelayMs
// on kDelayTimer and returns true while the timer runs. A write sends kCompensationWrite; any
// other op returns false.
bool COTCompensation::SendFrame(CPointTransfer::Op op, int index) {
    // Stored before queueing, because PrepareRequest may run now or only once the link is free.
    m_nIndex = index;
    if (op == CPointTransfer::Op::Read) {
        if (index > 0 && m_nDelayMs > 0) {
            SetTimer(kDelayTimer, m_nDelayMs);
            return true;
        }
        return SendNow(kCompensationRead);
    }
    return op == CPointTransfer::Op::Write && SendNow(kCompensationWrite);
}

bool COTCompensation::SendNow(int command) {
    // OnFail decides by this which command failed.
    m_nLastCommand = command;
    QueueCommand(command);
    // Behind another window's open transaction the frame goes out after its answer.
    if (!LinkFree())
        return true;
    return SendNextCommand();
}

// Read frames take the encoded bytes one per offset. Write frames mirror the layout TakeAnswer
// reads: variable, base, unit, a count of 1 at offset 6 (one point a frame), then the point
// number, current value and modified value.
bool COTCompensation::PrepareRequest(int command, int& byteCount) {
    byteCount = 0;
    if (command == kCompensationRead) {
        const hart::Bytes b = EncodeCompensationRead({static_cast<std::uint8_t>(m_nVariable),
                                                static_cast<std::uint8_t>(m_nType),
                                                static_cast<std::uint8_t>(m_nIndex)});
        for (std::size_t i = 0; i < b.size(); ++i) {
            Comm().SetRequestOffset(static_cast<int>(i));
            Comm().SetXInt8(b[i]);
        }
        byteCount = static_cast<int>(b.size());
    } else if (command == kCompensationWrite) {
        // at() takes the transfer's write list entry for the index SendFrame stored.
        const CPointRecord& p = m_transfer->WriteList().at(static_cast<std::size_t>(m_nIndex));
        // Before any answer has set a unit, 0 is sent, unless the type has a fixed unit.
        int unit = m_unitCode.value_or(0);
        if (const auto fixed = FixedCompensationBase(m_nType))
            unit = fixed->unit;
        const int items[] = {m_nVariable, 0, m_nType};
        for (int i = 0; i < 3; ++i) {
            Comm().SetRequestOffset(i);
            Comm().SetXInt8(items[i]);
        }
        Comm().SetRequestOffset(3);
        Comm().SetFloat(m_fBase);
        Comm().SetRequestOffset(4);
        Comm().SetXInt8(unit);
        Comm().SetRequestOffset(5);
        Comm().SetXInt8(0);
        Comm().SetRequestOffset(6);
        Comm().SetXInt8(1);
        Comm().SetRequestOffset(7);
        Comm().SetXInt8(p.m_nPoint);
        Comm().SetRequestOffset(8);
        Comm().SetFloat(p.m_fCurrent);
        Comm().SetRequestOffset(9);
        Comm().SetFloat(p.m_fModified);
        byteCount = kCompensationHeaderBytes + 9;
    }
    return true;
}

// Moves focus to the field the response code names; any other code leaves focus where it is.
void COTCompensation::FocusForRefusal(int code) {
    if (code == kInvalidVariable)
        m_variable->setFocus();
    else if (code == kInvalidSensorOrType)
        m_type->setFocus();
    else if (code == kInvalidBaseValue)
        m_base->setFocus();
}

// An answer with fewer than 7 items leaves the controls alone and gives no points and a total of
// 0. Points are triples from offset 7 and are taken only while the whole triple is present. For
// example, 13 items admit j = 0 and 1 (9 and 12 < 13) even if the count byte says 3.
std::vector<CPointRecord> COTCompensation::TakeAnswer(int command, int& total) {
    std::vector<CPointRecord> points;
    total = 0;
    const int items = Comm().ResponseItemCount();
    auto byteAt = [&](int i) {
        Comm().SetResponseOffset(i);
        return static_cast<int>(Comm().GetXInt8());
    };
    if (items < 7)
        return points;
    const int varRow = hart::FindCodeIndex(hart::VariableCodeTable(), byteAt(0));
    if (varRow >= 0)
        m_variable->setCurrentIndex(varRow);
    // A code without a name (the table's values carry no unit) leaves the placeholder.
    if (command == kCompensationRead) {
        const int unit = byteAt(1);
        m_valueUnit->setText(hart::GetCodeName(hart::UnitTable(), unit).isEmpty() ? QStringLiteral("(단위)")
                                                                                   : Bracketed(unit));
    }
    const int type = byteAt(2);
    const int typeRow = hart::FindCodeIndex(hart::CompensationTypeTable(), type);
    if (typeRow >= 0)
        m_type->setCurrentIndex(typeRow);
    // Called directly because setCurrentIndex emits no signal when the row is unchanged.
    ApplyTypeRule();
    // A fixed base for the type replaces the base and unit the answer carries.
    if (const auto fixed = FixedCompensationBase(type)) {
        m_fBase = fixed->base;
        m_base->setText(QString::asprintf("%.2f", static_cast<double>(fixed->base)));
        m_baseUnit->setText(Bracketed(fixed->unit));
        m_unitCode = fixed->unit;
    } else {
        Comm().SetResponseOffset(3);
        m_fBase = Comm().GetFloat();
        m_base->setText(QString::asprintf("%.2f", static_cast<double>(m_fBase)));
        m_unitCode = byteAt(4);
        m_baseUnit->setText(Bracketed(*m_unitCode));
    }
    total = byteAt(5);
    const int n = byteAt(6);
    for (int j = 0; j < n && 9 + 3 * j < items; ++j) {
        CPointRecord p;
        p.m_nPoint = static_cast<short>(byteAt(7 + 3 * j));
        Comm().SetResponseOffset(8 + 3 * j);
        p.m_fCurrent = Comm().GetFloat();
        Comm().SetResponseOffset(9 + 3 * j);
        p.m_fModified = Comm().GetFloat();
        p.m_bUsed = true;
        points.push_back(p);
    }
    return points;
}

void COTCompensation::OnReceive(int command, int dataCount) {
    if (command == kDeviceInfoCommand) {
        if (IsRefusedAnswer(Host().Relay().LastResponseCode(), dataCount)) {
            ReportCommandError(4, QString::number(command));
            SendWhenIdle(); // a read the user asked for meanwhile
            return;
        }
        // Upper at offset 2, lower at offset 3. Both must be finite and under 1e9 in magnitude so
        // the int casts stay in range. For example, lower -2.5 and upper 100.7 give a range of
        // -2..100 (truncation toward zero), and the edit shows "-2.50".
        Comm().SetResponseOffset(2);
        const float upper = Comm().GetFloat();
        Comm().SetResponseOffset(3);
        const float lower = Comm().GetFloat();
        if (std::isfinite(lower) && std::isfinite(upper) && std::fabs(lower) < 1e9f && std::fabs(upper) < 1e9f) {
            m_nSpinLower = static_cast<int>(lower);
            m_nSpinUpper = static_cast<int>(upper);
            m_nSpinPos = 1;
            m_fBase = lower;
            m_base->setText(QString::asprintf("%.2f", static_cast<double>(lower)));
        }
        // Sends any command queued while this answer was awaited, e.g. a read the user started
        // meanwhile.
        SendWhenIdle();
        return;
    }
    // A refused table frame puts focus on the field the code names and ends the transfer.
    if (IsRefusedAnswer(Host().Relay().LastResponseCode(), dataCount)) {
        ReportCommandError(4, QString::number(command));
        FocusForRefusal(Host().Relay().LastResponseCode());
        m_transfer->Refused();
        return;
    }
    int total = 0;
    const std::vector<CPointRecord> points = TakeAnswer(command, total);
    if (command == kCompensationRead) {
        m_transfer->ReadAnswered(points, total);
    } else if (command == kCompensationWrite) {
        // Write answers echo the point back; the form shows what the device holds.
        for (const CPointRecord& p : points)
            m_form->ShowPoint(p);
        m_transfer->WriteAnswered(static_cast<int>(points.size()));
    }
}

void COTCompensation::OnTimer(int id) {
    if (id != kDelayTimer)
        return;
    KillTimer(kDelayTimer);
    // A request the link did not take was reported; the read ends with its buttons back.
    if (m_transfer->Operation() == CPointTransfer::Op::Read && !SendNow(kCompensationRead))
        m_transfer->Refused();
}

// A device info failure goes through ShowLinkFailure and touches no transfer; any other failure
// shows a box by state and ends the transfer.
void COTCompensation::OnFail(int state) {
    if (m_nLastCommand == kDeviceInfoCommand) {
        ShowLinkFailure(state);
        return;
    }
    if (state == hart::COMERROR_COM_STATE)
        ErrorBox(QStringLiteral("통신중 오류가 발생했습니다"));
    else
        ErrorBox(QStringLiteral("Device가 응답하지 않습니다!"));
    m_transfer->Failed(state);
}
