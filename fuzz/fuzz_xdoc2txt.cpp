// The document text control through its C entry point, the way the program
// loads it: the dispatcher chooses a family by content, then by the file's
// extension. Reaches the families no other target feeds directly (Lotus
// 1-2-3, Write, Ichitaro 8+ files, RTF and PDF inside the control).
#include "fuzzutil.h"

#include "xdoc2txt.h"

namespace {
constexpr const char* kNames[] = {"in.doc", "in.xls", "in.ppt", "in.jtd",  "in.jaw", "in.oas",
                                  "in.bun", "in.wk1", "in.123", "in.wri",  "in.rtf", "in.pdf",
                                  "in.htm", "in.eml", "in.mht", "in.docx", "in.odt", "in.txt"};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const zen::fuzz::ScratchFile scratch("unused");
  zen::fuzz::Input in(data, size);
  const std::uint8_t choice = in.byte();
  const std::filesystem::path file = scratch.write(kNames[choice % (sizeof kNames / sizeof kNames[0])], in.rest());
  std::uint16_t* text = nullptr;
  std::size_t length = 0;
  char error[512];
  const int rc = Xdoc2TxtExtract(file.c_str(), &text, &length, error, sizeof error);
  if (rc == 0) {
    ZEN_FUZZ_CHECK(text != nullptr && text[length] == 0);
    Xdoc2TxtFree(text);
  } else {
    ZEN_FUZZ_CHECK(text == nullptr && error[0] != '\0');
  }
  return 0;
}
