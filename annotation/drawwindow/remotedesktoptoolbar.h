#pragma once

#include "annotation/drawwindow/remotesidetoolbar.h"

#include <memory>

namespace Ui
{
class RemoteDesktopToolBar;
}

// A side toolbar of the desktop view whose draw button is unchecked after
// construction and every time it is shown. GUI thread only.
class RemoteDesktopToolBar : public RemoteSideToolBar
{
    Q_OBJECT
public:
    explicit RemoteDesktopToolBar(QWidget *parent);
    ~RemoteDesktopToolBar() override;

private:
    std::unique_ptr<Ui::RemoteDesktopToolBar> ui;
};
