#!/bin/sh
# Whole-process extraction of Word, Excel and PowerPoint 97-2003 files, one
# process per run: the document text control (xdoc2txt.so in the smallest
# host, xdoc_host.c) against antiword and catdoc (.doc), xls2csv (.xls) and catppt
# (.ppt) on the same files. The files are made here by LibreOffice from
# generated flat OpenDocument sources, so they are real files of a realistic
# size (a long Japanese report, a large price list, a long slide deck).
#
# Needs: hyperfine, antiword, catdoc (xls2csv, catppt), LibreOffice
# (libreoffice-writer-nogui, -calc-nogui, -impress-nogui), python3.
# Usage: bench/bench_xdoc_msoffice.sh BUILD_DIR [WORK_DIR]
# The timing table is written as Markdown to WORK_DIR/results.md.
set -eu
build=$(cd "${1:?build folder}" && pwd)
work=${2:-${TMPDIR:-/tmp}/zen-bench-msoffice}
here=$(cd "$(dirname "$0")" && pwd)
library="$build/bin/xdoc2txt.so"
for tool in hyperfine antiword catdoc xls2csv catppt soffice python3 cc; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
mkdir -p "$work"
cd "$work"

if [ ! -f report.doc ] || [ ! -f prices.xls ] || [ ! -f slides.ppt ]; then
  python3 - <<'PY'
import random
random.seed(7)
NS = ('xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
      'xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" '
      'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
      'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
      'xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" '
      'xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0" '
      'xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" '
      'xmlns:of="urn:oasis:names:tc:opendocument:xmlns:of:1.2" '
      'xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" office:version="1.3"')
words = ['検索', '文書', '全文', '吾輩は猫である', '名前はまだ無い', 'どこで生れたか', 'とんと見当がつかぬ',
         'ファイル', 'テキスト', '抽出', 'Zenbrix', 'report', 'quarterly', 'sales', '１２３', 'ｶﾀｶﾅ']
def sentence(n):
    return ''.join(random.choice(words) for _ in range(n)) + '。'
# A long report: 4000 paragraphs and a table every 100 paragraphs.
body = []
for i in range(4000):
    body.append('<text:p>%s</text:p>' % sentence(random.randint(8, 30)))
    if i % 100 == 99:
        rows = ''.join('<table:table-row>%s</table:table-row>' % ''.join(
            '<table:table-cell office:value-type="string"><text:p>%s</text:p></table:table-cell>' % sentence(3)
            for _ in range(4)) for _ in range(10))
        body.append('<table:table><table:table-column table:number-columns-repeated="4"/>%s</table:table>' % rows)
open('report.fodt', 'w').write('<?xml version="1.0" encoding="UTF-8"?><office:document %s '
    'office:mimetype="application/vnd.oasis.opendocument.text"><office:body><office:text>%s'
    '</office:text></office:body></office:document>' % (NS, ''.join(body)))
# A price list: 3 sheets of 10000 rows, text, numbers and formulas.
sheets = []
for s in range(3):
    rows = []
    for r in range(10000):
        rows.append('<table:table-row>'
            '<table:table-cell office:value-type="string"><text:p>%s</text:p></table:table-cell>'
            '<table:table-cell office:value-type="string"><text:p>商品%05d</text:p></table:table-cell>'
            '<table:table-cell office:value-type="float" office:value="%d"><text:p>%d</text:p></table:table-cell>'
            '<table:table-cell office:value-type="float" office:value="%.2f"><text:p>%.2f</text:p></table:table-cell>'
            '<table:table-cell table:formula="of:=[.C%d]*[.D%d]" office:value-type="float" office:value="0"><text:p>0</text:p></table:table-cell>'
            '</table:table-row>' % (sentence(2), r, r, r, r * 1.25, r * 1.25, r + 1, r + 1))
    sheets.append('<table:table table:name="S%d">%s</table:table>' % (s, ''.join(rows)))
