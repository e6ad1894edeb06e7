#pragma once
// A push button that carries its control id as its object name (tests and the frame find controls
// by id) and never becomes the dialog's default, so Enter in an edit does not press it.
#include <QPushButton>
#include <QString>

inline QPushButton* IdButton(const QString& text, int id, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::number(id));
    b->setAutoDefault(false);
    return b;
}
