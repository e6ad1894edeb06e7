/*
 * Builds a dialog that sends one freely chosen command with a data field assembled from typed
 * rows, then shows the raw answer. OnAdd checks offset, type, value and length through
 * commandtest::CheckRow and appends a row, keeping the type hidden in the row. OnRun checks the
 * command number, writes every row into the link in list order with commandtest::SetRequestRow,
 * checks the total byte count and sends. The dialog claims the answers for itself, so the reply
 * reaches OnReceive, which fills the response fields and puts both status bytes into words.
 */
#include "pages/transmitter/CommandTestDialog.h"

#include "hart/Codecs.h"
#include "hart/ResponseText.h"
#include "hart/StatusMeaning.h"
#include "pages/common/UpperEdit.h"
#include "pages/transmitter/CommandTestRow.h"
#include "pages/transmitter/Form.h"
#include "pages/transmitter/TransmitterIds.h"
#include "platform/MessageBox.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace res;

namespace {

// Shows the message, then puts the focus on the field that needs correcting, so the user lands
// where the fix goes.
bool Refuse(QWidget* field, const QString& text) {
    vmc::PlainBox(text);
    field->setFocus();
    return false;
}

// Shared by OnAdd's per-row length check and OnRun's check of the total byte count, so both report
// the same words.
QString InvalidLengthText() { return QStringLiteral("Data Length is invalid value."); }

} // namespace

