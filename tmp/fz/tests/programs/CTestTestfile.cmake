# CMake generated Testfile for 
# Source directory: /work/main/tests/programs
# Build directory: /work/main/tmp/fz/tests/programs
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
