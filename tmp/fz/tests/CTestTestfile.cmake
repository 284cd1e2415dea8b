# CMake generated Testfile for 
# Source directory: /work/main/tests
# Build directory: /work/main/tmp/fz/tests
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
include("/work/main/tmp/fz/tests/unit_tests[1]_include.cmake")
subdirs("programs")
subdirs("bench")
subdirs("dos")
subdirs("fuzz")
