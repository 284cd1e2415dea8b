# What a launcher that died before its end (kill -9, a crash) leaves of the files it was writing:
# each is NAME.part beside its target until it is complete. The script that started it is left to
# clear up: a WAV recording is finished as far as it got (its header given the sizes of the whole
# frames it holds) and renamed to NAME; anything else (a video, a picture) cannot be and is
# removed. Sourced; bash only.

# unfinished_clear_up TARGET...: does so for each TARGET's NAME.part (a folder: every *.part in
# it) and prints what became of each.
unfinished_clear_up() {
  local target part
  for target in "$@"; do
    [ -n "$target" ] || continue
    if [ -d "$target" ]; then
      while IFS= read -r -d '' part; do _unfinished_one "$part"; done \
        < <(find "$target" -name '*.part' -type f -print0)
    else
      # The launcher writes beside the file a link leads to.
      part=$(readlink -f -- "$target").part
      [ ! -f "$part" ] || _unfinished_one "$part"
    fi
  done
}

_unfinished_one() {
  local part=$1
  if [[ "$part" == *.wav.part ]] && wav_finish "$part"; then
    echo "the recording up to then: ${part%.part}" >&2
  else
    rm -f -- "$part"
    echo "removed the unfinished ${part%.part}" >&2
  fi
}

# wav_finish PART: PART, a 16-bit PCM WAV with the 44-byte header the launcher writes and at least
# one whole frame after it, cut to whole frames, given their sizes and renamed to its name without
# .part. Fails (leaving it as it was) for anything else.
wav_finish() {
  local part=$1 size header align data
  size=$(stat -c %s -- "$part")
  [ "$size" -ge 44 ] || return 1
  header=$(head -c 44 -- "$part" | od -An -v -tx1 | tr -d ' \n')
  # "RIFF", "WAVEfmt ", a 16-byte format of PCM (1), "data" at 36.
  [ "${header:0:8}" = 52494646 ] && [ "${header:16:24}" = 57415645666d742010000000 ] &&
    [ "${header:40:4}" = 0100 ] && [ "${header:72:8}" = 64617461 ] || return 1
  align=$((16#${header:66:2}${header:64:2}))
  [ "$align" -gt 0 ] || return 1
  data=$(((size - 44) / align * align))
  [ "$data" -gt 0 ] || return 1
  truncate -s $((44 + data)) -- "$part"
  _wav_put32 "$part" 4 $((36 + data))
  _wav_put32 "$part" 40 "$data"
  mv -f -- "$part" "${part%.part}"
}

# _wav_put32 FILE OFFSET VALUE: VALUE as 32 bits little-endian at OFFSET of FILE.
_wav_put32() {
  local value=$3
  printf "$(printf '\\%03o' $((value & 255)) $((value >> 8 & 255)) $((value >> 16 & 255)) $((value >> 24 & 255)))" |
    dd of="$1" bs=1 seek="$2" count=4 conv=notrunc status=none
}
