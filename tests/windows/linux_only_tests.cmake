# Test sources the Windows build leaves out: they exercise Linux facilities that Windows has no
# counterpart of. Each entry is a path below tests/ and why. A new test file that uses them is
# added here (scripts/build-windows shows when one is missing).
set(LINGWELL_LINUX_ONLY_TESTS
  output/project_tree_test.cpp   # inodes, hard links and symbolic links made with POSIX calls
  output/full_disk_test.cpp      # mounts a small tmpfs (sys/mount.h) to fill it
  platform/atomic_file_test.cpp  # flock-held temporaries, EDQUOT, POSIX path strings
)
