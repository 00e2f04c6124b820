#!/usr/bin/env bash
# Checks the manual page: man and groff format it without a single warning,
# and its ITEMS section names exactly the items the tool knows.
# Usage: man_page_test.sh PAGE LIST_ITEM_NAMES (PAGE may be gzip-compressed)
page=$1
generator=$2
status=0

if [[ $page == *.gz ]]; then
    plain=$(mktemp)
    trap 'rm -f "$plain"' EXIT
    gzip -dc "$page" >"$plain" || exit 1
    page=$plain
fi

report() {
    printf '%s\n%s\n' "$1" "$2"
    status=1
}

# man renders to standard output; anything it or groff says is a warning.
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
[[ -z $warnings ]] || report "man --warnings -l $page:" "$warnings"
if command -v groff >/dev/null; then
    warnings=$(groff -man -ww -z "$page" 2>&1)
    [[ -z $warnings ]] || report "groff -man -ww -z $page:" "$warnings"
fi

# The words of the lines in the ITEMS section that hold nothing but names.
documentedNames() {
    awk '/^\.SH / { inItems = ($2 == "ITEMS") } inItems' "$page" |
        grep -E '^[A-Z0-9_ ]+$' | grep -vE '^[0-9 ]+$' | tr -s ' ' '\n' | sed '/^$/d' | sort
}
known=$("$generator" | sort)
[[ $(wc -l <<<"$known") -eq 148 ]] || report "$generator did not list 148 names" "$known"
difference=$(diff <(documentedNames) - <<<"$known")
[[ -z $difference ]] || report "ITEMS differs from the tool's names (< page, > tool):" "$difference"

[[ $status -eq 0 ]] && echo "manual page: no warnings; ITEMS names the 148 items"
exit "$status"
