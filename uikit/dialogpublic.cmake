# The message, request and invitation dialog.
target_sources(client_uikit PRIVATE
    dialogpublic.cpp dialogpublic.h dialogpublic.ui
)
