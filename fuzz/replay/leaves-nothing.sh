#!/bin/sh
# Runs a replay (the command given) with a temporary folder of its own, and fails when the replay
# fails or leaves anything behind: in that folder, or in the system's under its process id (where
# code that ignores TMPDIR would put it).
private=$(mktemp -d) || exit 1
TMPDIR=$private "$@" &
replay=$!
wait "$replay"
status=$?
left=$(ls -A "$private"; ls -d /tmp/*-"$replay" /tmp/*-"$replay".* 2>/dev/null)
rm -rf "$private"
if [ -n "$left" ]; then
  echo "the replay left this in the temporary folder: $left" >&2
  exit 1
fi
exit "$status"
