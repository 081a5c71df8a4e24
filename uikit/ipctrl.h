#pragma once

#include <QFrame>

#include <memory>

class QLineEdit;

// A framed editor for one IPv4 address in four fields, one per octet (0 to
// 255, no leading zeros), with fixed dots between them. A dot or comma, a
// third digit at a field's end or a single 0 moves on to the next field;
// Backspace and the arrow keys at a field's edge move between fields, so an
// address can be typed in one go. GUI thread only.
class IPCtrl : public QFrame
{
    Q_OBJECT
public:
    explicit IPCtrl(QWidget *parent = nullptr);
    ~IPCtrl() override;

    // The four fields joined with ".", or "NULL" while any field is empty.
    QString text() const;
    // Empties the fields and gives the first the focus.
    void clear();
    // Index 0..3; the last (next) or first (previous) field stays.
    void focusNextField(int index);
    void focusPreviousField(int index);

    QLineEdit *field(int index) const;

signals:
    void signalTextChanged(QLineEdit *field);

public slots:
    // Runs through the event loop, after the key has reached the field.
    void slotTextChanged(QLineEdit *field);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int indexOf(const QObject *field) const;

    struct Form;
    std::unique_ptr<Form> m_form;
    QLineEdit *m_fields[4] = {};
};
