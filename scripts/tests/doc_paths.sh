#!/usr/bin/env bash
# The README and docs/ name only what there is: every path of the project written between
# backquotes exists, and every test command there names a test program of the build and a
# test it holds.
#
#   bash scripts/tests/doc_paths.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
export QT_QPA_PLATFORM=offscreen
folders='\.ci|admin|backup|bench|credentials|demo_server|desktop|docs|packaging|scripts|shared|testsupport|tests|tools'
missing=0
while IFS= read -r quoted; do
    read -r path rest <<<"$quoted"
    if [ -e "$root/$path" ]; then
        continue
    fi
    if [ ! -x "$build/$path" ]; then
        echo "doc_paths: \`$quoted\` names $path, which is neither in the project nor built" >&2
        missing=1
        continue
    fi
    case "$rest" in
    --gtest_filter=*)
        suite=$(sed -E "s/--gtest_filter='?([^.]*)\..*/\1/" <<<"$rest")
        "$build/$path" --gtest_list_tests | grep -q "^$suite\." || {
            echo "doc_paths: \`$quoted\`: $path has no tests $suite.*" >&2
            missing=1
        } ;;
    "") ;;
    *)
        name=$(sed -E 's/^"?([^:"]*).*/\1/' <<<"$rest")
        "$build/$path" -functions 2>/dev/null | grep -q "^$name(" || {
            echo "doc_paths: \`$quoted\`: $path has no test $name" >&2
            missing=1
        } ;;
    esac
done < <(cd "$root" && grep -ohE "\`($folders)/[^\`]*\`" README.md docs/*.md | tr -d '`' | sort -u)
[ "$missing" -eq 0 ] && echo "doc_paths: every path and test command named exists"
exit "$missing"
