# The layer property sheet: headless, and under a display (label display).
morvalen_test(test_vectordialogs LABEL vector
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/layersheet_test.cpp
  DEPS morvalen_vectordialogs)

morvalen_display_test(test_vectordialogs_display
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/layersheet_display_test.cpp
  DEPS morvalen_vectordialogs)
