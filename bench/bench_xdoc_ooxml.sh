#!/bin/sh
# Whole-process .docx extraction, one process per document: the document text
# control (xdoc2txt.so in the minimal host xdoc_host.c) against
# docx2txt (Debian package docx2txt, Perl + unzip) on the same few hundred
# generated documents. Reports files/s and MB/s of .docx read for each.
#
# Needs: hyperfine, docx2txt, cc, and a Release build of the targets
# xdoc2txt and bench_xdoc_ooxml (the corpus is written by the latter).
# Usage: bench/bench_xdoc_ooxml.sh BUILD_DIR [WORK_DIR]
# The table is written as Markdown to WORK_DIR/results.md.
set -eu
build=$(cd "${1:?build folder}" && pwd)
work=${2:-${TMPDIR:-/tmp}/zen-bench-ooxml}
here=$(cd "$(dirname "$0")" && pwd)
library="$build/bin/xdoc2txt.so"
for tool in hyperfine docx2txt cc; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
[ -f "$library" ] && [ -x "$build/bin/bench/bench_xdoc_ooxml" ] ||
  { echo "build the targets xdoc2txt and bench_xdoc_ooxml in $build first (a Release build)" >&2; exit 1; }
mkdir -p "$work"
cd "$work"
"$build/bin/bench/bench_xdoc_ooxml" --generate corpus 300 >/dev/null
cc -O2 "$here/xdoc_host.c" -ldl -o xdoc-host

count=$(ls corpus/*.docx | wc -l)
bytes=$(cat corpus/*.docx | wc -c)
ours="for f in corpus/*.docx; do ./xdoc-host '$library' \"\$f\"; done >/dev/null"
theirs="for f in corpus/*.docx; do docx2txt \"\$f\" -; done >/dev/null"
hyperfine --warmup 1 --runs 5 --export-json times.json --export-markdown times.md \
  -n xdoc2txt.so "$ours" -n docx2txt "$theirs" >/dev/null

{
  echo "## $count .docx files, $(awk "BEGIN { printf \"%.1f\", $bytes / 1e6 }") MB, one process per file"
  echo
  cat times.md
  echo
  echo "| extractor | files/s | MB/s | CPU ms/file (user+sys) |"
  echo "|:---|---:|---:|---:|"
  # hyperfine's JSON: one result per command with its mean wall-clock, user
  # and system times in seconds. CPU time is the steadier figure on a busy
  # machine; the wall-clock rates are what a user waits for.
  tr ',{' '\n\n' < times.json | awk -v n="$count" -v b="$bytes" '
    /"command"/ { split($0, a, "\""); name = a[4] }
    /"mean"/ { split($0, a, ":"); mean = a[2] }
    /"user"/ { split($0, a, ":"); user = a[2] }
    /"system"/ { split($0, a, ":"); printf "| %s | %.0f | %.2f | %.1f |\n", name, n / mean, b / 1e6 / mean,
                 (user + a[2]) * 1000 / n }'
} | tee results.md
