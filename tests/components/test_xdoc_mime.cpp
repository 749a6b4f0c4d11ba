// Mail (.eml) and web archives (.mht) in the document text control: files
// written by Python's email package (tests/fixtures/mime, with the script
// that made them), header and parameter encodings, transfer encodings, and
// messages built to make a MIME reader recurse, loop or lose its place.
#include "fixtures/msoffice/xdocrun.h"
#include "platform/encoding.h"
#include "support/testutil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zen::test {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Builds a path under tests/fixtures/mime from the ZEN_SOURCE_DIR environment variable. When it is
// unset, the path is relative to the working directory, so the fixtures are found only when the
// tests run from the source root.
fs::path fixture(const std::string& name) {
  const char* src = std::getenv("ZEN_SOURCE_DIR");
  return fs::path(src ? src : ".") / "tests" / "fixtures" / "mime" / name;
}

// Runs the control on the file and splits its text into lines. A nonzero code is recorded as a
// failure along with the control's error, but the lines are still returned, so the caller's
// comparison also shows what came out.
Lines linesOf(const fs::path& file) {
  const xdoc::Result r = xdoc::run(file);
  EXPECT_EQ(r.code, 0) << file << ": " << r.error;
  return xdoc::lines(r.text);
}

// Each call writes into its own temporary directory, which lasts until the function returns, after
// the control has read the file. The name parameter lets callers give another extension, as the
// web archive cases do with page.mht.
Lines mailLines(const std::string& bytes, const std::string& name = "mail.eml") {
  TempDir dir;
  writeFile(dir / name, bytes);
  return linesOf(dir / name);
}

// Plain base64 with '=' padding and no line breaks, so tests can build encoded words and bodies
// themselves. Each group of three bytes becomes four characters, and bytes past the end read as
// zero. Example: "ab" gives v = 0x616200, then 'Y', 'W' and 'I', then '=' because i + 2 equals the
// size, so the result is "YWI=".
std::string base64(const std::string& bytes) {
  static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const auto b = [&](std::size_t k) { return k < bytes.size() ? static_cast<unsigned char>(bytes[k]) : 0u; };
    const unsigned v = (b(i) << 16) | (b(i + 1) << 8) | b(i + 2);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    // The third character is written only when a second input byte exists, and the fourth only
    // when a third one does; otherwise each becomes padding.
    out += i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kAlphabet[v & 63] : '=';
  }
  return out;
}

// Converts UTF-8 to ISO-2022-JP bytes through platform::convert, for the mail charset that
// switches between ASCII and JIS sets with escape sequences.
std::string jis(const std::string& utf8) { return platform::convert(utf8, "UTF-8", "ISO-2022-JP"); }

// Builds an RFC 2047 encoded word in the B form. The bytes must already be in the named charset,
// because this function only base64-encodes them.
std::string word(const std::string& charset, const std::string& bytes) {
  return "=?" + charset + "?B?" + base64(bytes) + "?=";
}

// The expected lines show the layout given for a mail: From, To, Cc, Date and Subject, a blank
// line, the body lines, and then the attachment names. The web archives give only their page text.
TEST(XdocMime, FixturesWrittenByPythonsEmailPackage) {
  struct Case {
    const char* file;
    Lines text;
  } cases[] = {
      {"jis_mixed.eml",
       {"From: 山田 太郎 <taro@example.jp>", "To: hanako@example.jp", "Cc: 髙橋 <takahashi@example.jp>",
        "Date: Mon, 15 Jan 2024 09:30:00 +0900", "Subject: 【重要】①会議の件", "", "各位", "",
        "会議は㈱ゼンブリクス本社 Ⅲ会議室です。", "ｶﾀｶﾅも髙も使えます。", "議事録①.pdf", "見積書.xls"}},
      {"sjis_html.eml",
       {"From: sender@example.jp", "To: a@example.jp, ＢさんＣさん <b@example.jp>",
        "Date: Tue, 16 Jan 2024 18:00:00 +0900", "Subject: お知らせ②", "", "お知らせの題", "こんにちは&さようなら",
        "①番　㈲テスト", "品名\t数量", "りんご\t３", "図１.png"}},
      {"euc_alternative.eml",
       {"From: euc@example.jp", "To: you@example.jp", "Date: Wed, 17 Jan 2024 12:00:00 +0900",
        "Subject: 分割された件名", "", "EUC-JPの本文", "①と㈱とｶﾅ"}},
      {"ie_archive.mht", {"保存したページ", "見出し①", "段落の文章です。", "改行の後", "一つ目", "二つ目 <tag>"}},
      {"blink_archive.mht", {"ＵＴＦ－８のページ", "二行目"}},
  };
  for (const Case& c : cases) EXPECT_EQ(linesOf(fixture(c.file)), c.text) << c.file;
}