CCommandTestDlg::CCommandTestDlg(IPageHost& host, QWidget* parent) : CHartDialog(host, parent) {
    setObjectName(QString::number(IDD_COMMAND_TEST));
    setWindowTitle(QStringLiteral("HART Command Test"));

    auto* request = new QGroupBox(QStringLiteral("Request"), this);
    auto* rGrid = new QGridLayout(request);
    m_command = form::Edit(request, IDC_TEST_COMMAND);
    m_offset = form::Edit(request, IDC_TEST_OFFSET);
    m_offsetSpin = new CSpinBuddy(m_offset, IDC_TEST_OFFSET_SPIN, request);
    // The spin steps the offset between 0 and commandtest::kMaxOffset.
    m_offsetSpin->SetRange(0, commandtest::kMaxOffset);
    m_type = form::DropList(request, IDC_TEST_DATA_TYPE);
    // Types are added in index order, so a combo index is the commandtest type number that
    // OnDataType, OnAdd and OnRun pass on.
    for (int t = 0; t < commandtest::kTypeCount; ++t)
        m_type->addItem(QLatin1String(commandtest::TypeName(t)));
    // No type is chosen at first, so the user must pick one. The connection to OnDataType is made
    // further down, so this reset never reaches it.
    m_type->setCurrentIndex(-1);
    m_value = form::Named(new CUpperEdit(request), IDC_TEST_DATA_VALUE);
    m_length = form::Edit(request, IDC_TEST_DATA_LENGTH);
    int row = 0;
    form::Row(rGrid, row++, QStringLiteral("HART Cmd:"), m_command);
    form::Row(rGrid, row++, QStringLiteral("Offset:"), m_offset, m_offsetSpin);
    form::Row(rGrid, row++, QStringLiteral("Data Type:"), m_type);
    form::Row(rGrid, row++, QStringLiteral("Data Value:"), m_value);
    form::Row(rGrid, row++, QStringLiteral("Data Length:"), m_length);
    auto* add = form::Button(request, IDC_TEST_ADD, QStringLiteral(">"));
    auto* remove = form::Button(request, IDC_TEST_REMOVE, QStringLiteral("<"));
    auto* arrows = new QVBoxLayout;
    arrows->addStretch(1);
    arrows->addWidget(add);
    arrows->addWidget(remove);
    arrows->addStretch(1);
    // The columns show offset, value and length. The row's type lives in Qt::UserRole of column 0,
    // set by OnAdd and read back by OnRun.
    m_list = form::Named(new QTreeWidget(request), IDC_TEST_REQUEST_LIST);
    m_list->setColumnCount(3);
    m_list->setHeaderLabels({QStringLiteral("Offset"), QStringLiteral("Data Value"), QStringLiteral("Len")});
    m_list->setRootIsDecorated(false);
    // Extended row selection lets OnRemove delete several rows with one click.
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setAllColumnsShowFocus(true);
    m_list->setMinimumWidth(220);
    m_list->header()->resizeSection(0, 50);
    m_list->header()->resizeSection(1, 110);
    m_list->header()->resizeSection(2, 40);
    m_list->headerItem()->setTextAlignment(0, Qt::AlignCenter);
    m_list->headerItem()->setTextAlignment(2, Qt::AlignRight);
    auto* listBox = new QVBoxLayout;
    listBox->addWidget(new QLabel(QStringLiteral("Request Data List:")));
    listBox->addWidget(m_list);
    // The arrow buttons and the list span every request row, in columns 3 and 4 beside the fields.
    rGrid->addLayout(arrows, 0, 3, row, 1);
    rGrid->addLayout(listBox, 0, 4, row, 1);

    auto* response = new QGroupBox(QStringLiteral("Response"), this);
    auto* aGrid = new QGridLayout(response);
    // The response fields are filled by OnReceive and reset by ClearFields; the user has nothing
    // to type there.
    m_responseCommand = form::Edit(response, IDC_TEST_RESPONSE_COMMAND, true);
    m_dataBytes = form::Edit(response, IDC_TEST_DATA_BYTES, true);
    m_code0 = form::Edit(response, IDC_TEST_RESPONSE_CODE0, true);
    m_code1 = form::Edit(response, IDC_TEST_RESPONSE_CODE1, true);
    m_buffer = form::Edit(response, IDC_TEST_DATA_BUFFER, true);
    row = 0;
    form::Row(aGrid, row++, QStringLiteral("HART Cmd:"), m_responseCommand);
    form::Row(aGrid, row++, QStringLiteral("Data Bytes:"), m_dataBytes);
    form::Row(aGrid, row++, QStringLiteral("Response Code0:"), m_code0);
    form::Row(aGrid, row++, QStringLiteral("Response Code1:"), m_code1);
    form::Row(aGrid, row++, QStringLiteral("Data Buffer:"), m_buffer);
    m_meaning = form::Label(response, IDC_TEST_RESPONSE_MEANING);
    m_meaning->setWordWrap(true);
    // The meaning label spans both grid columns under the fields, so long texts can wrap.
    aGrid->addWidget(m_meaning, row++, 0, 1, 2);

    auto* run = form::Button(this, IDC_TEST_RUN, QStringLiteral("Run"));
    // Run is the default button, so Enter in a field sends the command.
    run->setDefault(true);
    auto* exit = form::Button(this, 2, QStringLiteral("Exit"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(run);
    buttons->addWidget(exit);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(request);
    layout->addWidget(response);
    layout->addLayout(buttons);

    // The numeric fields start at 0, the same values ClearFields restores.
    m_offset->setText(QStringLiteral("0"));
    m_length->setText(QStringLiteral("0"));
    m_dataBytes->setText(QStringLiteral("0"));
    // Any edit of the command text, even a single keystroke, empties the row list and the answer.
    // Rows built for one command are therefore never sent with another.
    connect(m_command, &QLineEdit::textChanged, this, [this] { ClearFields(); });
    // Moving the offset clears the value field, so a value is always typed again for its new
    // offset.
    connect(m_offset, &QLineEdit::textChanged, this, [this] { m_value->clear(); });
    connect(m_type, &QComboBox::currentIndexChanged, this, &CCommandTestDlg::OnDataType);
    connect(add, &QPushButton::clicked, this, &CCommandTestDlg::OnAdd);
    connect(remove, &QPushButton::clicked, this, &CCommandTestDlg::OnRemove);
    connect(run, &QPushButton::clicked, this, &CCommandTestDlg::OnRun);
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);

    // Whatever the link was still waiting for is given up first: this window owns the loop now,
    // and takes over no request of another window, so its own first answer is its own.
    Comm().KillResponseTimer();
    // From here the answers are delivered to this dialog's OnReceive.
    BecomeReceiver();
}

// Puts request and response back to the constructor's starting values and empties the row list.
void CCommandTestDlg::ClearFields() {
    m_offset->setText(QStringLiteral("0"));
    m_value->clear();
    m_length->setText(QStringLiteral("0"));
    m_responseCommand->clear();
    m_dataBytes->setText(QStringLiteral("0"));
    m_code0->clear();
    m_code1->clear();
    m_buffer->clear();
    m_list->clear();
}

// Index -1 arrives when the combo is cleared and is ignored. A type with a fixed length
// (FixedLength above 0) locks the length field and fills in that length. A type without one
// unlocks the field but keeps the number it already held, which CheckRow then judges.
void CCommandTestDlg::OnDataType(int index) {
    if (index < 0)
        return;
    const int fixed = commandtest::FixedLength(index);
    m_length->setReadOnly(fixed > 0);
    if (fixed > 0)
        m_length->setText(QString::number(fixed));
}

// CheckRow judges all four inputs. On any fault the matching field gets the focus with its
// message, and no row is added.
void CCommandTestDlg::OnAdd() {
    using commandtest::RowFault;
    const int type = m_type->currentIndex();
    const QString value = m_value->text();
    switch (commandtest::CheckRow(type, m_offset->text(), value, m_length->text())) {
    case RowFault::None: break;
    case RowFault::NoType: Refuse(m_type, QStringLiteral("Select a Data Type!")); return;
    case RowFault::NoValue: Refuse(m_value, QStringLiteral("Input a Data Value!")); return;
    case RowFault::BadLength: Refuse(m_length, InvalidLengthText()); return;
    case RowFault::BadValue: Refuse(m_value, QStringLiteral("Data Value is invalid value.")); return;
    case RowFault::BadOffset: Refuse(m_offset, QStringLiteral("Offset is invalid value.")); return;
    }
    // Offset and length are stored as the numbers their trimmed text converts to, so " 07" is kept
    // as "7". The value text is stored exactly as typed.
    const int offset = m_offset->text().trimmed().toInt();
    const int length = m_length->text().trimmed().toInt();
    auto* item = new QTreeWidgetItem(m_list, {QString::number(offset), value, QString::number(length)});
    item->setTextAlignment(0, Qt::AlignCenter);
    item->setTextAlignment(2, Qt::AlignRight);
    // Rows are appended at the end, and list order is the order in which OnRun writes them into
    // the link.
    item->setData(0, Qt::UserRole, type);
}

// qDeleteAll deletes each selected item, and a deleted QTreeWidgetItem leaves its tree. With
// nothing selected, nothing happens.
void CCommandTestDlg::OnRemove() { qDeleteAll(m_list->selectedItems()); }

void CCommandTestDlg::OnRun() {
    bool ok = false;
    // toInt fails on empty or non-numeric text. That case gets the same message as a number
    // outside 0 to 255, the range of one unsigned byte.
    const int command = m_command->text().trimmed().toInt(&ok);
    if (!ok || command < 0 || command > 255) {
        Refuse(m_command, QStringLiteral("Please enter an integer between 0 and 255."));
        return;
    }
    // Command 38 is refused outright when GetMasterType() returns 1, before any row reaches the
    // link.
    if (command == 38 && Comm().GetMasterType() == 1) {
        vmc::PlainBox(QStringLiteral("Secondary Master can not Reset."));
        return;
    }
    // Rows go in list order; a first row at an offset other than 0 adds to what the link holds.
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = m_list->topLevelItem(i);
        // Each row hands over its offset, its stored type, its value text and its length.
        commandtest::SetRequestRow(Comm(), row->text(0).toInt(), row->data(0, Qt::UserRole).toInt(), row->text(1),
                                   row->text(2).toInt());
    }
    // The byte count is what the frame carries, so the device never reads past the data.
    const int total = static_cast<int>(Comm().RequestBytes().size());
    // When the rows together exceed commandtest::kMaxDataBytes, the request items just written are
    // deleted from the link again and the focus goes to the list.
    if (total > commandtest::kMaxDataBytes) {
        Comm().DeleteRequestItems();
        Refuse(m_list, InvalidLengthText());
        return;
    }
    // Claims the answers again right before sending, so the reply comes to this dialog.
    BecomeReceiver();
    // A failed send is reported with the command number, and the response fields keep what they
    // showed.
    if (!Comm().Request(command, total))
        ReportRequestFailure(Comm(), command);
}

