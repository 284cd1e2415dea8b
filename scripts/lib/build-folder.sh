# One build folder shared by several commands at once (two ./runs, ./run beside ./test): sourced.
# Neither CMake's configure step nor a Ninja build can share a folder with another at the same
# time (both write the cache, the build log and the same outputs), so each holds the folder's
# lock, BUILD/.lock (flock), while it runs; the other waits for it and then finds the work done.
# Files that runs use while a build may go on (the demo folder) are replaced by renaming.

# build_locked BUILD COMMAND...: COMMAND holding BUILD's lock, saying so when it has to wait.
build_locked() {
  local folder=$1 lock status=0
  shift
  mkdir -p "$folder"
  exec {lock}>>"$folder/.lock"
  if ! flock -n "$lock"; then
    echo "waiting for another build in $folder to end..." >&2
    flock "$lock"
  fi
  "$@" || status=$?
  exec {lock}>&-
  return "$status"
}

# build_configure BUILD CMAKE_OPTION...: configures BUILD when it must be: it never was, options
# are given, or packages were installed or removed since (a library found or lost). A change to
# the build's own files needs nothing: Ninja configures again by itself when a CMakeLists.txt
# changes. Run it holding the lock.
build_configure() {
  local folder=$1
  shift
  if [ $# -eq 0 ] && [ -f "$folder/build.ninja" ] && [ -f "$folder/.configured" ] &&
    ! [ /var/lib/dpkg/status -nt "$folder/.configured" ]; then
    return 0
  fi
  rm -f "$folder/.configured"
  cmake -S . -B "$folder" -G Ninja "$@" && touch "$folder/.configured"
}
