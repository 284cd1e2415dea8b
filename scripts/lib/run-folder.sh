# A new folder of a run's files, demo-out/NAME-N with the first free N, when several runs may
# start at once in one checkout: mkdir takes a number for one run alone. Sourced; bash only.

# run_folder_new NAME: makes the folder (and demo-out/) and prints its path from the checkout.
run_folder_new() {
  local n=1
  while :; do
    mkdir -p demo-out
    mkdir "demo-out/$1-$n" 2>/dev/null && break
    if [ -e "demo-out/$1-$n" ]; then
      n=$((n + 1))
    elif [ -d demo-out ]; then  # not one a run left that ended just now: a folder it may not write
      echo "cannot make demo-out/$1-$n" >&2
      return 1
    fi
  done
  echo "demo-out/$1-$n"
}