void CCommandTestDlg::OnReceive(int command, int dataCount) {
    const CLinkRelay& relay = Host().Relay();
    m_responseCommand->setText(QString::number(command));
    m_dataBytes->setText(QString::number(dataCount));
    // Both status bytes show as two uppercase hex digits, so 5 becomes "05" and 171 becomes "AB".
    m_code0->setText(QStringLiteral("%1").arg(relay.LastResponseCode(), 2, 16, QLatin1Char('0')).toUpper());
    m_code1->setText(QStringLiteral("%1").arg(relay.LastDeviceStatus(), 2, 16, QLatin1Char('0')).toUpper());
    // The answer's own data bytes, also those no field of the command's layout holds; an answer
    // without data shows none.
    m_buffer->setText(dataCount > 0 ? hart::HexText(Comm().LastAnswerData()) : QString());
    // The two bytes in words: what the device made of the request, and how it is.
    const int code = relay.LastResponseCode();
    // A command-specific text that is empty or "UnDefined" falls back to the decimal code, for
    // example "Response code 3".
    QString meaning = hart::ResponseCodeText(command, code).trimmed();
    if (meaning.isEmpty() || meaning == QLatin1String("UnDefined"))
        meaning = QStringLiteral("Response code %1").arg(code);
    // With the top bit of the first byte set (0x82 & 0x80 is nonzero), DeviceStatusText reads both
    // bytes together. Otherwise only the second byte is decoded, into field device status meanings
    // after "device status: ".
    if (code & 0x80)
        meaning += QStringLiteral("; ") + hart::DeviceStatusText(code, relay.LastDeviceStatus());
    else
        meaning += QStringLiteral("; device status: ") +
                   hart::MeaningsText(hart::FieldDeviceStatusMeanings(relay.LastDeviceStatus()));
    m_meaning->setText(meaning);
}
