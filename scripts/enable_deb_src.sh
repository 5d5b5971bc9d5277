#!/bin/bash
# Adds deb-src entries for the Debian mirrors the machine already uses for its deb entries,
# so that `apt-get source PACKAGE` works. Idempotent: writes one file of its own, only when its
# content would change, and runs `apt-get update` only then (or when asked with --update).
#
# Reads the deb822 files (/etc/apt/sources.list.d/*.sources) and the one-line format
# (/etc/apt/sources.list, /etc/apt/sources.list.d/*.list). Only Debian's own archives are
# mirrored (entries signed by debian-archive-keyring or whose URI has "debian.org" in it):
# a third-party repository (nodesource, ...) rarely serves sources and would fail the update.
set -euo pipefail

out=/etc/apt/sources.list.d/zz-deb-src.sources
tmp=$(mktemp)
trap 'rm -f "$tmp"' EXIT

{
    echo "# Written by enable_deb_src.sh: deb-src twins of Debian's deb entries."
    # deb822 stanzas: keep those with a plain deb type from Debian, change the type.
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -e "$f" ] || continue
        [ "$f" = "$out" ] && continue
        awk '
            function flush() {
                if (n > 0 && is_deb && !has_src && is_debian && enabled) {
                    for (i = 1; i <= n; i++) {
                        if (lines[i] ~ /^Types:/) print "Types: deb-src"; else print lines[i]
                    }
                    print ""
                }
                n = 0; is_deb = 0; has_src = 0; is_debian = 0; enabled = 1
            }
            BEGIN { n = 0; enabled = 1 }
            /^[ \t]*$/ { flush(); next }
            /^#/ { next }
            {
                lines[++n] = $0
                if ($0 ~ /^Types:/) {
                    if ($0 ~ /[ \t]deb([ \t]|$)/) is_deb = 1
                    if ($0 ~ /deb-src/) has_src = 1
                }
                if ($0 ~ /^URIs:/ && $0 ~ /debian\.org/) is_debian = 1
                if ($0 ~ /^Signed-By:/ && $0 ~ /debian-archive-keyring/) is_debian = 1
                if ($0 ~ /^Enabled:[ \t]*no/) enabled = 0
            }
            END { flush() }
        ' "$f"
    done
    # One-line format: "deb [opts] URI suite comps" -> a deb822 stanza of type deb-src.
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -e "$f" ] || continue
        awk '
            /^[ \t]*deb[ \t]/ && /debian\.org/ {
                i = 2; opts = ""
                if ($2 ~ /^\[/) { while ($i !~ /\]$/) { opts = opts " " $i; i++ } opts = opts " " $i; i++ }
                uri = $i; suite = $(i + 1); comps = ""
                for (j = i + 2; j <= NF; j++) comps = comps (comps == "" ? "" : " ") $j
                print "Types: deb-src"; print "URIs: " uri; print "Suites: " suite
                print "Components: " comps
                if (opts ~ /signed-by=/) {
                    match(opts, /signed-by=[^ \]]+/); print "Signed-By: " substr(opts, RSTART + 10, RLENGTH - 10)
                }
                print ""
            }
        ' "$f"
    done
} > "$tmp"

if ! grep -q '^Types: deb-src' "$tmp"; then
    echo "enable_deb_src: found no Debian deb entry to mirror" >&2
    exit 1
fi

if [ -f "$out" ] && cmp -s "$tmp" "$out"; then
    echo "enable_deb_src: $out is up to date"
    if [ "${1:-}" = "--update" ]; then apt-get update -qq; fi
else
    install -m 0644 "$tmp" "$out"
    echo "enable_deb_src: wrote $out"
    apt-get update -qq
fi
