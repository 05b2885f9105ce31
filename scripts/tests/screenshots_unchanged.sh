#!/usr/bin/env bash
# The six windows, and the backup window's two endings with a note, look exactly as the
# pictures in docs/screenshots: the same pixels, compared decoded (another zlib or PNG writer
# may store the same picture in other bytes). After a wanted change of looks, remake the
# pictures (bash scripts/screenshots).
set -u
tool=$1
root=$(cd "$(dirname "$0")/../.." && pwd)
out=$(mktemp -d)
QT_QPA_PLATFORM=offscreen "$tool" "$out" "$root/demo_server/demo-files" >/dev/null || exit 1
QT_QPA_PLATFORM=offscreen "$tool" --same-pixels "$root/docs/screenshots" "$out" || exit 1
rm -rf "$out"
