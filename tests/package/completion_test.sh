#!/bin/bash
# v860ctl's bash completion as a person types: commands, options, --link forms, files by
# kind; and every command and option of `v860ctl --help` is completed.
# Usage: completion_test.sh SOURCE_DIR V860CTL
set -u
src=$1
ctl=$(realpath "$2")
. "$src/packaging/completion/v860ctl"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
touch a.V01 b.v01 c.sc10 d.cx10 e.json f.csv g.bin "上传文件 1.V01" h.wav i.FLAC j.ogg k.mp3 l.txt h.qxf i.dj10
mkdir sub

fails=0
# The sorted candidates for a line typed up to its end, one string.
candidates() {
    COMP_LINE=$1
    COMP_POINT=${#1}
    _v860ctl
    printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd'|'
}
expect() {
    local got
    got=$(candidates "$1")
    if [[ $got != "$2" ]]; then
        echo "FAIL: '$1' completes to '$got', expected '$2'"
        fails=$((fails + 1))
    fi
}

expect "v860ctl dep" "deploy"
expect "v860ctl --data-dir sub d" "deploy|doorplate|download"
expect "v860ctl --da" "--data-dir"
expect "v860ctl --data-dir " "sub"
expect "v860ctl download " "a.V01|b.v01|sub|上传文件 1.V01"
expect "v860ctl download a.V01 --" "--compress|--data-dir|--help|--link|--old-format|--restart|--verify"
expect "v860ctl download a.V01 --link " "serial:|tcpip:|wifi:"
expect "v860ctl upload --link=w" "wifi:"
expect "v860ctl upgrade " "g.bin|sub"
expect "v860ctl import " "e.json|sub"
expect "v860ctl import e.json " "a.V01|b.v01|sub|上传文件 1.V01"
expect "v860ctl resave 上传文件\\ 1.V01 a" "a.V01"
expect "v860ctl material " "get|put"
expect "v860ctl material put a.V01 3 7 " "c.sc10|sub"
expect "v860ctl material put a.V01 3 7 c.sc10 " "a.V01|b.v01|sub|上传文件 1.V01"
expect "v860ctl program get a.V01 12 " "d.cx10|sub"
expect "v860ctl program get a.V01 " ""
expect "v860ctl matlib send " "c.sc10|sub"
expect "v860ctl matlib --timeout 5 s" "send"
expect "v860ctl doorplate write 红 橙 蓝 三" "三色闪"
expect "v860ctl doorplate write 红 橙 三" ""
expect "v860ctl doorplate write 红 橙 蓝 0 白 " "g.bin|sub"
expect "v860ctl backup f.csv " "sub"
expect "v860ctl fixture " "import|library|modes"
expect "v860ctl fixture modes " "h.qxf|sub"
expect "v860ctl fixture import h.qxf --mode 2 --out " "i.dj10|sub"
expect "v860ctl fixture library " "sub"
expect "v860ctl fixture library sub --out=" "sub"
expect "v860ctl fixture import h.qxf --" "--data-dir|--help|--mode|--out"
expect "v860ctl deploy " "f.csv|sub"
expect "v860ctl deploy f.csv --report " "e.json|sub"
expect "v860ctl preview a.V01 --program 12 --" \
    "--bass|--data-dir|--help|--link|--material|--ola|--program|--script|--seconds|--song|--step"
expect "v860ctl beats " "h.wav|i.FLAC|j.ogg|k.mp3|sub"
expect "v860ctl preview a.V01 --program 3 --song " "h.wav|i.FLAC|j.ogg|k.mp3|sub"
expect "v860ctl render a.V01 --song=h" "h.wav"

# Serial devices after "serial:": what this machine has, without the part bash keeps.
want=""
for d in /dev/ttyUSB* /dev/ttyACM* /dev/serial/by-id/* /dev/ttyS*; do [[ -e $d ]] && want+="$d"$'\n'; done
want=$(printf '%s' "$want" | LC_ALL=C sort | paste -sd'|')
expect "v860ctl upload a.V01 --link serial:" "$want"

# Every command and option the program knows is completed.
set -f
commands=0
while read -r line; do
    set -- $line
    command=$1
    commands=$((commands + 1))
    [[ $(candidates "v860ctl $command") == *"$command"* ]] || {
        echo "FAIL: command '$command' of --help is not completed"
        fails=$((fails + 1))
    }
    offered=$(candidates "v860ctl $command --")
    for word in $line; do
        option=${word//[\[\]()|]/}
        [[ $option == --* ]] || continue
        [[ "|$offered|" == *"|$option|"* ]] || {
            echo "FAIL: option '$option' of '$command' is not completed (offered: $offered)"
            fails=$((fails + 1))
        }
    done
done < <("$ctl" --help | grep -E '^  [a-z]')
if [[ $commands -eq 0 ]]; then
    echo "FAIL: no commands in '$ctl --help'"
    fails=$((fails + 1))
fi

[[ $fails -eq 0 ]] && echo "completion: all cases pass"
exit $((fails > 0))
