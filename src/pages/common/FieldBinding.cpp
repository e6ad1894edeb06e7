/*
 * Keeps a list of bound fields, each a control with two closures: save parses and checks the
 * control's text and writes the member, and show writes the member onto the control. Each binding
 * function appends one Field. Update walks all fields in binding order, and UpdateOne handles only
 * the field of one control. A refused save goes through Refuse, which shows a plain box, focuses
 * the control and selects an edit's text. Refuse returns false, so Update stops at that field:
 * members bound earlier are already written and later ones are left untouched.
 */
#include "pages/common/FieldBinding.h"

#include "platform/MessageBox.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>
#include <memory>

namespace {

// Always returns false, so a save closure can return its result directly.
bool Refuse(QWidget* control, const QString& text) {
    vmc::PlainBox(text);
    if (control) {
        control->setFocus();
        if (auto* e = qobject_cast<QLineEdit*>(control))
            e->selectAll();
    }
    return false;
}

} // namespace

// Uses 'g' with six significant digits: 4.0f shows as "4", 0.0005f as "0.0005", and 1234567.0f as
// "1.23457e+06".
QString FieldBinding::FormatFloat(float v) { return QString::number(static_cast<double>(v), 'g', 6); }

void FieldBinding::Int(int* member, QLineEdit* edit, int min, int max, Shown shown) {
    // The text last shown from the member, while it is a number the member can hold.
    auto lastShown = std::make_shared<QString>();
    // The limits live in a shared pair that both the save closure and the Field point at, so
    // SetIntRange changes the limits of a field that is already bound.
    auto range = std::make_shared<std::pair<int, int>>(min, max);
    m_fields.push_back(
        {edit,
         [=] {
             bool ok = false;
             // The text is read as a 64-bit integer. A number beyond int's range still parses, and
             // the range test then refuses it with the limits shown, instead of it reading as no
             // integer.
             const qlonglong v = edit->text().trimmed().toLongLong(&ok);
             if (!ok)
                 return Refuse(edit, QStringLiteral("Please enter an integer."));
             // With Passes, text identical to what show last wrote is taken even outside the
             // limits: a member holding 0 with limits 1 to 31 shows "0" and saves 0 back. Before
             // show has run, lastShown is empty and never matches.
             const bool asShown =
                 shown == Shown::Passes && !lastShown->isEmpty() && edit->text() == *lastShown;
             const auto [low, high] = *range;
             if ((v < low || v > high) && !asShown)
                 return Refuse(
                     edit, QStringLiteral("Please enter an integer between %1 and %2.").arg(low).arg(high));
             *member = static_cast<int>(v);
             return true;
         },
         [=] {
             edit->setText(QString::number(*member));
             *lastShown = edit->text();
         },
         range});
}

// Changes only fields bound with Int, since only those carry intRange; any other field on the same
// edit is left as it is.
void FieldBinding::SetIntRange(const QLineEdit* edit, int min, int max) {
    for (Field& f : m_fields)
        if (f.control == edit && f.intRange)
            *f.intRange = {min, max};
}

void FieldBinding::UInt(quint32* member, QLineEdit* edit, quint32 min, quint32 max) {
    m_fields.push_back({edit,
                        [=] {
                            bool ok = false;
                            const qulonglong v = edit->text().trimmed().toULongLong(&ok);
                            if (!ok)
                                return Refuse(edit, QStringLiteral("Please enter a positive integer."));
                            if (v < min || v > max)
                                return Refuse(edit, QStringLiteral("Please enter an integer between %1 and %2.").arg(min).arg(max));
                            *member = static_cast<quint32>(v);
                            return true;
                        },
                        [=] { edit->setText(QString::number(*member)); }});
}

void FieldBinding::Float(float* member, QLineEdit* edit, float min, float max) {
    m_fields.push_back({edit,
                        [=] {
                            bool ok = false;
                            const double v = edit->text().trimmed().toDouble(&ok);
                            // v != v holds only for NaN, which would pass both range comparisons
                            // below; an infinity fails them instead.
                            if (!ok || v != v)
                                return Refuse(edit, QStringLiteral("Please enter a number."));
                            if (v < min || v > max)
                                return Refuse(edit, QStringLiteral("Please enter a number between %1 and %2.")
                                                        .arg(FormatFloat(min), FormatFloat(max)));
                            *member = static_cast<float>(v);
                            return true;
                        },
                        [=] { edit->setText(FormatFloat(*member)); }});
}

void FieldBinding::Text(QString* member, QLineEdit* edit, int maxChars) {
    // A non-positive maxChars binds no limit at all, neither on the edit nor in save.
    if (maxChars > 0)
        edit->setMaxLength(maxChars);
    m_fields.push_back({edit,
                        [=] {
                            const QString t = edit->text();
                            if (maxChars > 0 && t.size() > maxChars)
                                return Refuse(edit, QStringLiteral("Enter no more than %1 characters.").arg(maxChars));
                            *member = t;
                            return true;
                        },
                        [=] { edit->setText(*member); }});
}

void FieldBinding::ComboIndex(int* member, QComboBox* combo) {
    m_fields.push_back({combo,
                        [=] {
                            *member = combo->currentIndex();
                            return true;
                        },
                        [=] { combo->setCurrentIndex(*member < combo->count() ? *member : -1); }});
}

void FieldBinding::Check(bool* member, QAbstractButton* button) {
    m_fields.push_back({button,
                        [=] {
                            *member = button->isChecked();
                            return true;
                        },
                        [=] { button->setChecked(*member); }});
}

// With save true, each field is taken in turn until the first refusal. With save false, every
// member is shown, which cannot fail.
bool FieldBinding::Update(bool save) {
    for (auto& f : m_fields) {
        if (save) {
            if (!f.save())
                return false;
        } else {
            f.show();
        }
    }
    return true;
}

// Only the first field bound to the control is handled, even if the control is bound more than
// once.
bool FieldBinding::UpdateOne(const QWidget* control, bool save) {
    for (auto& f : m_fields) {
        if (f.control != control)
            continue;
        if (save)
            return f.save();
        f.show();
        return true;
    }
    return false;
}