// In the first case, the JIS bytes are cut after six: the three-byte escape, one two-byte
// character and half of the next. Neither word decodes alone, so the expected subject holds only
// if adjacent words of one charset are joined before decoding.
TEST(XdocMime, HeaderFieldsUnfoldedAndDecoded) {
  const std::string kanji = "日本語";
  const std::string utf8 = kanji;
  const std::string sjisBytes = sjis(kanji);
  const std::string jisBytes = jis("件名の漢字");
  struct Case {
    const char* what;
    std::string raw;
    std::string text;
  } cases[] = {
      {"B words of one charset joined across a fold",
       word("ISO-2022-JP", jisBytes.substr(0, 6)) + "\r\n " + word("ISO-2022-JP", jisBytes.substr(6)), "件名の漢字"},
      {"Q word, lower case, underscores", "=?shift_jis?q?" + std::string("=82=A0_=82=A2") + "?=", "あ い"},
      {"plain text beside a word keeps its blanks", "Re: " + word("UTF-8", utf8) + " (ok)", "Re: 日本語 (ok)"},
      {"two charsets side by side", word("UTF-8", "あ") + " " + word("Shift_JIS", sjis("い")), "あい"},
      {"language suffix", word("ISO-2022-JP*ja", jis("言語")), "言語"},
      {"raw UTF-8", utf8 + " raw", "日本語 raw"},
      {"raw Shift_JIS", sjisBytes + " raw", "日本語 raw"},
      {"raw ISO-2022-JP", jis("生のJIS") + " raw", "生のJIS raw"},
      {"unknown charset read by detection", word("x-unknown", utf8), "日本語"},
      {"a word never closed stays as written", "=?UTF-8?B?5pel not closed", "=?UTF-8?B?5pel not closed"},
      {"fold with a tab", "first\r\n\tsecond", "first second"},
      {"line breaks smuggled in a word", word("UTF-8", "a\r\nb"), "a  b"},
  };
  // Each raw value is put in a message with a Subject field alone and an empty body, so the whole
  // output is that single line.
  for (const Case& c : cases)
    EXPECT_EQ(mailLines("Subject: " + c.raw + "\r\n\r\n"), Lines({"Subject: " + c.text})) << c.what;

  // Only the five fields are shown, in their order, whatever the order in the
  // message; the first of a repeated field wins.
  EXPECT_EQ(mailLines("Subject: s\r\nX-Mailer: m\r\nCc: c\r\nReceived: r\r\nDate: d\r\nTo: t\r\nFrom: f\r\n"
                      "From: second\r\n\r\n"),
            Lines({"From: f", "To: t", "Cc: c", "Date: d", "Subject: s"}));
}

