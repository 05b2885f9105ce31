#!/usr/bin/env bash
# The operator's Debian package, installed for real on this machine (run as root, by CI after
# the tests): lintian; an install with a preseeded address; the files, the group and the
# modes, the menu entries and the software centres' metainfo; both programs started from
# /opt/ombrix, each with its desktop file's name and its icon; a member of the group who
# creates the account, chooses the folder and backs up the demo server's files; the address
# changed with dpkg-reconfigure (a refused answer first); a reinstall, a remove and a purge,
# each keeping what it should. Leaves the machine as it found it.
#
#   bash scripts/tests/installed_package.sh [PACKAGE.deb]
#
# The window probe and the demo server come from the test build (BUILD_DIR, default build/).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build="${BUILD_DIR:-$root/build}"
deb=$(realpath "${1:-$(ls "$root"/ombrix_*.deb | tail -n 1)}")
folder=/opt/ombrix
member=ombrixprova
[ "$(id -u)" -eq 0 ] || { echo "installed_package: run as root (it installs the package)" >&2; exit 2; }

fail() {
    echo "installed_package: FAILED: $*" >&2
    exit 1
}
step() { echo "installed_package: $*"; }
expect_bytes() { # file, printf format of the exact content, its argument
    local want
    want=$(printf "$2" "${3:-}" | od -An -c)
    [ "$(od -An -c <"$1")" = "$want" ] || fail "$1 holds $(od -An -c <"$1"), not $want"
}
expect_mode() { # path, owner:group, octal mode
    [ "$(stat -c '%U:%G %a' "$1")" = "$2 $3" ] || fail "$1 is $(stat -c '%U:%G %a' "$1"), not $2 $3"
}
apt_quietly() {
    DEBIAN_FRONTEND=noninteractive apt-get "$@" -y -qq -o Dpkg::Use-Pty=0 2>&1 | tee -a "$work/apt.log"
}

work=$(mktemp -d)
chmod 755 "$work"
server_pid=
cleanup() {
    [ -z "$server_pid" ] || kill "$server_pid" 2>/dev/null || true
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq ombrix >/dev/null 2>&1 || true
    userdel "$member" 2>/dev/null || true
    rm -rf "$folder" "${work:?}"
}
trap cleanup EXIT
if dpkg-query -W ombrix >/dev/null 2>&1; then
    fail "ombrix is already installed here; purge it first"
fi

step "lintian $deb"
told=$(lintian --fail-on error,warning "$deb" 2>&1) || fail "lintian: $told"

# The demo server the address points at, and the tools from the test build.
cmake --build "$build" --target window_probe quor-demo-server swap_names >/dev/null
cp "$build/testsupport/libwindow_probe.so" "$build/testsupport/swap_names" "$work/"
"$build/demo_server/quor-demo-server" --folder "$root/demo_server/demo-files" --port 0 --log \
    >"$work/server.log" &
server_pid=$!
for _ in $(seq 100); do
    grep -q ' at http://' "$work/server.log" && break
    sleep 0.1
done
address=$(sed -n 's/.* at \(http:[^ ]*\)$/\1/p' "$work/server.log")
[ -n "$address" ] || fail "the demo server did not start"

# Runs an installed program offscreen, driven by the probe, as the given user.
drive() { # user, program, probe steps
    runuser -u "$1" -- env QT_QPA_PLATFORM=offscreen LD_PRELOAD="$work/libwindow_probe.so" \
        OMBRIX_PROBE="$3" timeout 60 "$folder/$2" >"$work/probe.out" 2>"$work/stderr" ||
        fail "$2 as $1: status $?: $(cat "$work/probe.out" "$work/stderr")"
    cat "$work/probe.out"
}

step "install, the address preseeded: $address"
echo "ombrix ombrix/server string $address" | debconf-set-selections
apt_quietly install "$deb" >/dev/null
for file in Ombrix Tavelo; do
    [ -x "$folder/$file" ] || fail "$folder/$file is missing"
done
[ "$(readlink "$folder/dat/cfg.txt")" = /etc/ombrix/cfg.txt ] || fail "dat/cfg.txt is no link to /etc"
expect_bytes /etc/ombrix/cfg.txt '"%s"\r\n' "$address"
expect_mode /etc/ombrix/cfg.txt root:root 644
getent group ombrix >/dev/null || fail "no group ombrix"
expect_mode "$folder/txt" root:ombrix 2775
expect_mode "$folder/backup" root:ombrix 2775
expect_bytes "$folder/txt/path.txt" '"%s"\r\n' "$folder/backup"
for id in ombrix tavelo; do
    [ -f "/usr/share/icons/hicolor/scalable/apps/$id.svg" ] || fail "no icon $id.svg"
    desktop-file-validate "/usr/share/applications/$id.desktop" || fail "$id.desktop"
    told=$(appstreamcli validate --no-net "/usr/share/metainfo/$id.metainfo.xml" 2>&1) ||
        fail "$id.metainfo.xml: $told"
