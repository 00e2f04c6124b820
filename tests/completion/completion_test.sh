#!/usr/bin/env bash
# Checks the built bash completion of twtune in a non-interactive bash: the
# replies for typical command lines, given as bash gives them (COMP_LINE and
# the words split at COMP_WORDBREAKS), and the embedded item names against
# the generator's list.
# Usage: completion_test.sh COMPLETION_SCRIPT LIST_ITEM_NAMES
set -u
script=$1
generator=$2
passed=0
failed=0

check() {  # what expected actual
    if [[ $2 == "$3" ]]; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        printf 'FAIL %s\n  expected: %s\n  actual:   %s\n' "$1" "$2" "$3"
    fi
}

# shellcheck source=/dev/null
source "$script"
registration=$(complete -p twtune 2>/dev/null)
check "registered for twtune" "complete -F _twtune twtune" "$registration"

mapfile -t names < <("$generator")
check "generator lists 148 names" 148 "${#names[@]}"
# shellcheck disable=SC2154  # the list comes from the sourced script
check "embedded names equal the generator's" "${names[*]}" "${_twtune_item_names[*]}"
mapfile -t flags < <("$generator" --flags)
check "embedded flags equal the generator's" " ${flags[*]} " "$_twtune_flag_names"

# The names that begin with $1, each with $2 before it, in listing order.
namesFrom() {
    local name result=()
    for name in "${names[@]}"; do [[ $name == "$1"* ]] && result+=("$2$name"); done
    echo "${result[*]}"
}

