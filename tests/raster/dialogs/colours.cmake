# Colour grouping, the colour separation dialog and the raster operation
# dialogs, driven headless through the window framework.
morvalen_test(test_rasterdialogs_colours LABEL raster
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/colourgroups_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/colourdlg_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/rasterops_test.cpp
  DEPS morvalen_rasterdialogs)

# The colour separation dialog as a real window (label display; scripts/test
# runs it through xvfb-run).
if(TARGET morvalen_display)
  find_package(wxWidgets 3.2 REQUIRED COMPONENTS core base ribbon)
  find_package(X11 REQUIRED)
  morvalen_test(test_rasterdialogs_colours_display LABEL display
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/colourdlg_display_test.cpp
    DEPS morvalen_rasterdialogs morvalen_display ${wxWidgets_LIBRARIES} X11::X11)
  target_include_directories(test_rasterdialogs_colours_display SYSTEM PRIVATE ${wxWidgets_INCLUDE_DIRS})
  target_compile_definitions(test_rasterdialogs_colours_display PRIVATE ${wxWidgets_DEFINITIONS})
endif()
