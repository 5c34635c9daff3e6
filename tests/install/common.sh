# Shared by the install checks: a private temporary folder and a failure count, so one run
# reports every fault it finds rather than only the first.
# shellcheck shell=bash

tmp=$(mktemp -d "${TMPDIR:-/tmp}/quarvel-install.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
failures=0
checks=0

pass() { checks=$((checks + 1)); }
fail() {
    checks=$((checks + 1))
    failures=$((failures + 1))
    echo "FAIL: $*" >&2
}
# expect WHAT ACTUAL WANTED
expect() {
    if [ "$2" = "$3" ]; then pass; else fail "$1: got '$2', expected '$3'"; fi
}
require_tools() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || { echo "missing tool $tool: run scripts/deps desktop-file-utils appstream dpkg-dev lintian" >&2; exit 1; }
    done
}
finish() {
    echo "$((checks - failures)) passed, $failures failed"
    ((failures == 0))
}

# The Debian package that ships the shared library a program loads under this NEEDED name.
package_of_library() {
    local program=$1 soname=$2 path candidate owner
    path=$(ldd "$program" | awk -v n="$soname" '$1 == n && $2 == "=>" { print $3 }')
    [ -n "$path" ] || return 1
    # Merged /usr: dpkg knows each file under one of its two names.
    for candidate in "$path" "/usr${path#/usr}" "${path#/usr}"; do
        owner=$(dpkg-query -S "$candidate" 2>/dev/null | head -n1) || continue
        [ -n "$owner" ] || continue
        owner=${owner%%:*}
        echo "${owner%%,*}"
        return 0
    done
    return 1
}

needed_libraries() {
    objdump -p "$1" | awk '$1 == "NEEDED" { print $2 }'
}
