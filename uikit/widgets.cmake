# The shared widgets: tab tiles, the share-mode strip, the slider, the small
# dialogs and the spare kit widgets.
target_sources(client_uikit PRIVATE
    accessiblenames.cpp accessiblenames.h
    accessiblepressitem.cpp accessiblepressitem.h
    announcement.cpp announcement.h
    proportionalpicturelabel.cpp proportionalpicturelabel.h
    proportionalmovielabel.cpp proportionalmovielabel.h
    circleloadingprogressbar.cpp circleloadingprogressbar.h
    customlineedit.h
    dialogsavefile.cpp dialogsavefile.h
    dialogtouchtip.cpp dialogtouchtip.h
    filequestion.cpp filequestion.h
    focusmark.cpp focusmark.h
    iconhelper.cpp iconhelper.h
    lastwindowkeeper.cpp lastwindowkeeper.h
    ipctrl.cpp ipctrl.h
    lineedit.cpp lineedit.h
    loadingrotatewidget.cpp loadingrotatewidget.h
    messagebox.cpp messagebox.h
    myslider.cpp myslider.h
    ncframelesshelper.cpp ncframelesshelper.h
    qanimationstackedwidget.cpp qanimationstackedwidget.h
    selecttabitemwidget.cpp selecttabitemwidget.h
    sourcetab.h
    tabchain.cpp tabchain.h
    tabchoosewidget.cpp tabchoosewidget.h
    textfit.cpp textfit.h
)
