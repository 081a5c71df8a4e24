#pragma once

#include "uikit/sourcetab.h"

#include <QWidget>

#include <memory>

class QLabel;

// A strip of three text tabs, "Window" (0), "Display" (1) and "Extend Display"
// (2), with a short line under the current one. A left-button release
// anywhere on a tab selects it. Captions scale with the UI scale factor and
// follow changes of the screen size by themselves. Tab reaches each tab, Space
// or Return pick it as a click does, and the arrow keys move to the tab
// beside and pick it. To assistive technology the tabs are page tabs, the
// current one selected. GUI thread only.
class SelectTabItemWidget : public QWidget
{
    Q_OBJECT
public:
    explicit SelectTabItemWidget(QWidget *parent = nullptr);
    ~SelectTabItemWidget() override;

    int currentTab() const;
    // The same tabs by name.
    SourceTab currentSource() const { return SourceTab(currentTab()); }
    void setCurrentSource(SourceTab tab) { setCurrentTab(int(tab)); }
    // Captions at 13 x scale pixels, bold.
    void setScale(float scale);

    // The container, caption and indicator row of tab 0, 1 or 2; null for
    // any other index.
    QWidget *tabWidget(int type) const;
    QLabel *tabLabel(int type) const;
    QWidget *tabIndicator(int type) const;
    QWidget *currentWidget() const;

public slots:
    // 0, 1 or 2; any other value is ignored. Signals only on a change.
    void setCurrentTab(int type);
    // Rescales from the primary screen, whichever screen `para` names.
    void rezieWindow(int para);

signals:
    // On every release on a tab, also the current one; before the others.
    void tabClicked(int type);
    void currentTabChanged(int type);
    void currentWidgetChanged(QWidget *widget, int type);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void refreshTabs();
    int tabOf(QObject *watched) const;

    struct Form;
    std::unique_ptr<Form> m_form;
    int m_currentTab = 0;
};
