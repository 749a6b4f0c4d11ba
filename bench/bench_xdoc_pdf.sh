#!/bin/sh
# Whole-process PDF extraction, one process per run: the document text control
# (loaded by the small host xdoc_host.c the way the program loads it,
# text written as Shift_JIS like the program keeps it) against pdftotext from
# poppler-utils (reading order, UTF-8) on the same files. The files: a report
# and a long book printed to PDF by LibreOffice from generated flat
# OpenDocument sources (embedded Japanese CID fonts, tables, many pages), a
# spreadsheet printout, and any PDFs given on the command line. A first row
# times the start alone (loading the control and its libraries against
# pdftotext -v), which the program pays once, not per file.
#
# Needs: hyperfine, pdftotext and pdfinfo (poppler-utils), LibreOffice
# (libreoffice-writer-nogui, -calc-nogui) with a Japanese font (fonts-ipafont),
# python3, a C compiler.
# Usage: bench/bench_xdoc_pdf.sh BUILD_DIR [WORK_DIR [MORE.pdf...]]
# The table (wall and CPU time, means) is written as Markdown to
# WORK_DIR/results.md. On a busy machine times scatter; with
# ZEN_BENCH_INSTRUCTIONS=1 (and valgrind) a second table counts the
# instructions each process runs, which the load does not change.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?build folder}" && pwd)
work=${2:-${TMPDIR:-/tmp}/zen-bench-pdf}
[ $# -ge 2 ] && shift 2 || shift $#
control="$build/bin/xdoc2txt.so"
for tool in hyperfine pdftotext pdfinfo soffice python3 cc; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
[ -f "$control" ] || { echo "build the target xdoc2txt in $build first" >&2; exit 1; }
mkdir -p "$work"
for extra in "$@"; do cp "$extra" "$work/"; done
cd "$work"
cc -O2 -o host "$here/xdoc_host.c" -ldl

if [ ! -f report.pdf ] || [ ! -f book.pdf ] || [ ! -f prices.pdf ]; then
  python3 - <<'PY'
import random
random.seed(11)
NS = ('xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
      'xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" '
      'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
      'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
      'xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" '
      'xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" office:version="1.3"')
FONTS = ('<office:font-face-decls><style:font-face style:name="IPAMincho" svg:font-family="IPAMincho"/>'
         '</office:font-face-decls><office:styles><style:default-style style:family="paragraph">'
         '<style:text-properties style:font-name="IPAMincho" style:font-name-asian="IPAMincho" '
         'fo:font-size="10.5pt"/></style:default-style></office:styles>')
words = ['検索', '文書', '全文', '吾輩は猫である', '名前はまだ無い', 'どこで生れたか', 'とんと見当がつかぬ',
         'ファイル', 'テキスト', '抽出', 'Zenbrix', 'report', 'quarterly', 'sales', '１２３', 'ｶﾀｶﾅ', '①']
def sentence(n):
    return ''.join(random.choice(words) for _ in range(n)) + '。'
def text(name, paragraphs):
    body = []
    for i in range(paragraphs):
        body.append('<text:p>%s</text:p>' % sentence(random.randint(8, 30)))
        if i % 100 == 99:
            rows = ''.join('<table:table-row>%s</table:table-row>' % ''.join(
                '<table:table-cell office:value-type="string"><text:p>%s</text:p></table:table-cell>' % sentence(3)
                for _ in range(4)) for _ in range(10))
            body.append('<table:table><table:table-column table:number-columns-repeated="4"/>%s</table:table>' % rows)
    open(name, 'w').write('<?xml version="1.0" encoding="UTF-8"?><office:document %s '
        'office:mimetype="application/vnd.oasis.opendocument.text">%s<office:body><office:text>%s'
        '</office:text></office:body></office:document>' % (NS, FONTS, ''.join(body)))
text('report.fodt', 3000)
text('book.fodt', 12000)
rows = []
for r in range(3000):
    rows.append('<table:table-row>'
        '<table:table-cell office:value-type="string"><text:p>%s</text:p></table:table-cell>'
        '<table:table-cell office:value-type="string"><text:p>商品%05d</text:p></table:table-cell>'
        '<table:table-cell office:value-type="float" office:value="%d"><text:p>%d</text:p></table:table-cell>'
        '</table:table-row>' % (sentence(2), r, r, r))
open('prices.fods', 'w').write('<?xml version="1.0" encoding="UTF-8"?><office:document %s '
    'office:mimetype="application/vnd.oasis.opendocument.spreadsheet">%s<office:body><office:spreadsheet>'
    '<table:table table:name="S">%s</table:table></office:spreadsheet></office:body></office:document>'
    % (NS, FONTS, ''.join(rows)))
PY
  profile="-env:UserInstallation=file://$work/profile"
  for source in report.fodt book.fodt prices.fods; do
    soffice "$profile" --headless --convert-to pdf "$source" >/dev/null 2>&1
  done
fi

row() {  # row LABEL PAGES OURS THEIRS
  hyperfine -N --warmup 3 --min-runs 15 --export-json row.json "$3" "$4" >/dev/null
  python3 - "$1" "$2" <<'PY'
import json, sys
ours, theirs = json.load(open('row.json'))['results']
wall = lambda r: r['mean'] * 1000
cpu = lambda r: (r['user'] + r['system']) * 1000
print('| %s | %s | %.1f | %.1f | %.2f | %.1f | %.1f | %.2f |' % (sys.argv[1], sys.argv[2],
      wall(ours), wall(theirs), wall(ours) / wall(theirs), cpu(ours), cpu(theirs), cpu(ours) / cpu(theirs)))
PY
}
{
  echo "| file | pages | control wall (ms) | pdftotext wall (ms) | ratio | control CPU (ms) | pdftotext CPU (ms) | ratio |"
  echo "|---|---|---|---|---|---|---|---|"
  row "(start only)" - "./host -e cp932 $control" "pdftotext -v"
  for pdf in ./*.pdf; do
    pages=$(pdfinfo "$pdf" | sed -n 's/^Pages: *//p')
    row "$(basename "$pdf") ($(($(wc -c <"$pdf") / 1024)) KB)" "$pages" "./host -e cp932 $control $pdf" "pdftotext -enc UTF-8 $pdf -"
  done
} | tee results.md

if [ "${ZEN_BENCH_INSTRUCTIONS:-0}" = 1 ] && command -v valgrind >/dev/null; then
  count() { valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
            sed -n 's/.*Collected : *//p'; }
  {
    echo
    echo "| file | control (instructions) | pdftotext (instructions) | ratio |"
    echo "|---|---|---|---|"
    ours=$(count ./host -e cp932 "$control"); theirs=$(count pdftotext -v)
    echo "| (start only) | $ours | $theirs | $(python3 -c "print('%.2f' % ($ours / $theirs))") |"
    for pdf in ./*.pdf; do
      ours=$(count ./host -e cp932 "$control" "$pdf"); theirs=$(count pdftotext -enc UTF-8 "$pdf" -)
      echo "| $(basename "$pdf") | $ours | $theirs | $(python3 -c "print('%.2f' % ($ours / $theirs))") |"
    done
  } | tee -a results.md
fi
