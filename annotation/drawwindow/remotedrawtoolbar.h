#pragma once

#include "annotation/drawwindow/remotesidetoolbar.h"

#include <memory>

namespace Ui
{
class RemoteDrawToolBar;
}

// A side toolbar of the desktop view whose draw button is checked after
// construction and every time it is shown. GUI thread only.
class RemoteDrawToolBar : public RemoteSideToolBar
{
    Q_OBJECT
public:
    explicit RemoteDrawToolBar(QWidget *parent);
    ~RemoteDrawToolBar() override;

private:
    std::unique_ptr<Ui::RemoteDrawToolBar> ui;
};
