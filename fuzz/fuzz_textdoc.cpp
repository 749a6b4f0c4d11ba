// The plain-text and HTML document reader on whole files: byte-order marks,
// UTF-8 and UTF-16 recognition, detection, the code-conversion component, tag
// stripping and the line limit.
#include "fuzzutil.h"

#include "extract/nkf.h"
#include "extract/textreader.h"
#include "platform/errors.h"

using namespace zen;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  extract::nkf::setPanicDisplay([](const std::string&, const std::string&) {});
  if (!extract::nkf::load() || !extract::nkf::converterBound()) {
    std::fprintf(stderr, "nkf32.so not found beside the fuzzer\n");
    std::abort();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fuzz::ScratchFile scratch("document");
  fuzz::Input in(data, size);
  const std::uint8_t choice = in.byte();
  const std::string_view ext = (choice & 1) ? ".htm" : ".txt";
  extract::TextLimits limits;
  // Now and then a tight line limit, so the refusal is reached too.
  if (choice & 2) limits.maxLines = choice >> 2;

  const auto& file = scratch.write(in.rest());
  try {
    const extract::LineText lines = extract::readTextDocument(file, ext, limits);
    ZEN_FUZZ_CHECK(lines.size() <= limits.maxLines);
    for (std::string_view line : lines)
      ZEN_FUZZ_CHECK(line.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos);
    // The offsets and the joined form tell the same lines.
    ZEN_FUZZ_CHECK(extract::joinLines(lines.toVector()) == lines.joined());
  } catch (const Error&) {
    // Past the limits: refused with a sentence, which is what we want.
  }
  try {
    const extract::LineText lines = extract::readLinesFile(file, limits);
    ZEN_FUZZ_CHECK(lines.size() <= limits.maxLines);
    ZEN_FUZZ_CHECK(extract::joinLines(lines.toVector()) == lines.joined());
  } catch (const Error&) {
  }
  return 0;
}
