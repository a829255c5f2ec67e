# The raster size dialogs with the paper-size table, and the scan dialog.
morvalen_test(test_rasterdialogs_sizes LABEL raster
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sizes_test.cpp ${CMAKE_CURRENT_LIST_DIR}/scandlg_test.cpp
  DEPS morvalen_rasterdialogs)
