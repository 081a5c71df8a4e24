#pragma once

#include <QDialog>

#include <memory>

// A frameless message dialog with a title bar and three lines of text. It
// deletes itself when closed; OK and the close button close it. Its width is
// a quarter of the primary screen's (at least 400). GUI thread only.
class messageBox : public QDialog
{
    Q_OBJECT
public:
    static constexpr const char *kVersion = "4.6.1027";
    static constexpr const char *kWebsite = "https://kivrun.example";

    explicit messageBox(QWidget *parent = nullptr);
    ~messageBox() override;

    void setMessage(const QString &text);
    // Version, a notice line and the web address as a link that opens in
    // the system's browser.
    void showAbout();

private slots:
    void on_btn_close_clicked();

private:
    struct Form;
    std::unique_ptr<Form> m_form;
};
