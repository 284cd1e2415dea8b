# Tools of the dos tests (included by the dos build, platform/dos/CMakeLists.txt).
dos_program(NAME KEYS OUT ${DOS_TEST_OUT} SOURCES ${ROOT}/tests/dosbox/tools/keys.cpp STACK 2048 INTERRUPT_STACK 512)
dos_program(NAME SCRDUMP OUT ${DOS_TEST_OUT} SOURCES ${ROOT}/tests/dosbox/tools/screen_dump.cpp LIBRARIES dos_system STACK 2048 INTERRUPT_STACK 512)
