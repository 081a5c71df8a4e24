#pragma once

#include <QWidget>

#include <memory>

// The page shown while no receiver is listed: a searching animation, the
// same-network hint, a line naming the current network, and one entry for
// a receiver's IP address, six-digit PIN or eight-letter code, confirmed by
// Return or the Enter button. The entry takes at most 15 letters, digits and
// dots, upper-cases letters as they are typed and refuses to send an empty
// text (a red warning); the connection coordinator decides what the text
// means and reports the outcome to the main window. GUI thread only.
class DeviceNotFoundWidget : public QWidget
{
    Q_OBJECT
public:
    explicit DeviceNotFoundWidget(QWidget *parent = nullptr);
    ~DeviceNotFoundWidget() override;

    void setScale(float scale);
    void connectByText(QString text);
    void clearInput();
    void focusInput();
    // False hides the entry row and the same-network hint (the network is down).
    void setInputState(bool networkUp);
    void setHintText(QString text);

public slots:
    void on_btn_enter_clicked();
    void textChangeEvent(QString text);
    void lineEditFocusChangeEvent(bool focused);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    struct Form;
    std::unique_ptr<Form> m_form;
    float m_scale = 1.0f;
};