open('prices.fods', 'w').write('<?xml version="1.0" encoding="UTF-8"?><office:document %s '
    'office:mimetype="application/vnd.oasis.opendocument.spreadsheet"><office:body><office:spreadsheet>%s'
    '</office:spreadsheet></office:body></office:document>' % (NS, ''.join(sheets)))
# A slide deck: 400 slides with a title, five bullets and notes.
pages = []
for p in range(400):
    bullets = ''.join('<text:p>%s</text:p>' % sentence(6) for _ in range(5))
    pages.append('<draw:page draw:name="p%d" draw:master-page-name="Default">'
        '<draw:frame presentation:class="title" svg:x="2cm" svg:y="1cm" svg:width="24cm" svg:height="3cm"><draw:text-box><text:p>第%d章 %s</text:p></draw:text-box></draw:frame>'
        '<draw:frame presentation:class="outline" svg:x="2cm" svg:y="5cm" svg:width="24cm" svg:height="10cm"><draw:text-box>%s</draw:text-box></draw:frame>'
        '<presentation:notes><draw:frame presentation:class="notes" svg:x="2cm" svg:y="14cm" svg:width="17cm" svg:height="10cm"><draw:text-box><text:p>%s</text:p></draw:text-box></draw:frame></presentation:notes>'
        '</draw:page>' % (p, p, sentence(3), bullets, sentence(10)))
open('slides.fodp', 'w').write('<?xml version="1.0" encoding="UTF-8"?><office:document %s '
    'office:mimetype="application/vnd.oasis.opendocument.presentation"><office:automatic-styles>'
    '<style:page-layout style:name="PM1"><style:page-layout-properties fo:page-width="28cm" fo:page-height="21cm"/></style:page-layout>'
    '</office:automatic-styles><office:master-styles><style:master-page style:name="Default" style:page-layout-name="PM1"/>'
    '</office:master-styles><office:body><office:presentation>%s</office:presentation></office:body></office:document>'
    % (NS, ''.join(pages)))
PY
  profile="-env:UserInstallation=file://$work/profile"
  soffice "$profile" --headless --convert-to doc report.fodt >/dev/null 2>&1
  soffice "$profile" --headless --convert-to xls prices.fods >/dev/null 2>&1
  soffice "$profile" --headless --convert-to ppt slides.fodp >/dev/null 2>&1
fi
ls -l report.doc prices.xls slides.ppt
[ -f "$library" ] || { echo "build the target xdoc2txt in $build first (a Release build)" >&2; exit 1; }
# The smallest host of the control, so the comparison is of extractors, not
# of what a host program loads besides.
cc -O2 "$here/xdoc_host.c" -ldl -o xdoc-host
ours="./xdoc-host -e utf8 $library"

run() {  # run NAME COMMAND...
  hyperfine -N --warmup 3 --min-runs 20 --export-markdown "$1.md" "$2" "$3" ${4:+"$4"} >/dev/null
  cat "$1.md"
}
{
  echo "## .doc"; run doc "$ours report.doc" "antiword -m UTF-8.txt report.doc" "catdoc -d utf-8 report.doc"
  echo "## .xls"; run xls "$ours prices.xls" "xls2csv -d utf-8 prices.xls"
  echo "## .ppt"; run ppt "$ours slides.ppt" "catppt -d utf-8 slides.ppt"
  # Where our time goes: loading the control (its libraries) and extracting,
  # the best of five runs each.
  echo "## xdoc2txt.so in process (best of 5)"
  echo "| file | size | load [ms] | extract [ms] |"
  echo "|:---|---:|---:|---:|"
  for f in report.doc prices.xls slides.ppt; do
    best=$(for i in 1 2 3 4 5; do XDOC_TIMING=1 $ours "$f" 2>&1 >/dev/null; done |
      awk '{print $2, $5}' | sort -t' ' -k2 -g | head -1)
    echo "| $f | $(wc -c < "$f") | ${best% *} | ${best#* } |"
  done
} | tee results.md
