#!/usr/bin/env bash
# Builds the Debian package and checks it: its metadata, lintian's errors, and,
# with --install as root (CI), that `apt-get install ./zenbrix_*.deb` gives a
# working program: the installed zenbrix-grep finds a document for an ordinary
# user and keeps its cache in that user's XDG cache folder. The package is
# removed again afterwards.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "package check: $*" >&2; exit 1; }

deb=$("$top/scripts/package" "$work" | tail -n1)
[ -f "$deb" ] || fail "no package was built"
grep -q "poppler-data" <<<"$(dpkg-deb --field "$deb" Depends)" || fail "Depends lacks poppler-data"
contents=$(dpkg-deb --contents "$deb")
for f in usr/bin/zenbrix usr/bin/zenbrix-grep usr/lib/zenbrix/xdoc2txt.so \
         usr/share/applications/org.example.zenbrix.desktop; do
  grep -q " \./$f\$" <<<"$contents" || fail "the package lacks /$f"
done
if command -v lintian >/dev/null; then
  # Errors fail the check; warnings are shown.
  out=$(lintian --tag-display-limit 0 "$deb" 2>/dev/null || true)
  [ -n "$out" ] && echo "$out"
  if grep -q '^E:' <<<"$out"; then fail "lintian reports errors"; fi
fi

[ "${1:-}" = --install ] || { echo "package check: built $(basename "$deb")"; exit 0; }
[ "$(id -u)" -eq 0 ] || fail "--install needs root"
export DEBIAN_FRONTEND=noninteractive
apt-get install -y -qq --no-install-recommends "$deb" >/dev/null
trap 'apt-get purge -y -qq zenbrix >/dev/null || true; rm -rf "$work"' EXIT
desktop-file-validate /usr/share/applications/org.example.zenbrix.desktop
appstreamcli validate --pedantic --no-net /usr/share/metainfo/org.example.zenbrix.metainfo.xml >/dev/null

user=$work/user
mkdir -p "$user/home" "$user/docs"
printf '会議の検索語について\n' >"$user/docs/memo.txt"
chown -R 65534:65534 "$user"
chmod 755 "$work"
out=$(setpriv --reuid=65534 --regid=65534 --clear-groups \
  env -i PATH=/usr/bin:/bin HOME="$user/home" LANG=C.UTF-8 zenbrix-grep 検索語 "$user/docs" 2>"$work/stderr")
grep -q $'\tmemo.txt\t' <<<"$out" || fail "the installed zenbrix-grep found nothing: $out"
[ -d "$user/home/.cache/zenbrix/Tempfol" ] || fail "no cache in the user's XDG cache folder"
echo "package check: $(basename "$deb") installs and searches"
