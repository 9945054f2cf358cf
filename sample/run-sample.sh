#!/bin/sh
# Runs the tool on the sample image in a fresh directory, as a user would,
# and shows its CP932 messages on a UTF-8 terminal.
# Usage: run-sample.sh TOOL IMAGE RUNDIR
set -eu
tool=$1
image=$2
rundir=$3

rm -rf "$rundir"
mkdir -p "$rundir"
cd "$rundir"
status=0
"$tool" "$image" >stdout.txt 2>stderr.txt || status=$?
iconv -f CP932 -t UTF-8 stdout.txt
iconv -f CP932 -t UTF-8 stderr.txt >&2
rm stdout.txt stderr.txt
echo "exit status $status; files written to $rundir:"
ls -l
exit "$status"