// The name is percent-encoded byte by byte, as RFC 2231 extended values carry it. The first twelve
// characters, four encoded bytes, end in the middle of a JIS character, so the name decodes only
// if continuations are joined before charset conversion.
TEST(XdocMime, AttachmentNames) {
  const std::string jisName = jis("報告書");
  std::string encodedJis;
  // snprintf writes a '%' and two upper-case hex digits, so the four-byte buffer holds them and
  // the terminator.
  for (unsigned char c : jisName) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%%%02X", c);
    encodedJis += hex;
  }
  struct Case {
    const char* what;
    std::string headers;
    std::string name;
  } cases[] = {
      {"RFC 2231 continuations in ISO-2022-JP",
       "Content-Type: application/octet-stream\r\nContent-Disposition: attachment;\r\n filename*0*=ISO-2022-JP'ja'" +
           encodedJis.substr(0, 12) + ";\r\n filename*1*=" + encodedJis.substr(12) + ";\r\n filename*2=\".doc\"",
       "報告書.doc"},
      {"quoted continuations",
       "Content-Type: text/plain\r\nContent-Disposition: attachment; filename*0=\"long \";"
       " filename*1=\"name.txt\"",
       "long name.txt"},
      {"extended value over a plain one",
       "Content-Type: image/png\r\nContent-Disposition: attachment; "
       "filename=\"plain.png\"; filename*=utf-8''%E5%9B%B3.png",
       "図.png"},
      {"encoded word in quotes", "Content-Type: application/pdf; name=\"" + word("UTF-8", "資料.pdf") + "\"",
       "資料.pdf"},
      {"raw Shift_JIS in quotes", "Content-Type: application/pdf; name=\"" + sjis("資料.pdf") + "\"", "資料.pdf"},
      {"unquoted with blanks, a comment before",
       "Content-Type: application/zip\r\nContent-Disposition: "
       "attachment (kept); filename=my files.zip",
       "my files.zip"},
      {"quoted pair", "Content-Type: application/zip; name=\"a\\\"b.zip\"", "a\"b.zip"},
  };
  // Each case's headers belong to the second part of a two-part message whose first part is the
  // plain body. The expected lines are therefore the body and then the attachment name.
  for (const Case& c : cases) {
    const std::string mail = "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\n\r\nbody\r\n--b\r\n" +
                             c.headers + "\r\n\r\ndata\r\n--b--\r\n";
    EXPECT_EQ(mailLines(mail), Lines({"body", c.name})) << c.what;
  }
}

// In the quoted-printable case, the soft break inside "=E6=9C=" and "=AC" joins the bytes of one
// character across lines. "soft=" followed by blanks is still a soft break, which gives
// "softbreak". "1=2" keeps its stray '=', and the final " =" joins " end".
TEST(XdocMime, BodiesByTypeTransferEncodingAndCharset) {
  struct Case {
    const char* what;
    std::string mail;
    Lines text;
  } cases[] = {
      {"quoted-printable: soft breaks, lower-case hex, a stray =",
       "Content-Transfer-Encoding: quoted-printable\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n"
       "=e6=97=a5=E6=9C=\r\n=AC soft=  \r\nbreak 1=2 =\r\nend",
       {"日本 softbreak 1=2 end"}},
      {"base64 in lines, with junk and without padding",
       "Content-Transfer-Encoding: BASE64\r\nContent-Type: text/plain; charset=x-sjis\r\n\r\n" +
           base64(sjis("一行目\r\n二行目")).substr(0, 12) + "\r\n*!\r\n" +
           base64(sjis("一行目\r\n二行目")).substr(12, 7),
       {"一行目", "二行目"}},
      {"broken base64 gives the text so far",
       "Content-Transfer-Encoding: base64\r\n\r\n" + base64("readable part") + "%%%%\r\n=====\r\nQ",
       {"readable part"}},
      {"no charset: detection", "Content-Type: text/plain\r\n\r\n" + sjis("検出される本文"), {"検出される本文"}},
      {"us-ascii that holds ISO-2022-JP",
       "Content-Type: text/plain; charset=us-ascii\r\n\r\n" + jis("偽りの表示"),
       {"偽りの表示"}},
      {"line ends of every kind", "\r\nCR\rLF\nCRLF\r\nend", {"CR", "LF", "CRLF", "end"}},
      {"HTML when there is no plain text",
       "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: text/html; charset=utf-8\r\n\r\n"
       "<p>one</p><p>two&amp;</p>\r\n--b--",
       {"one", "two&"}},
      {"plain text wins over inline HTML in a mixed message",
       "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: text/html\r\n\r\n<p>html</p>\r\n"
       "--b\r\nContent-Type: text/plain\r\n\r\nplain\r\n--b--",
       {"plain"}},
      {"a text attachment is a name, not a body",
       "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n\r\nbody\r\n--b\r\nContent-Type: text/plain\r\n"
       "Content-Disposition: attachment; filename=notes.txt\r\n\r\nnot shown\r\n--b--",
       {"body", "notes.txt"}},
      {"a forwarded message without a name goes by its subject",
       "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n\r\nsee below\r\n--b\r\n"
       "Content-Type: message/rfc822\r\n\r\nSubject: " +
           word("UTF-8", "転送") + "\r\n\r\ninner\r\n--b--",
       {"see below", "転送"}},
      {"related parts beside the chosen plain text are not attachments",
       "Content-Type: multipart/alternative; boundary=a\r\n\r\n--a\r\nContent-Type: text/plain\r\n\r\nplain\r\n"
       "--a\r\nContent-Type: multipart/related; boundary=r\r\n\r\n--r\r\nContent-Type: text/html\r\n\r\nhtml\r\n"
       "--r\r\nContent-Type: image/png; name=inline.png\r\n\r\nx\r\n--r--\r\n--a--",
       {"plain"}},
  };
  // The "line ends" case has no header fields and gives no blank separator line, so the blank line
  // after the shown headers appears only when there are headers to show.
  for (const Case& c : cases) EXPECT_EQ(mailLines(c.mail), c.text) << c.what;
}

