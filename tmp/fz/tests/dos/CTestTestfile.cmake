# CMake generated Testfile for 
# Source directory: /work/main/tests/dos
# Build directory: /work/main/tmp/fz/tests/dos
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
add_test([=[dos.build]=] "/work/main/tests/dos/build")
set_tests_properties([=[dos.build]=] PROPERTIES  FIXTURES_SETUP "dos_build" SKIP_RETURN_CODE "77" TIMEOUT "300" _BACKTRACE_TRIPLES "/work/main/tests/dos/CMakeLists.txt;6;add_test;/work/main/tests/dos/CMakeLists.txt;0;")
add_test([=[dos.dostest]=] "/work/main/tests/dos/dostest")
set_tests_properties([=[dos.dostest]=] PROPERTIES  ENVIRONMENT "DOS_RUNS=/work/main/tmp/fz/dos-runs;DOS_TEST_BIN=/work/main/tmp/fz/test-bin" FIXTURES_REQUIRED "dos_build" SKIP_RETURN_CODE "77" TIMEOUT "200" _BACKTRACE_TRIPLES "/work/main/tests/dos/CMakeLists.txt;21;add_test;/work/main/tests/dos/CMakeLists.txt;0;")
add_test([=[dos.launcher.refuse]=] "/work/main/tests/dos/launcher" "refuse")
set_tests_properties([=[dos.launcher.refuse]=] PROPERTIES  ENVIRONMENT "DOS_RUNS=/work/main/tmp/fz/dos-runs;DOS_TEST_BIN=/work/main/tmp/fz/test-bin" FIXTURES_REQUIRED "dos_build" SKIP_RETURN_CODE "77" TIMEOUT "200" _BACKTRACE_TRIPLES "/work/main/tests/dos/CMakeLists.txt;23;add_test;/work/main/tests/dos/CMakeLists.txt;0;")
add_test([=[dos.launcher.missing-part]=] "/work/main/tests/dos/launcher" "missing-part")
set_tests_properties([=[dos.launcher.missing-part]=] PROPERTIES  ENVIRONMENT "DOS_RUNS=/work/main/tmp/fz/dos-runs;DOS_TEST_BIN=/work/main/tmp/fz/test-bin" FIXTURES_REQUIRED "dos_build" SKIP_RETURN_CODE "77" TIMEOUT "200" _BACKTRACE_TRIPLES "/work/main/tests/dos/CMakeLists.txt;23;add_test;/work/main/tests/dos/CMakeLists.txt;0;")
add_test([=[dos.launcher.stub-parts]=] "/work/main/tests/dos/launcher" "stub-parts")
set_tests_properties([=[dos.launcher.stub-parts]=] PROPERTIES  ENVIRONMENT "DOS_RUNS=/work/main/tmp/fz/dos-runs;DOS_TEST_BIN=/work/main/tmp/fz/test-bin" FIXTURES_REQUIRED "dos_build" SKIP_RETURN_CODE "77" TIMEOUT "200" _BACKTRACE_TRIPLES "/work/main/tests/dos/CMakeLists.txt;23;add_test;/work/main/tests/dos/CMakeLists.txt;0;")
add_test([=[dos.launcher.demo]=] "/work/main/tests/dos/launcher" "demo")
set_tests_properties([=[dos.launcher.demo]=] PROPERTIES  ENVIRONMENT "DOS_RUNS=/work/main/tmp/fz/dos-runs;DOS_TEST_BIN=/work/main/tmp/fz/test-bin" FIXTURES_REQUIRED "dos_build" SKIP_RETURN_CODE "77" TIMEOUT "200" _BACKTRACE_TRIPLES "/work/main/tests/dos/CMakeLists.txt;23;add_test;/work/main/tests/dos/CMakeLists.txt;0;")
