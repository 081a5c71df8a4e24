#pragma once

#include <QLineEdit>

// A line edit class of the kit's own, with nothing added to the toolkit's.
class CustomLineEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit CustomLineEdit(QWidget *parent = nullptr) : QLineEdit(parent) {}
};
