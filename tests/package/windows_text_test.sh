#!/usr/bin/env bash
# scripts/windows-text, as scripts/package-windows uses it on the user guide (and
# it is what the package script uses): the guide checked out with LF and with CR LF
# gives the same README-ja.txt, a byte-order mark and CR LF after every line; a
# stray CR is refused.
# Usage: windows_text_test.sh SOURCE_ROOT
set -euo pipefail
root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

LC_ALL=C awk '{ sub(/\r$/, ""); print }' "$root/win32/guide-ja.txt" > "$work/lf.txt"
LC_ALL=C awk '{ sub(/\r$/, ""); printf "%s\r\n", $0 }' "$work/lf.txt" > "$work/crlf.txt"
{ printf '\357\273\277'; cat "$work/crlf.txt"; } > "$work/bom-crlf.txt"
lines=$(wc -l < "$work/lf.txt")

for checkout in lf crlf bom-crlf; do
  "$root/scripts/windows-text" "$work/$checkout.txt" "$work/$checkout.out" || fail "$checkout: refused"
done
cmp -s "$work/lf.out" "$work/crlf.out" || fail "a CR LF checkout gives other bytes than an LF one"
cmp -s "$work/lf.out" "$work/bom-crlf.out" || fail "a byte-order mark in the source is doubled"
[ "$(head -c 3 "$work/lf.out" | od -An -tx1 | tr -d ' \n')" = efbbbf ] || fail "no byte-order mark"
[ "$(LC_ALL=C grep -c $'\r$' "$work/lf.out")" -eq "$lines" ] || fail "a line without CR LF"
! LC_ALL=C grep -q $'\r\r' "$work/lf.out" || fail "CR CR LF"
[ "$(LC_ALL=C tr -cd '\r' < "$work/lf.out" | wc -c)" -eq "$lines" ] || fail "a CR that ends no line"

grep -q '^scripts/windows-text win32/guide-ja.txt ' "$root/scripts/package-windows" ||
  fail "scripts/package-windows writes the guide by other means than scripts/windows-text"

printf 'one\r\rtwo\n' > "$work/stray.txt"
! "$root/scripts/windows-text" "$work/stray.txt" "$work/stray.out" 2>/dev/null || fail "a stray CR was let through"
[ ! -e "$work/stray.out" ] || fail "a refused text left its output"
echo "windows-text: $lines lines, LF and CR LF checkouts alike"
