# Progress lines of the scripts that run long: on standard error, one line rewritten in place
# when it is a terminal. Sourced; bash only.

# progress_clock SECONDS: as M:SS.
progress_clock() { printf '%d:%02d' $(($1 / 60)) $(($1 % 60)); }

# progress_show TEXT: TEXT as the progress line (a terminal only).
progress_show() { [ ! -t 2 ] || printf '\r\033[K%s' "$1" >&2; }
# progress_end: clears the progress line.
progress_end() { [ ! -t 2 ] || printf '\r\033[K' >&2; }

# progress_of_build LOG WHAT: reads a Ninja build's output, keeps it in LOG and shows
# "building WHAT: N of M steps" (said once when standard error is not a terminal).
progress_of_build() {
  local log=$1 what=$2 line
  [ -t 2 ] || echo "building $what" >&2
  while IFS= read -r line; do
    printf '%s\n' "$line" >>"$log"
    if [[ "$line" =~ ^\[([0-9]+)/([0-9]+)\] ]]; then
      progress_show "building $what: ${BASH_REMATCH[1]} of ${BASH_REMATCH[2]} steps"
    fi
  done
  progress_end
}
