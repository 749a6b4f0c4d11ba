// The encoding detector and the converters: the program's own detector, the
// code-conversion component (through the binding the text reader uses), the
// platform conversions, and the document text control's charset detection and
// decoders (mail and HTML labels name any charset they like).
#include "fuzzutil.h"

#include "extract/jcode.h"
#include "extract/nkf.h"
#include "mime_charset.h"
#include "platform/encoding.h"

#include <cstdlib>

using namespace zen;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  extract::nkf::setPanicDisplay([](const std::string&, const std::string&) {});
  // Without the component every conversion would take the fallback and the
  // converter would go unfuzzed.
  if (!extract::nkf::load() || !extract::nkf::converterBound()) {
    std::fprintf(stderr, "nkf32.so not found beside the fuzzer\n");
    std::abort();
  }
  return 0;
}

namespace {

constexpr const char* kNkfOptions[] = {"-s", "-e", "-w", "-Ss", "-Es", "-Js", "-Ws", "-Sw", "-Jw", "-We", "-S -w"};
constexpr const char* kCharsets[] = {"",         "CP932",    "EUC-JP", "ISO-2022-JP", "UTF-8",
                                     "UTF-16LE", "UTF-16BE", "UTF-16", "ISO-8859-1"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::uint8_t choice = in.byte();
  const std::string_view label = (choice & 0x80) ? in.until('\n') : std::string_view{};
  const std::string_view bytes = in.rest();

  const extract::JCode code = extract::detectJcode(bytes);
  ZEN_FUZZ_CHECK(code >= extract::kJcodeAscii && code <= extract::kJcodeEucOrSjis);

  const std::string text(bytes);
  const std::string converted =
      extract::nkfConvert(text, kNkfOptions[choice % (sizeof kNkfOptions / sizeof kNkfOptions[0])]);
  ZEN_FUZZ_CHECK(converted.find('\0') == std::string::npos);

  // The platform conversions never fail; valid UTF-8 survives a trip through UTF-16.
  const std::u16string wide = platform::cp932ToUtf16(bytes);
  (void)platform::utf16ToCp932(wide);
  (void)platform::cp932ToUtf8(bytes);
  (void)platform::utf8ToCp932(bytes);
  std::u16string units(bytes.size() / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i)
    units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                     static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
  (void)platform::utf16ToCp932(units);
  (void)platform::utf16ToUtf8(units);
  if (fuzz::validUtf8(bytes)) ZEN_FUZZ_CHECK(platform::utf16ToUtf8(platform::utf8ToUtf16(bytes)) == bytes);
  (void)platform::convert(bytes, "EUC-JP", "CP932");

  // The control's decoders, by a label from the document or by detection.
  const std::string charset = (choice & 0x80)
                                  ? xdoc::text::charsetFor(label)
                                  : std::string(kCharsets[choice % (sizeof kCharsets / sizeof kCharsets[0])]);
  (void)xdoc::text::detect(bytes);
  std::u16string decoded = xdoc::text::decode(bytes, charset);
  xdoc::text::dropNul(decoded);
  ZEN_FUZZ_CHECK(decoded.find(u'\0') == std::u16string::npos);
  (void)platform::decodeIso2022Jp(bytes);
  return 0;
}
