#pragma once

#include <QString>
#include <QWidget>

#include <memory>

// A clickable tile with a small icon and a one-line caption. The main window
// configures each tile once with setTabInfo(); presses become clicked(type)
// and checked(type), and the type decides what a press does to the checked
// state. Every tile of type 1 (share audio) belongs to one process-wide group
// whose members show the same state, and reads to assistive technology as
// checked or not. Tab reaches a tile, and Space or Return press it as a click
// does. GUI thread only.
class TabChooseWidget : public QWidget
{
    Q_OBJECT
public:
    explicit TabChooseWidget(QWidget *parent = nullptr);
    ~TabChooseWidget() override;

    // Type, captions, the two icons (resource paths), the style variant, the
    // caption size in pixels at scale 1 and the UI scale factor. Type 1 joins
    // the group and starts checked when the stored casting volume is above 0;
    // every other type starts unchecked.
    void setTabInfo(int type, const QString &text, const QString &icon, const QString &altIcon,
                    float scale, const QString &variant, int fontSize,
                    const QString &checkedText = QString());

    bool isChecked() const;
    // Emits nothing; a type-1 tile whose state changes brings the rest of the
    // group along.
    void setChecked(bool checked);
    // setChecked on every tile of the type-1 group, in the order they joined.
    static void setAllChecked(bool checked);

    void setText(const QString &text);
    void setCheckedText(const QString &checkedText);
    void setIcon(const QString &icon);
    void setAltIcon(const QString &altIcon);
    void setVariant(const QString &variant);
    void setType(int type);
    int type() const;
    void setScale(float scale);

signals:
    void clicked(int type);
    void checked(int type);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void refreshStyle();
    void refreshIcon();
    QString caption() const;

    struct Form;
    std::unique_ptr<Form> m_form;
    int m_type = 0;
    bool m_checked = false;
    QString m_text;
    QString m_checkedText;
    QString m_icon;
    QString m_altIcon;
    QString m_variant;
    int m_fontSize = 13;
};
