# The refusals of a Quor server address, shared by scripts/install and the package's question
# (which has no bash: plain POSIX sh). The address is the first part of every request, so it is
# used exactly as given; only an address that cannot be one is refused.
#
#   server_address_refusal ADDRESS
#
# prints why ADDRESS is refused, in Italian, and returns 1; returns 0, printing nothing, when
# it can be a server address.
server_address_refusal() {
    case "$1" in
    http://?* | https://?*) ;;
    *) echo "deve cominciare con http:// o https://"; return 1 ;;
    esac
    case "$1" in */) echo "non deve finire con una barra"; return 1 ;; esac
    case "$1" in *,*) echo "non può contenere una virgola"; return 1 ;; esac
    case "$1" in *'"'*) echo "non può contenere virgolette"; return 1 ;; esac
    # Anything outside printable ASCII, a blank or a line break included, cannot go into the
    # request's first line unchanged.
    if printf '%s' "$1" | LC_ALL=C grep -q '[^[:graph:]]'; then
        echo "non può contenere spazi o caratteri non ASCII"
        return 1
    fi
    # grep sees lines: a line break alone leaves every line clean.
    case "$1" in *'
'*) echo "non può contenere spazi o caratteri non ASCII"; return 1 ;; esac
    return 0
}
