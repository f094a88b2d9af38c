# Review list: fill, one filter keystroke and each sort mode of the review screen's findings
# list at 5,000 and 50,000 findings, on a real window (run under scripts/test-session).
if(TARGET lingwell_ui)
  add_executable(bench_review_list ${CMAKE_CURRENT_SOURCE_DIR}/review_list/main.cpp)
  target_link_libraries(bench_review_list PRIVATE lingwell_ui)
  lingwell_warnings(bench_review_list)
endif()
