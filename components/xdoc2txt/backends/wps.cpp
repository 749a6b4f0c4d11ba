// The libwps back end of the document text control (xdoc2txt-wps.so): the text
// of Lotus 1-2-3 worksheets and Windows Write documents through librevenge's
// text generators. Loaded by the control the first time it meets such a file.
#include "lotus_wps.h"

#include "platform/encoding.h"

#include <librevenge-generators/librevenge-generators.h>
#include <librevenge-stream/librevenge-stream.h>
#include <libwps/libwps.h>

namespace xdoc::wps {
namespace {

struct Identity {
  libwps::WPSConfidence confidence = libwps::WPS_CONFIDENCE_NONE;
  libwps::WPSKind kind = libwps::WPS_TEXT;
  bool needsEncoding = false;
};

bool ofFormat(libwps::WPSCreator creator, libwps::WPSKind kind, Format format) {
  switch (format) {
    case Format::Lotus: return creator == libwps::WPS_LOTUS && kind == libwps::WPS_SPREADSHEET;
    case Format::Write: return creator == libwps::WPS_MSWRITE && kind == libwps::WPS_TEXT;
  }
  return false;
}

Identity identify(librevenge::RVNGInputStream& input, Format format) {
  Identity id;
  libwps::WPSCreator creator = libwps::WPS_MSWORKS;
  try {
    id.confidence = libwps::WPSDocument::isFileFormatSupported(&input, id.kind, creator, id.needsEncoding);
  } catch (...) {
    id.confidence = libwps::WPS_CONFIDENCE_NONE;
  }
  if (!ofFormat(creator, id.kind, format)) id.confidence = libwps::WPS_CONFIDENCE_NONE;
  return id;
}

librevenge::RVNGStringStream streamOf(std::string_view bytes) {
  return librevenge::RVNGStringStream(reinterpret_cast<const unsigned char*>(bytes.data()),
                                      static_cast<unsigned>(bytes.size()));
}

// The generators end every cell's text with a blank; cells and lines lose
// their trailing blanks.
std::u16string tidy(std::string_view utf8) {
  std::u16string in = zen::platform::utf8ToUtf16(utf8), out;
  out.reserve(in.size());
  for (char16_t c : in) {
    if (c == u'\t' || c == u'\n') {
      while (!out.empty() && out.back() == u' ') out.pop_back();
    }
    // The first NUL would end the text for the caller.
    out += c == u'\0' ? u' ' : c;
  }
  while (!out.empty() && out.back() == u' ') out.pop_back();
  return out;
}

}  // namespace

bool recognisesHere(std::string_view bytes, Format format) {
  if (bytes.empty() || bytes.size() > kMaxBytes) return false;
  librevenge::RVNGStringStream input = streamOf(bytes);
  return identify(input, format).confidence != libwps::WPS_CONFIDENCE_NONE;
}

std::optional<std::u16string> textHere(std::string_view bytes, Format format) {
  if (bytes.empty() || bytes.size() > kMaxBytes) return std::nullopt;
  librevenge::RVNGStringStream input = streamOf(bytes);
  const Identity id = identify(input, format);
  if (id.confidence == libwps::WPS_CONFIDENCE_NONE) return std::nullopt;
  if (id.confidence == libwps::WPS_CONFIDENCE_SUPPORTED_ENCRYPTION) return std::u16string();
  // Dos and Windows 3 files do not say their code page; ours are Japanese.
  const char* encoding = id.needsEncoding ? "CP932" : "";
  try {
    input.seek(0, librevenge::RVNG_SEEK_SET);
    if (id.kind == libwps::WPS_TEXT) {
      librevenge::RVNGString out;
      librevenge::RVNGTextTextGenerator generator(out);
      if (libwps::WPSDocument::parse(&input, &generator, "", encoding) != libwps::WPS_OK) return std::nullopt;
      return tidy(out.cstr());
    }
    librevenge::RVNGStringVector sheets;
    librevenge::RVNGTextSpreadsheetGenerator generator(sheets);
    if (libwps::WPSDocument::parse(&input, &generator, "", encoding) != libwps::WPS_OK) return std::nullopt;
    std::string all;
    for (unsigned i = 0; i < sheets.size(); ++i) {
      all += sheets[i].cstr();
      if (!all.empty() && all.back() != '\n') all += '\n';
    }
    return tidy(all);
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace xdoc::wps

// The entry points the control looks up. Format: 0 Lotus, 1 Write.
extern "C" __attribute__((visibility("default"))) bool XdocWpsRecognises(const char* bytes, std::size_t size,
                                                                         int format) {
  return xdoc::wps::recognisesHere(std::string_view(bytes, size), static_cast<xdoc::wps::Format>(format));
}

// True with the text in *out; false when libwps does not read the bytes.
extern "C" __attribute__((visibility("default"))) bool XdocWpsText(const char* bytes, std::size_t size, int format,
                                                                   std::u16string* out) {
  auto text = xdoc::wps::textHere(std::string_view(bytes, size), static_cast<xdoc::wps::Format>(format));
  if (!text) return false;
  *out = std::move(*text);
  return true;
}
