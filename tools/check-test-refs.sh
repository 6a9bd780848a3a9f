#!/usr/bin/env bash
# Every "// Test:" line names the tests that pin the case beside it, as Suite.Name (several
# separated by commas), and each named test is defined in tests/ by TEST, TEST_F or TEST_P.
set -uo pipefail
cd "$(dirname "$0")/.."
status=0
defined=$(grep -rhoE '^[[:space:]]*TEST(_F|_P)?\([[:space:]]*[A-Za-z0-9_]+[[:space:]]*,[[:space:]]*[A-Za-z0-9_]+' tests \
  | sed -E 's/^[[:space:]]*TEST(_F|_P)?\([[:space:]]*//; s/[[:space:]]*,[[:space:]]*/./' | sort -u)
name='[A-Za-z0-9_]+\.[A-Za-z0-9_]+'
while IFS= read -r hit; do
  where=${hit%%:*}; rest=${hit#*:}; line=${rest%%:*}; text=${rest#*:}
  names=$(sed -E 's|.*// Test:[[:space:]]*||; s/[[:space:]]+$//' <<<"$text")
  if ! grep -qE "^$name(,[[:space:]]*$name)*$" <<<"$names"; then
    echo "$where:$line: a Test: line names tests as Suite.Name: $names" >&2
    status=1
    continue
  fi
  for n in $(tr ',' ' ' <<<"$names"); do
    grep -qxF "$n" <<<"$defined" || { echo "$where:$line: no test $n in tests/" >&2; status=1; }
  done
done < <(grep -rnE '//[[:space:]]*Test:' --include='*.cpp' --include='*.h' \
  magazine machine host content tools tests bench 2>/dev/null)
exit $status
