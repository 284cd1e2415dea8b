# The checks inside DOS (included by the dos build, platform/dos/CMakeLists.txt).
dos_program(NAME DOSTEST OUT ${DOS_TEST_OUT}
  SOURCES ${ROOT}/tests/dosbox/programs/dostest.cpp ${ROOT}/tests/dosbox/programs/test_stubs.asm
  LIBRARIES dos_system STACK 16384 INTERRUPT_STACK 2048)
dos_program(NAME STUBPART OUT ${DOS_TEST_OUT} SOURCES ${ROOT}/tests/dosbox/programs/stub_part.cpp
  LIBRARIES dos_system STACK 4096 INTERRUPT_STACK 512)
dos_program(NAME VECTORS OUT ${DOS_TEST_OUT} SOURCES ${ROOT}/tests/dosbox/programs/vectors.cpp
  LIBRARIES dos_system STACK 4096 INTERRUPT_STACK 512)
dos_program(NAME WAITFILE OUT ${DOS_TEST_OUT} SOURCES ${ROOT}/tests/dosbox/programs/wait_file.cpp
  LIBRARIES dos_system STACK 2048 INTERRUPT_STACK 512)
dos_program(NAME HOLDPART OUT ${DOS_TEST_OUT} SOURCES ${ROOT}/tests/dosbox/programs/hold_part.cpp
  LIBRARIES dos_system STACK 2048 INTERRUPT_STACK 512)
