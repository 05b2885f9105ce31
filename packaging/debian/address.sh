# Where the server address lives, and how it is read and written there.
config=/etc/ombrix/cfg.txt
demo_address=http://127.0.0.1:8642

# The first text field of a file, as the programs read it: leading blanks skipped; a quoted
# field runs to the next quote, any other to the first comma or the end of the first line.
read_address() {
    [ -f "$1" ] || return 1
    line=$(head -c 4096 "$1" | head -n 1 | tr -d '\r')
    line=${line#"${line%%[! 	]*}"}
    case "$line" in
    '"'*'"'*) rest=${line#'"'}; printf '%s' "${rest%%'"'*}" ;;
    '"'*) return 1 ;;
    *) printf '%s' "${line%%,*}" ;;
    esac
}
