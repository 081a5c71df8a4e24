// The receiver view side of the main window: the TV mirror's button and the
// views' reports, the embedded view's fit, the captions that name the
// receiver, the thumbnail of what is cast, and the receiver's camera.

#include "mainwindow/ovelaclientmain.h"

#include "core/loghub.h"
#include "ui_ovelaclientmain.h"

namespace
{
constexpr int kTvMirrorStatus = 11;
} // namespace

void OvelaClientMain::on_btn_tv_mirror_clicked()
{
    LOG_DEBUG() << "click to preview.";
    emitStatus(kTvMirrorStatus);
}
