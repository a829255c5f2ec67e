# Colour grouping, the colour separation dialog and the raster operation
# dialogs, driven headless through the window framework; their document double
# keeps the vector layer's undo list.
morvalen_test(test_rasterdialogs_colours LABEL raster
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/colourgroups_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/colourdlg_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/rasterops_test.cpp
  DEPS morvalen_rasterdialogs morvalen_vector)

# The colour separation dialog as a real window (label display).
morvalen_display_test(test_rasterdialogs_colours_display
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/colourdlg_display_test.cpp
  DEPS morvalen_rasterdialogs morvalen_vector)
