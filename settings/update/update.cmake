# The update check, the update prompt and progress windows, and the
# resumable downloader that the updater and the main window share.
target_sources(client_settings PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/downloadmanager.cpp ${CMAKE_CURRENT_LIST_DIR}/downloadmanager.h
    ${CMAKE_CURRENT_LIST_DIR}/downloadmanagerhttp.cpp ${CMAKE_CURRENT_LIST_DIR}/downloadmanagerhttp.h
    ${CMAKE_CURRENT_LIST_DIR}/httpranges.cpp ${CMAKE_CURRENT_LIST_DIR}/httpranges.h
    ${CMAKE_CURRENT_LIST_DIR}/logdebugf.cpp ${CMAKE_CURRENT_LIST_DIR}/logdebugf.h
    ${CMAKE_CURRENT_LIST_DIR}/packagecheck.cpp ${CMAKE_CURRENT_LIST_DIR}/packagecheck.h
    ${CMAKE_CURRENT_LIST_DIR}/partialdownload.cpp ${CMAKE_CURRENT_LIST_DIR}/partialdownload.h
    ${CMAKE_CURRENT_LIST_DIR}/skipversion.cpp ${CMAKE_CURRENT_LIST_DIR}/skipversion.h
    ${CMAKE_CURRENT_LIST_DIR}/updatemanager.cpp ${CMAKE_CURRENT_LIST_DIR}/updatemanager.h
    ${CMAKE_CURRENT_LIST_DIR}/updatemessagedialog.cpp ${CMAKE_CURRENT_LIST_DIR}/updatemessagedialog.h
    ${CMAKE_CURRENT_LIST_DIR}/updateprogressdialog.cpp ${CMAKE_CURRENT_LIST_DIR}/updateprogressdialog.h
    ${CMAKE_CURRENT_LIST_DIR}/versionreply.cpp ${CMAKE_CURRENT_LIST_DIR}/versionreply.h
    ${CMAKE_CURRENT_LIST_DIR}/versionupdate.cpp ${CMAKE_CURRENT_LIST_DIR}/versionupdate.h
)
