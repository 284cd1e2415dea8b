# The command line of ./run and of the scripts it starts (run-demo, run-video, run-dos), read whole
# before anything is built, run, written or removed. Sourced; bash only.
#
# One row an option; adding an option is a row here, and its use where the run is started:
#   OPTION     the option; --name=VALUE is the same as --name VALUE for one that takes a value
#   ARGUMENT   -         none
#              WORD      one value, required (N, WHEN, FILE...)
#              [WORD]    one value when the next word is not an option
#              [WORD...] the following words up to the next option (--...), none or more
#              A value named FILE is a path: made absolute from where the command was started.
#   FOR        the kinds of run it applies to: demo (./run, live or headless), video, page, dos
#   CHOOSES    the kind of run it makes this one (- for none); at most one kind a command line
#   CHECK      - or a function given the value: prints why it is wrong and fails
#
# OPTION           ARGUMENT                FOR                  CHOOSES  CHECK
command_line_table=(
  "--help          -                       demo,video,page,dos  -        -"
  "--clean         -                       demo,video,page,dos  -        -"
  "--video         [FILE]                  video                video    video_file_check"
  "--video-scale   N                       video                -        video_scale_check"
  "--video-quality lossless|share          video                -        video_quality_check"
  "--page          -                       page                 page     -"
  "--replay        FILE                    demo,video           -        replay_file_check"
  "--at            WHEN                    demo,video           -        when_check"
  "--until         WHEN                    demo,video           -        when_check"
  "--key           K                       demo,video           -        key_check"
  "--fullscreen    -                       demo                 -        -"
  "--dos           [KEY...]                dos                  dos      -"
)

# The video's name decides its form (scripts/run-video).
video_file_check() {
  case "$1" in
    *.mkv | *.mp4 | *.webm) ;;
    *) echo "$1: the name decides the video's form and ends in .mkv, .mp4 or .webm" ;;
  esac
}
# A moment of the demo: M:SS(.S) or SECONDS from the run's start, part:N (1 to 6) or order:N.
when_check() {
  [[ "$1" =~ ^[0-9]+(:[0-5]?[0-9])?(\.[0-9]+)?$ || "$1" =~ ^part:[1-6]$ || "$1" =~ ^order:[1-9][0-9]*$ ]] ||
    echo "takes M:SS, SECONDS, part:N (1 to 6) or order:N, not '$1'"
}
# WHEN as the launcher takes it (VPC_AT): a time in seconds, or part:N / order:N as they are.
when_setting() {
  if [[ "$1" =~ ^([0-9]+):([0-9.]+)$ ]]; then
    awk -v m="${BASH_REMATCH[1]}" -v s="${BASH_REMATCH[2]}" 'BEGIN { print m * 60 + s }'
  else
    echo "$1"
  fi
}
key_check() { [ "${#1}" = 1 ] || echo "takes one key, not '$1'"; }
# A live run's key log (demo-out/run-N/keys.log).
replay_file_check() { [ -f "$1" ] && [ -r "$1" ] || echo "$1: no such key log"; }
video_scale_check() { [[ "$1" =~ ^[1-8]$ ]] || echo "takes a whole number from 1 to 8"; }
video_quality_check() { [ "$1" = lossless ] || [ "$1" = share ] || echo "takes lossless or share"; }

# What a command line gave, once command_line_read has read it:
declare -A given=()        # given[OPTION]: its value ("" for none; WORD...: the words, one a line)
run_kind=""                # demo, video or dos
normalized=()              # the command line again, paths made absolute: to hand on to a script

# command_line_usage: the usage line of this program, every option it accepts.
command_line_usage() {
  local row option argument kinds line="usage: $command_line_program"
  for row in "${command_line_table[@]}"; do
    read -r option argument kinds _ <<<"$row"
    _command_line_for_us "$kinds" || continue
    case "$argument" in
      -) line+=" [$option]" ;;
      *) line+=" [$option $argument]" ;;
    esac
  done
  echo "$line"
}

