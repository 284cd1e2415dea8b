# The system code, one list for both builds (the host build's CMakeLists.txt and
# platform/dos/CMakeLists.txt include this with ROOT set to the top of the source tree):
# launcher, player, screen and util, written against platform/ only. launcher/main.cpp is the
# dos launcher's program; the host launcher has its own (host_launch/).
file(GLOB_RECURSE SYSTEM_SOURCES CONFIGURE_DEPENDS
  ${ROOT}/launcher/*.cpp ${ROOT}/player/*.cpp ${ROOT}/screen/*.cpp ${ROOT}/util/*.cpp)
list(FILTER SYSTEM_SOURCES EXCLUDE REGEX "/launcher/main\\.cpp$")