done

step "both programs start from $folder, known by their menu entries"
[ "$(drive root Ombrix $'Form3 identity\nForm3 quit')" = \
    $'probe: shown Form3\nprobe: identity ombrix icon\nprobe: done' ] || fail "Ombrix: no Form3"
[ "$(drive root Tavelo $'Index identity\nIndex quit')" = \
    $'probe: shown Index\nprobe: identity tavelo icon\nprobe: done' ] || fail "Tavelo: no Index"

step "a member of the group makes the account, chooses the folder and backs up"
useradd --no-create-home --shell /usr/sbin/nologin "$member"
adduser --quiet "$member" ombrix
drive "$member" Tavelo 'Index click Command1
Genera type usr operatore
Genera type pwd segreta
Genera click Command1
Genera shows res Utente Generato Correttamente
Genera quit' >/dev/null
[ "$(stat -c '%U:%G %s' "$folder/txt/backup.txt")" = "$member:ombrix 42" ] ||
    fail "txt/backup.txt is $(stat -c '%U:%G %s' "$folder/txt/backup.txt")"
drive "$member" Ombrix 'Form3 type Nomeutente operatore
Form3 type Password segreta
Form3 click Command1
Form2 click Command1
Form1 click Command3
Form1 shows Command3 Salvataggio Terminato
Form1 quit' >/dev/null
[ "$(stat -c '%U:%G' "$folder/txt/path.txt")" = "$member:ombrix" ] || fail "path.txt was not rewritten"
expect_bytes "$folder/txt/path.txt" '"%s"\r\n' "$folder/backup"
(cd "$root/demo_server/demo-files" && for file in *; do
    cmp -s "$file" "$folder/backup/$file" || fail "backup/$file differs from the server's"
done)
grep -q '/quor/backup/cancellacopie.php' "$work/server.log" || fail "no clearing request"

step "dpkg-reconfigure: a refused answer, then a new address"
moved=${address%:*}:1
printf 'http://quor.example/\n%s\n' "$moved" |
    env -u DEBIAN_FRONTEND timeout 60 script -qec "dpkg-reconfigure -freadline ombrix" /dev/null \
        >"$work/reconfigure.log" 2>&1 || fail "dpkg-reconfigure: $(cat "$work/reconfigure.log")"
tr -s '\r\n' '  ' <"$work/reconfigure.log" | grep -q 'non è valido: non deve finire con una barra' ||
    fail "the refused answer was not told: $(cat "$work/reconfigure.log")"
expect_bytes /etc/ombrix/cfg.txt '"%s"\r\n' "$moved"

step "reinstall: the account, the folder and the address stay, also one edited by hand"
account=$(od -An -tx1 "$folder/txt/backup.txt")
printf '"%s"\r\n' "$address" >/etc/ombrix/cfg.txt
apt_quietly install --reinstall "$deb" >/dev/null
[ "$(od -An -tx1 "$folder/txt/backup.txt")" = "$account" ] || fail "the account changed"
expect_bytes "$folder/txt/path.txt" '"%s"\r\n' "$folder/backup"
expect_bytes /etc/ombrix/cfg.txt '"%s"\r\n' "$address"
expect_mode "$folder/txt" root:ombrix 2775

step "upgrade to a later version: the same, and an address by hand that an answer could not be"
dpkg-deb -R "$deb" "$work/next"
sed -i 's/^Version: .*/&.1/' "$work/next/DEBIAN/control"
dpkg-deb -b "$work/next" "$work/ombrix_next.deb" >/dev/null
printf '"%s/"\r\n' "$address" >/etc/ombrix/cfg.txt
apt_quietly install "$work/ombrix_next.deb" >"$work/install.log"
[ "$(dpkg-query -W -f='${Version}' ombrix)" != "$(dpkg-deb -f "$deb" Version)" ] || fail "no upgrade"
[ "$(od -An -tx1 "$folder/txt/backup.txt")" = "$account" ] || fail "the account changed"
expect_bytes "$folder/txt/path.txt" '"%s"\r\n' "$folder/backup"
expect_bytes /etc/ombrix/cfg.txt '"%s/"\r\n' "$address"
grep -q "non deve finire con una barra; si usa $address/" "$work/install.log" ||
    fail "the address by hand was not told: $(cat "$work/install.log")"