# command_line_read PROGRAM KINDS POSITIONAL ARGS...: reads the whole of ARGS for PROGRAM, which
# runs the KINDS of run given (comma-separated; the first when no option chooses one). Words that
# are no option's value are POSITIONAL's (an option taking [WORD...]), or refused when it is -.
# A usage error (an unknown option, a bad value or combination) ends the program with status 2.
command_line_read() {
  command_line_program=$1 command_line_kinds=$2
  local positional=$3
  shift 3
  local word option value argument kinds chooses check why chooser from=$PWD
  given=() run_kind="" normalized=()
  while [ $# -gt 0 ]; do
    word=$1
    shift
    [ "$word" = -h ] && word=--help
    if [[ "$word" != --* ]]; then
      [ "$positional" != - ] || command_line_error "unexpected argument '$word'"
      set -- "$word" "$@"
      word=$positional
    fi
    option=${word%%=*}
    _command_line_row "$option" || command_line_error "unknown option $option"
    read -r _ argument kinds chooses check <<<"$_command_line_found"
    _command_line_for_us "$kinds" || command_line_error "$option does not apply here"
    [ -z "${given[$option]+given}" ] || command_line_error "$option is given twice"
    value=""
    case "$argument" in
      -)
        [ "$word" = "$option" ] || command_line_error "$option takes no value" ;;
      *...\])
        [ "$word" = "$option" ] || command_line_error "$option takes its words apart: $option $argument"
        while [ $# -gt 0 ] && [[ "$1" != --* ]]; do value+="${value:+$'\n'}$1"; shift; done ;;
      \[*\])
        if [ "$word" != "$option" ]; then value=${word#*=}
        elif [ $# -gt 0 ] && [[ "$1" != -* ]]; then value=$1; shift; fi ;;
      *)
        if [ "$word" != "$option" ]; then value=${word#*=}
        elif [ $# -gt 0 ]; then value=$1; shift
        else command_line_error "$option needs a value ($argument)"; fi
        [ -n "$value" ] || command_line_error "$option needs a value ($argument)" ;;
    esac
    if [ "$check" != - ] && [ -n "$value" ]; then
      why=$("$check" "$value")
      [ -z "$why" ] || command_line_error "$option $why"
    fi
    [[ "$argument" != *FILE* ]] || [ -z "$value" ] || [ "${value#/}" != "$value" ] || value="$from/$value"
    if [ "$chooses" != - ]; then
      [ -z "$run_kind" ] || command_line_error "$chooser and $option do not go together"
      run_kind=$chooses chooser=$option
    fi
    given[$option]=$value
    normalized+=("$option")
    case "$argument" in
      -) ;;
      *...\]) [ -z "$value" ] || mapfile -t -O "${#normalized[@]}" normalized <<<"$value" ;;
      \[*\]) [ -z "$value" ] || normalized[-1]="$option=$value" ;;
      *) normalized+=("$value") ;;
    esac
  done
  [ -n "$run_kind" ] || run_kind=${command_line_kinds%%,*}
  # Every option given must apply to the kind of run chosen.
  for option in "${!given[@]}"; do
    _command_line_row "$option"
    read -r _ _ kinds _ <<<"$_command_line_found"
    [[ ",$kinds," == *",$run_kind,"* ]] ||
      command_line_error "$option goes only with ${kinds//,/ or } runs${chooser:+, not with $chooser}"
  done
}

# command_line_words OPTION: the words given to an option taking [WORD...], one a line.
command_line_words() { [ -z "${given[$1]:-}" ] || printf '%s\n' "${given[$1]}"; }

command_line_error() {
  echo "$command_line_program: $*" >&2
  command_line_usage >&2
  exit 2
}

# Whether an option for the KINDS given applies to one of this program's kinds.
_command_line_for_us() {
  local kind
  for kind in ${1//,/ }; do
    [[ ",$command_line_kinds," != *",$kind,"* ]] || return 0
  done
  return 1
}

_command_line_row() {
  local row
  for row in "${command_line_table[@]}"; do
    [ "${row%% *}" = "$1" ] || continue
    _command_line_found=$row
    return 0
  done
  return 1
}
