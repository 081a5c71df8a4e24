#pragma once

#include "settings/dialoggetshorcut.h"

#include <QDialog>

class QxtGlobalShortcut;
class Ui_DialogShortcut;

// The three global hotkeys and the dialog that edits them: start or stop
// sharing ("/other/CastShortcut", default "Ctrl+E"), pause or resume
// ("/other/PauseCastShortcut", "Ctrl+P") and mute ("/other/MuteShortcut",
// "Ctrl+Alt+M") in Kivrun.ini. A stored "NONE" leaves that action without a
// hotkey. The hotkeys are registered by the constructor and stay until the
// dialog goes; every edit is stored and re-registered at once. A combination
// that cannot be registered (another program holds it, or another action of
// ours) is reported only by the hotkey's warning. GUI thread only.
class DialogShortcut : public QDialog
{
    Q_OBJECT
public:
    explicit DialogShortcut(QWidget *parent = nullptr);
    ~DialogShortcut() override;

    // Does nothing: the rows show what is registered.
    void updateUi();

    // Kivrun.ini, opened afresh at each call; a missing or empty value reads
    // as the default.
    static QString getCastShortcut();
    static QString getMuteShortcut();
    static void setCastShortcut(const QString &text);
    static void setPauseCastShortcut(const QString &text);
    static void setMuteShortcut(const QString &text);

    // The capture dialog, for placement and tests.
    DialogGetShorCut *captureDialog() { return &m_getShortcut; }
    // The hotkey of action 0, 1 or 2; null when it has none.
    QxtGlobalShortcut *hotkey(int action) const;

signals:
    void signal_start_cast();
    void signal_pause_cast();
    void signal_mute();

protected:
    void paintEvent(QPaintEvent *event) override;

private slots:
    void on_btn_close_clicked();
    void on_btn_OK_clicked();
    void on_btn_start_end_clicked();
    void on_btn_pause_resume_clicked();
    void on_btn_mute_clicked();
    void shortCutKeyStartCast();
    void shortCutKeyPauseCast();
    void shortCutKeyMute();
    void toDefault();
    void setShortcutKey();
    void changeShortcutKey();

private:
    void editAction(int action);
    void unregisterAll();

    Ui_DialogShortcut *ui;
    DialogGetShorCut m_getShortcut;
    QxtGlobalShortcut *m_shortcuts[3] = {nullptr, nullptr, nullptr};
    int m_currentIndex = -1;
};
