#!/usr/bin/env bash
# The bash completion as bash runs it: every option that a program's --help
# names is offered, and each argument completes to what it takes.
# Usage: completion_test.sh COMPLETION_DIR BUILD_DIR
set -u
completions=$1 bin=$2
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

# Completes the last of the words after the program, as Tab would; prints
# the offers one a line, sorted.
offers() {
  local prog=$1 fn
  shift
  COMP_WORDS=("$prog" "$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE="${COMP_WORDS[*]}"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  fn=$(complete -p "$prog" 2>/dev/null | sed -n 's/.*-F \([^ ]*\) .*/\1/p')
  [ -n "$fn" ] || return 1
  "$fn" "$prog" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  [ ${#COMPREPLY[@]} -eq 0 ] || printf '%s\n' "${COMPREPLY[@]}" | sort
}

for file in "$completions"/*; do
  prog=$(basename "$file")
  [ -x "$bin/$prog" ] || fail "$prog: a completion, but no such program"
  # shellcheck source=/dev/null
  source "$file"
  complete -p "$prog" >/dev/null 2>&1 || fail "$prog: $file does not complete it"
  for opt in $("$bin/$prog" --help | grep -o -- '--[a-z][a-z-]*' | sort -u) --help --version; do
    offers "$prog" -- | grep -qx -- "$opt" || fail "$prog --<Tab> does not offer $opt"
  done
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/sub dir" "$tmp/ANIMS"
touch "$tmp/FDK.BAT" "$tmp/other.bat" "$tmp/DEMO.GL" "$tmp/notes.txt" "$tmp/GRASPRT.EXE"
nl=$'\n'
# program | words after it | the offers, one a line
while IFS='|' read -r prog words want; do
  read -r -a argv <<<"$words"
  [ "${words: -1}" = " " ] && argv+=("")
  got=$(offers "$prog" "${argv[@]//@/$tmp}")
  want=${want//@/$tmp}
  want=$(printf '%s' "${want// /$nl}" | sed 's/%/ /g' | sort)
  [ "$got" = "$want" ] || fail "$prog $words: offers [${got//$nl/ }], not [${want//$nl/ }]"
done <<'TABLE'
flikdeck| |--help --version INTER START
flikdeck|START |
flikdeck|I|INTER
flikdeck-setup|--p|--player
flikdeck-setup|--player @/G|@/GRASPRT.EXE
flikdeck-setup|--shell @/n|@/notes.txt
flikdeck-setup|@/|@/ANIMS @/sub%dir
flikdeck-setup|--player = @/G|@/GRASPRT.EXE
flikdeck-setup|--player=@/G|--player=@/GRASPRT.EXE
flikdeck-setup|--shell=@/n|--shell=@/notes.txt
flikdeck-setup|--samples --player = @/G @/|@/ANIMS @/sub%dir
flikdeck-setup|--samples --f|--force
flikdeck-setup|@/deck --f|
fdk|@/|@/ANIMS @/FDK.BAT @/other.bat @/sub%dir
fdk|@/F|@/FDK.BAT
fdk|-- @/F|@/FDK.BAT
fdk|@/FDK.BAT @/F|
flikplay|@/|@/ANIMS @/DEMO.GL @/notes.txt @/sub%dir
flikplay|--export @/|@/ANIMS @/sub%dir
flikplay|--hold |
flikplay|--export @/out.gif --hold 1 @/D|@/DEMO.GL
TABLE

exit $failed