// Each case is a message whose structure breaks MIME rules. The control must still give the
// readable parts, or no lines at all, rather than an error code.
TEST(XdocMime, ToleratesLooseStructure) {
  struct Case {
    const char* what;
    std::string mail;
    Lines text;
  } cases[] = {
      {"no close delimiter",
       "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n\r\nfirst\r\n--b\r\n\r\nlast",
       {"first", "last"}},
      {"preamble and epilogue are no text",
       "Content-Type: multipart/mixed; boundary=b\r\n\r\npreamble\r\n--b\r\n\r\nbody\r\n--b--\r\nepilogue",
       {"body"}},
      {"a boundary that starts like another",
       "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: multipart/alternative; boundary=b-1\r\n"
       "\r\n--b-1\r\n\r\ninner\r\n--b-1--\r\n--b--",
       {"inner"}},
      {"delimiter with trailing blanks, LF line ends",
       "Content-Type: multipart/mixed; boundary=\"x y\"\n\n--x y  \nContent-Type: text/plain\n\nlf\n--x y-- \n",
       {"lf"}},
      {"an mbox From line first",
       "From someone Mon Jan  1 00:00:00 2024\r\nSubject: s\r\n\r\nbody",
       {"Subject: s", "", "body"}},
      {"a header without a body", "Subject: only", {"Subject: only"}},
      {"a comment or a quote never closed",
       "Content-Type: (never closed\r\nContent-Disposition: inline; "
       "filename=\"open\r\n\r\nbody",
       {"body"}},
      {"no boundary parameter", "Content-Type: multipart/mixed\r\n\r\n--b\r\n\r\nlost", {}},
      {"empty file", "", {}},
  };
  // The "boundary that starts like another" case expects only the inner text, so a "--b-1" line
  // must not be taken for the outer "--b" delimiter.
  for (const Case& c : cases) EXPECT_EQ(mailLines(c.mail), c.text) << c.what;
}

