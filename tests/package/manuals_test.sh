#!/bin/bash
# The manual pages cover what the programs say they take: every command and option in
# their --help is described, and each page renders without warnings.
# Usage: manuals_test.sh SOURCE_DIR V860CTL V860SIM V860CONSOLE
set -u
man_dir=$1/packaging/man
fails=0
fail() {
    echo "FAIL: $*"
    fails=$((fails + 1))
}

# Options as the roff source writes them: --old-format is \-\-old\-format.
described() { grep -qF -- "${2//-/\\-}" "$man_dir/$1"; }

check_options() {  # PAGE HELP-TEXT
    local option
    for option in $(grep -oE -- '--[a-z0-9][a-z0-9-]*' <<<"$2" | sort -u); do
        described "$1" "$option" || fail "$1 does not describe $option"
    done
}

ctl_help=$("$2" --help)
check_options v860ctl.1 "$ctl_help"
while read -r command _; do
    grep -qE "^(\.BI \"|\\\\fB)$command( |\\\\fR)" "$man_dir/v860ctl.1" || fail "v860ctl.1 has no entry for '$command'"
done < <(grep -E '^  [a-z]' <<<"$ctl_help")
check_options v860-sim.1 "$("$3" --help 2>&1)"
check_options v860-console.1 "$("$4" --help)"

for page in v860ctl.1 v860-sim.1 v860-console.1; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$man_dir/$page" 2>&1 >/dev/null)
    [[ -z $warnings ]] || fail "$page: $warnings"
done

[[ $fails -eq 0 ]] && echo "manual pages cover every command and option"
exit $((fails > 0))
