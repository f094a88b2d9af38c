# bench_po_editor: the catalog editor on a 20,000-entry catalog: open, filter as typed, refill.
# Needs an X display (run it through scripts/test-session or xvfb-run); built with the windows.
if(TARGET lingwell_ui)
  add_executable(bench_po_editor ${CMAKE_CURRENT_SOURCE_DIR}/po_editor/po_editor_bench.cpp)
  target_link_libraries(bench_po_editor PRIVATE lingwell_ui)
  lingwell_warnings(bench_po_editor)
endif()