// Each archive is a single HTML or related message whose expected output is only its page text,
// with no header lines, as in the fixture archives above.
TEST(XdocMime, WebArchiveGivesItsMainPage) {
  struct Case {
    const char* what;
    std::string archive;
    Lines text;
  } cases[] = {
      {"single HTML part, charset from its meta",
       "Content-Type: text/html\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
       "<meta charset=3D\"euc-jp\"><p>" +
           platform::convert("ページ", "UTF-8", "EUC-JP") + "</p>",
       {"ページ"}},
      {"a us-ascii part defers to the page's meta",
       "Content-Type: text/html; charset=us-ascii\r\n\r\n<meta charset=shift_jis><p>" + sjis("表示①"),
       {"表示①"}},
      {"related without start: the first part",
       "Content-Type: multipart/related; boundary=b\r\n\r\n--b\r\nContent-Type: text/html\r\n\r\n<p>first</p>\r\n"
       "--b\r\nContent-Type: text/html\r\n\r\n<p>frame</p>\r\n--b--",
       {"first"}},
      {"no HTML at all: the text part",
       "Content-Type: multipart/related; boundary=b\r\n\r\n--b\r\nContent-Type: image/gif\r\n\r\nGIF\r\n"
       "--b\r\nContent-Type: text/plain\r\n\r\nplain page\r\n--b--",
       {"plain page"}},
  };
  // These files are named page.mht, not mail.eml, and the expected lines hold no header fields,
  // unlike the mail cases.
  for (const Case& c : cases) EXPECT_EQ(mailLines(c.archive, "page.mht"), c.text) << c.what;
}

// Each case must end with code 0 and the stated lines. This checks that running time and memory
// stay bounded on input sized well past any real mail.
TEST(XdocMime, HostileMessagesEndInBoundedTimeAndMemory) {
  TempDir dir;
  // 50,000 levels of multipart, each with its own boundary, text at the bottom:
  // more than any stack holds if each level were a call.
  std::string deep = "Subject: deep\r\n";
  // Each level ends on its own opening delimiter, so the next level's Content-Type is the header
  // of that part. The nesting goes 50,000 deep, with the text only below the last level.
  for (int i = 0; i < 50000; ++i)
    deep += "Content-Type: multipart/mixed; boundary=\"l" + std::to_string(i) + "\"\r\n\r\n--l" + std::to_string(i) +
            "\r\n";
  deep += "\r\nbottom\r\n";
  writeFile(dir / "deep.eml", deep);
  // Only the Subject comes out for the .eml, and nothing at all for the .mht, so the bottom text
  // is not reached in either case.
  EXPECT_EQ(linesOf(dir / "deep.eml"), Lines({"Subject: deep"}));
  writeFile(dir / "deep.mht", deep);
  EXPECT_EQ(linesOf(dir / "deep.mht"), Lines({}));

  // 100,000 parts side by side: the first are read, the rest are not.
  std::string flat = "Content-Type: multipart/mixed; boundary=p\r\n\r\n";
  // Each part has a header alone: an image whose name is its index, with no body. The checks need
  // the first name to be "0" and fewer than 100,000 names, not an exact count.
  for (int i = 0; i < 100000; ++i) flat += "--p\r\nContent-Type: image/gif; name=" + std::to_string(i) + "\r\n\r\n";
  writeFile(dir / "flat.eml", flat);
  const Lines names = linesOf(dir / "flat.eml");
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names.front(), "0");
  EXPECT_LT(names.size(), 100000u);

  // Base64 of nothing but junk, header words never closed, a field of 8 MB.
  const std::string junk = "Subject: " + std::string(1 << 20, '=') + "=?" + std::string(1 << 20, '?') +
                           "\r\nX-Long: " + std::string(8 << 20, 'x') +
                           "\r\nContent-Transfer-Encoding: base64\r\n\r\n" + std::string(4 << 20, '%');
  writeFile(dir / "junk.eml", junk);
  // The input has a Subject of about 2 MB of '=' and '?' after a "=?" that never closes, an 8 MB
  // X-Long field, and a 4 MB body of '%' declared as base64.
  const xdoc::Result r = xdoc::run(dir / "junk.eml");
  EXPECT_EQ(r.code, 0) << r.error;
  // The single expected line is the Subject, so the junk body and the long unlisted field add no
  // lines.
  EXPECT_EQ(xdoc::lines(r.text).size(), 1u);
}

}  // namespace
}  // namespace zen::test
