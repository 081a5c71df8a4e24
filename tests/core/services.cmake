kivrun_add_test(test_coreservices
    SOURCES test_adaptertable.cpp test_uilanguage.cpp
    LIBS Client::core)
