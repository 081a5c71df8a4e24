# The shared widgets; their images, font and English texts come from the
# resources.
kivrun_add_test(test_uikitwidgets
    SOURCES
        screenoverride.h
        test_smalldialogs.cpp
        test_sparewidgets.cpp
        test_tabs.cpp
        test_textfit.cpp
    LIBS Client::uikit client_resources)