printf '"%s"\r\n' "$address" >/etc/ombrix/cfg.txt

step "remove: the data stays"
apt_quietly remove ombrix >/dev/null
[ ! -e "$folder/Ombrix" ] && [ ! -e /usr/share/applications/ombrix.desktop ] || fail "programs left"
[ "$(od -An -tx1 "$folder/txt/backup.txt")" = "$account" ] || fail "the account went with remove"
expect_bytes "$folder/txt/path.txt" '"%s"\r\n' "$folder/backup"
expect_bytes /etc/ombrix/cfg.txt '"%s"\r\n' "$address"
cmp -s "$root/demo_server/demo-files/inventario.csv" "$folder/backup/inventario.csv" || fail "saved files went"
getent group ombrix >/dev/null || fail "the group went with remove"

step "purge: everything goes but the saved files, and root's files keep their group"
# A member swaps folders of its own files with links to a folder of root's files of the same
# names while root purges: no change of group may go through a link. (Each of the 16 pairs
# gives the race a fair chance: a folder that find meets as a link it does not enter.)
mkdir "$work/roots"
(cd "$work/roots" && seq -f 'f%03g' 20 | xargs touch)
chgrp -R shadow "$work/roots"
race="$folder/backup/race"
pairs=()
for i in $(seq 16); do
    runuser -u "$member" -- sh -c "mkdir -p '$race/$i/sub' && cd '$race/$i/sub' &&
        seq -f 'f%03g' 100 | xargs touch && ln -s '$work/roots' '$race/$i/sub_l'"
    pairs+=("$race/$i/sub" "$race/$i/sub_l")
done
runuser -u "$member" -- "$work/swap_names" 60 "${pairs[@]}" >/dev/null &
swapping=$!
sleep 0.2
apt_quietly purge ombrix >"$work/purge.log"
kill "$swapping" 2>/dev/null || true
wait "$swapping" 2>/dev/null || true
regrouped=$(find "$work/roots" -type f ! -group shadow)
[ -z "$regrouped" ] || fail "the purge regrouped root's files through a link: $regrouped"
[ ! -e /etc/ombrix ] && [ ! -e "$folder/txt" ] && [ ! -e "$folder/dat" ] || fail "purge left data"
! getent group ombrix >/dev/null || fail "purge left the group"
[ -z "$(debconf-show ombrix 2>/dev/null)" ] || fail "purge left the answer in debconf"
cmp -s "$root/demo_server/demo-files/inventario.csv" "$folder/backup/inventario.csv" ||
    fail "purge removed the saved files"
grep -q "i file salvati in $folder/backup restano" "$work/purge.log" || fail "purge did not say so"
# No later group may take the freed number, and with it the saved files.
expect_mode "$folder/backup" root:root 755
# (The racing member's own files may stay where it hid them: the purge says so.)
[ -z "$(find -P "$folder/backup" -path "$race" -prune -o -nogroup -print)" ] ||
    fail "purge left files to a group that is gone"
rm -rf "$folder"

step "a refused preseeded address keeps the demo server's, and says how to change it"
echo "ombrix ombrix/server string quor.example" | debconf-set-selections
apt_quietly install "$deb" >"$work/install.log"
expect_bytes /etc/ombrix/cfg.txt '"%s"\r\n' http://127.0.0.1:8642
grep -q 'non valido: "quor.example": deve cominciare con http://' "$work/install.log" ||
    fail "the refusal was not told: $(cat "$work/install.log")"
grep -q 'Per cambiarlo: sudo dpkg-reconfigure ombrix' "$work/install.log" || fail "no hint"
apt_quietly purge ombrix >/dev/null
[ ! -e "$folder" ] && [ ! -e /etc/ombrix ] || fail "purge of an unused install left $folder"

# (Through dpkg itself: under apt, a line typed ahead never reaches the question.)
step "a refused preseeded address is asked again where someone can answer"
echo "ombrix ombrix/server string http://quor.example/" | debconf-set-selections
printf '%s\n' "$address" |
    env DEBIAN_FRONTEND=readline timeout 120 script -qec "dpkg -i '$deb'" /dev/null \
        >"$work/install.log" 2>&1 || fail "install: $(cat "$work/install.log")"
tr -s '\r\n' '  ' <"$work/install.log" | grep -q 'non è valido: non deve finire con una barra' ||
    fail "the refusal was not told: $(cat "$work/install.log")"
expect_bytes /etc/ombrix/cfg.txt '"%s"\r\n' "$address"
apt_quietly purge ombrix >/dev/null
step "passed"
