# The layer property sheet: headless, and under a display (label display).
morvalen_test(test_vectordialogs LABEL vector
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/layersheet_test.cpp
  DEPS morvalen_vectordialogs)

find_package(wxWidgets 3.2 REQUIRED COMPONENTS core base ribbon)
find_package(X11 REQUIRED)
morvalen_test(test_vectordialogs_display LABEL display
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/layersheet_display_test.cpp
  DEPS morvalen_vectordialogs morvalen_display ${wxWidgets_LIBRARIES} X11::X11)
target_include_directories(test_vectordialogs_display SYSTEM PRIVATE ${wxWidgets_INCLUDE_DIRS})
target_compile_definitions(test_vectordialogs_display PRIVATE ${wxWidgets_DEFINITIONS})
