#!/bin/sh
# The document text control against LibreOffice on one document of each office
# format, one process per run: xdoc2txt.so in the smallest host
# (xdoc_host.c) against `soffice --headless --convert-to`, which is
# what a user without this program would run. Writer documents go to text and
# Calc documents to CSV; Impress has no text export, so presentations go to
# PDF, the nearest thing it offers.
#
# Needs: hyperfine, LibreOffice, cc, and the office corpus of bench/run
# (ZEN_BENCH_DIR, default $TMPDIR/zenbrix-bench).
# Usage: bench/bench_xdoc_soffice.sh BUILD_DIR [WORK_DIR]
# The table is written as Markdown to WORK_DIR/results.md.
set -eu
build=$(cd "${1:?build folder}" && pwd)
work=${2:-${TMPDIR:-/tmp}/zen-bench-soffice}
here=$(cd "$(dirname "$0")" && pwd)
corpus=${ZEN_BENCH_DIR:-${TMPDIR:-/tmp}/zenbrix-bench}/office
library="$build/bin/xdoc2txt.so"
for tool in hyperfine soffice cc python3; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
[ -f "$corpus/.done" ] || { echo "no office corpus in $corpus: run bench/run first" >&2; exit 1; }
mkdir -p "$work/out"
cd "$work"
cc -O2 "$here/xdoc_host.c" -ldl -o host
profile="-env:UserInstallation=file://$work/profile"
# One start so that LibreOffice's profile exists before anything is timed.
soffice "$profile" --headless --terminate_after_init >/dev/null 2>&1 || true

{
  echo "| format | file | control ms | LibreOffice ms | LibreOffice / control |"
  echo "|:---|:---|---:|---:|---:|"
  for format in doc docx odt xls xlsx ods ppt pptx; do
    file=$(ls "$corpus/$format"/*."$format" | head -n 1)
    case $format in
      doc|docx|odt) target=txt ;;
      xls|xlsx|ods) target=csv ;;
      *) target=pdf ;;
    esac
    hyperfine -N --warmup 1 --runs 5 --export-json "$format.json" \
      "./host -e utf8 $library $file" \
      "soffice $profile --headless --convert-to $target --outdir $work/out $file" >/dev/null 2>&1
    python3 - "$format" "$(basename "$file")" "$format.json" <<'PY'
import json, sys
ours, theirs = json.load(open(sys.argv[3]))["results"]
print("| .%s | %s | %.1f | %.0f | %.0f |" % (sys.argv[1], sys.argv[2], ours["mean"] * 1000,
      theirs["mean"] * 1000, theirs["mean"] / ours["mean"]))
PY
  done
} | tee results.md