# Completes a line with the cursor at its end; the words follow the line, as
# bash splits it at the characters of COMP_WORDBREAKS.  Bash then replaces
# only the text after the last of those characters with the reply, so a kept
# prefix such as the "=" of "=LOG" is not part of the reply; "@" breaks words
# as well but is replaced with the text after it.
COMP_WORDBREAKS=$' \t\n"\'@><=;|&(:'  # bash's own default
completeLine() {
    COMP_LINE=$1
    COMP_POINT=${#1}
    shift
    COMP_WORDS=("$@")
    COMP_CWORD=$(($# - 1))
    _twtune
}

sortedReply() {
    printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//'
}

# Items.
completeLine "twtune =LOG" twtune = LOG
check "=LOG" "$(namesFrom LOG "")" "${COMPREPLY[*]}"
check "=LOG gives 15 names" 15 "${#COMPREPLY[@]}"
completeLine "twtune =" twtune =
check "= alone offers every name" "${names[*]}" "${COMPREPLY[*]}"
completeLine "twtune =retryd" twtune = retryd
check "=retryd, lower case" RETRYDELAY: "${COMPREPLY[*]}"
completeLine "twtune setup.tw =CLOCK" twtune setup.tw = CLOCK
check "=CLOCK after the setup file" "CLOCK CLOCKNOISE" "${COMPREPLY[*]}"
completeLine "twtune +log" twtune +log
check "+log, lower case" "$(namesFrom LOG +)" "${COMPREPLY[*]}"
completeLine "twtune -REQ" twtune -REQ
check "-REQ" "$(namesFrom REQ -)" "${COMPREPLY[*]}"
check "-REQ gives 25 names" 25 "${#COMPREPLY[@]}"
completeLine "twtune +NOSUCH" twtune +NOSUCH
check "unknown name" "" "${COMPREPLY[*]}"
completeLine 'twtune "=LOGFI' twtune '"=LOGFI'
check "quoted =LOGFI keeps the prefix" "=LOGFILE:" "${COMPREPLY[*]}"
defaultBreaks=$COMP_WORDBREAKS
COMP_WORDBREAKS=${defaultBreaks//=/}
completeLine "twtune =LOGFI" twtune =LOGFI
check "=LOGFI with = no word break" "=LOGFILE:" "${COMPREPLY[*]}"
COMP_WORDBREAKS=$defaultBreaks
unset COMP_LINE COMP_POINT
COMP_WORDS=(twtune -logfi)
COMP_CWORD=1
_twtune
check "-logfi without COMP_LINE" "-LOGFILE:" "${COMPREPLY[*]}"

# Values are not completed.
completeLine "twtune =LOGFILE:" twtune = LOGFILE :
check "value after =LOGFILE:" "" "${COMPREPLY[*]}"
completeLine 'twtune +LOGFILE:c:\tw' twtune +LOGFILE : c : '\tw'
check "value c:\\tw" "" "${COMPREPLY[*]}"
completeLine "twtune -Init1:AT" twtune -Init1 : AT
check "value after -Init1:" "" "${COMPREPLY[*]}"

# Files: after "@" as "@name", and as the first argument.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1
mkdir sub
touch alpha.rsp beta.txt setup.tw "my file.rsp" sub/inner.rsp
completeLine "twtune @" twtune @
check "@ offers every file" '@alpha.rsp @beta.txt @my\ file.rsp @setup.tw @sub/' "$(sortedReply)"
completeLine "twtune @al" twtune @ al
check "@al" "@alpha.rsp" "${COMPREPLY[*]}"
completeLine "twtune setup.tw @su" twtune setup.tw @ su
check "@su, a directory" "@sub/" "${COMPREPLY[*]}"
completeLine "twtune @sub/" twtune @ sub/
check "@sub/ goes into the directory" "@sub/inner.rsp" "${COMPREPLY[*]}"
completeLine "twtune '@b" twtune "'@b"
check "quoted '@b keeps the @" "@beta.txt" "${COMPREPLY[*]}"
COMP_WORDBREAKS=${defaultBreaks//@/}
completeLine "twtune @al" twtune @al
check "@al with @ no word break" "@alpha.rsp" "${COMPREPLY[*]}"
COMP_WORDBREAKS=$defaultBreaks
completeLine "twtune se" twtune se
check "setup file as the first argument" "setup.tw" "${COMPREPLY[*]}"
completeLine "twtune " twtune ""
check "empty first argument offers files" 'alpha.rsp beta.txt my\ file.rsp setup.tw sub/' \
    "$(sortedReply)"
completeLine "twtune setup.tw se" twtune setup.tw se
check "no second setup file" "" "${COMPREPLY[*]}"

# Options in the place of the first parameter, and what follows them.
completeLine "twtune --" twtune --
check "-- offers the options" \
    "--check --diff --dry-run --export --get --help --history --if-changed --import --items --json --keep --list --quiet --restore --strict --version --with-secrets" \
    "${COMPREPLY[*]}"
completeLine "twtune setup.tw --d" twtune setup.tw --d
check "--d after the setup file" "--diff --dry-run" "${COMPREPLY[*]}"
completeLine "twtune =X --" twtune = X --
check "after a parameter, only what may trail" "--json --strict --with-secrets" "${COMPREPLY[*]}"
completeLine "twtune --get retryd" twtune --get retryd
check "--get offers bare names" RETRYDELAY "${COMPREPLY[*]}"
completeLine "twtune setup.tw --GET logfile cloc" twtune setup.tw --GET logfile cloc
check "--get, a further name" "CLOCK CLOCKNOISE" "${COMPREPLY[*]}"
completeLine "twtune --dry-run +cloc" twtune --dry-run +cloc
check "--dry-run takes parameters" "+CLOCK +CLOCKNOISE" "${COMPREPLY[*]}"
completeLine "twtune --export +cloc" twtune --export +cloc
check "nothing after --export" "" "${COMPREPLY[*]}"
completeLine "twtune setup.tw --diff al" twtune setup.tw --diff al
check "--diff offers files" "alpha.rsp" "${COMPREPLY[*]}"
completeLine "twtune --diff alpha.rsp b" twtune --diff alpha.rsp b
check "--diff takes one file" "" "${COMPREPLY[*]}"

# --quiet and --if-changed come first; --dry-run or parameters follow them.
completeLine "twtune --quiet --" twtune --quiet --
check "after --quiet" "--dry-run --if-changed --import --json --keep --quiet --restore --strict --with-secrets" "${COMPREPLY[*]}"
completeLine "twtune --keep 3 --re" twtune --keep 3 --re
check "--restore after --keep N" "--restore" "${COMPREPLY[*]}"
completeLine "twtune --keep 3 =retryd" twtune --keep 3 = retryd
check "parameters after --keep N" RETRYDELAY: "${COMPREPLY[*]}"
completeLine "twtune --keep " twtune --keep ""
check "nothing offered for the number" "" "${COMPREPLY[*]}"
completeLine "twtune --dry-run --restore --" twtune --dry-run --restore --
check "after --dry-run --restore, what may trail" "--json --strict --with-secrets" "${COMPREPLY[*]}"
completeLine "twtune --items retryd" twtune --items retryd
check "--items offers bare names" RETRYDELAY "${COMPREPLY[*]}"
completeLine "twtune --dry-run --imp" twtune --dry-run --imp
check "--import after --dry-run" "--import" "${COMPREPLY[*]}"
completeLine "twtune --dry-run --import al" twtune --dry-run --import al
check "--import offers files" "alpha.rsp" "${COMPREPLY[*]}"
completeLine "twtune --export --" twtune --export --
check "after --export, what may trail" "--json --strict --with-secrets" "${COMPREPLY[*]}"
completeLine "twtune setup.tw --if-changed --quiet =retryd" twtune setup.tw --if-changed --quiet \
    = retryd
check "parameters after both" RETRYDELAY: "${COMPREPLY[*]}"
completeLine "twtune --quiet --dry-run +cloc" twtune --quiet --dry-run +cloc
check "--dry-run after --quiet" "+CLOCK +CLOCKNOISE" "${COMPREPLY[*]}"

# A name completed alone: ":" and no space after a number or a text, a space
# after a flag.  Outside a completion bash refuses compopt; it is watched here.
compopt() { [[ $* == "-o nospace" ]] && nospace=" (no space)"; }
nospace=
completeLine "twtune =RetryDel" twtune = RetryDel
check "=RetryDel, a number" "RETRYDELAY: (no space)" "${COMPREPLY[*]}$nospace"
nospace=
completeLine "twtune +Limited_A" twtune +Limited_A
check "+Limited_A, a flag" "+LIMITED_ANSWER" "${COMPREPLY[*]}$nospace"
unset -f compopt

echo "completion: $passed passed, $failed failed"
[[ $failed -eq 0 ]]
