# Window test sources the Windows build leaves out: they read what only GTK has. Each entry is a
# file of tests/ui and why.
set(LINGWELL_GTK_ONLY_UI_TESTS
  # The stock buttons of GTK's own message box, read from its widget tree; a Windows message box
  # is the system's, with the system's button texts.
  toolkit_language_test.cpp
)
