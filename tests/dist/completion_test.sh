#!/usr/bin/env bash
# Calls the bash completion of quellport as bash does (COMP_WORDS,
# COMP_CWORD, _quellport) for a table of command lines and checks what it
# offers: the commands, each command's options, the COM names of the device
# folders and "all" for --port, the rates of each --baud, the languages,
# image files for --image and any file for --report.
set -uo pipefail
completion=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
shopt -s extglob
# shellcheck source=/dev/null
source "$completion"

mkdir "$work/dev" "$work/files"
ln -s /dev/null "$work/dev/ttyS0"
ln -s /dev/null "$work/dev/ttyUSB3"
ln -s /dev/null "$work/dev/ttyACM0"
ln -s /dev/null "$work/dev/ttyUSB07"     # no COM name has a leading zero
touch "$work/dev/ttyUSB5"                # no device
ln -s "$work/gone" "$work/dev/ttyACM2"   # leads nowhere
export QUELLPORT_DEVICES=$work/dev
touch "$work/files/a.img" "$work/files/b.FLS" "$work/files/notes.txt"
mkdir "$work/files/sub"
cd "$work/files" || exit 1

failures=0
# expect "WORDS..." "OFFERED": the last word is the one being completed.
expect()
{
    local line=$1 wanted=$2
    read -r -a COMP_WORDS <<<"$line"
    [[ $line == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _quellport
    local got
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ')
    got=${got% }
    wanted=$(printf '%s\n' $wanted | sort | tr '\n' ' ')
    wanted=${wanted% }
    if [ "$got" != "$wanted" ]; then
        echo "FAIL: '$line' offers [$got], expected [$wanted]"
        failures=$((failures + 1))
    fi
}

expect "quellport " "flash conf at image --from-desktop --lang --help --version"
expect "quellport c" "conf"
expect "quellport --lang " "zh en"
expect "quellport --lang = e" "en"
expect "quellport --l" "--lang"
expect "quellport conf -" "--port --read --write --factory-reset --baud --restart-wait --report --verbose --lang --help --version"
expect "quellport at --" "--port --baud --restart-wait --report --verbose --lang --help --version"
expect "quellport flash --c" "--console-baud"
expect "quellport flash --port " "COM1 COM104 COM201 all"
expect "quellport conf --port " "COM1 COM104 COM201 all"
expect "quellport at --port COM2" "COM201"
expect "quellport at --port a" "all"
expect "quellport conf --port $work/dev/ttyS" "$work/dev/ttyS0"
expect "quellport flash --baud " "2000000 1000000 921600 460800 115200"
expect "quellport conf --baud " "2000000 1000000 115200 38400 19200 9600 4800 2400 1200 300"
expect "quellport at --baud 9" "9600"
expect "quellport flash --console-baud 1" "1000000 115200 19200 1200"
expect "quellport conf --lang " "zh en"
expect "quellport at --lang = " "zh en"
expect "quellport flash --lang=z" "zh"
expect "quellport flash --image " "a.img b.FLS sub"
expect "quellport image " "a.img b.FLS sub"
expect "quellport conf --report " "a.img b.FLS notes.txt sub"
expect "quellport flash --reset " "at esp rtthread rts"
expect "quellport conf --port COM1 --write sta_s" "sta_ssid="
expect "quellport conf --port COM1 --write ap_ssid=x ap_c" "ap_channel="
expect "quellport conf --restart-wait " ""

[ "$failures" -eq 0 ] || exit 1
echo "all completions as expected"
