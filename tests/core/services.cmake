kivrun_add_test(test_coreservices
    SOURCES test_adaptertable.cpp
    LIBS Client::core)
