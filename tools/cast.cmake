# kivrun-cast: a command-line caster over the connection and session
# libraries. Its connection sequence and argument reader are a small library
# that the tool's tests link too.
add_library(kivrun_caster STATIC
    ${CMAKE_CURRENT_LIST_DIR}/kivrun-cast/castarguments.cpp
    ${CMAKE_CURRENT_LIST_DIR}/kivrun-cast/castarguments.h
    ${CMAKE_CURRENT_LIST_DIR}/kivrun-cast/castexitstatus.h
    ${CMAKE_CURRENT_LIST_DIR}/kivrun-cast/receiverconnection.cpp
    ${CMAKE_CURRENT_LIST_DIR}/kivrun-cast/receiverconnection.h
)
kivrun_warnings(kivrun_caster)
target_link_libraries(kivrun_caster PUBLIC Client::session Client::connection Qt5::Widgets)

add_executable(kivrun-cast ${CMAKE_CURRENT_LIST_DIR}/kivrun-cast/main.cpp)
kivrun_warnings(kivrun-cast)
target_link_libraries(kivrun-cast PRIVATE kivrun_caster)
