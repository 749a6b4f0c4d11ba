#include "cfb/summary.h"

#include "cfb/bytes.h"
#include "platform/encoding.h"

#include <array>
#include <fstream>
#include <optional>
#include <system_error>

namespace cfb {
namespace {

std::string toCp932(std::u16string_view text) {
  while (!text.empty() && text.back() == u'\0') text.remove_suffix(1);
  return zen::platform::utf16ToCp932(text);
}

}  // namespace

SummaryInformation parseSummaryInformation(std::string_view stream) {
  const Bytes s(stream);
  if (!s.has(0, 28) || s.u16(0) != 0xFFFE) throw Error("not a property set");
  const std::uint32_t sets = s.u32(24);
  std::uint64_t section = 0;
  for (std::uint64_t i = 0; i < sets && s.has(28 + 20 * i, 20); ++i) {
    if (s.sub(28 + 20 * i, 16) == kSummaryFormatId) {
      section = s.u32(28 + 20 * i + 16);
      break;
    }
  }
  if (section == 0 || !s.has(section, 8)) throw Error("no summary section");
  // Offsets inside the section count from its start and stay inside it.
  const std::uint64_t sectionSize = std::min<std::uint64_t>(s.u32(section), stream.size() - section);
  const Bytes sec(s.sub(section, sectionSize));
  const std::uint32_t count = sec.u32(4);

  SummaryInformation info;
  // The code page comes first, so that strings read before it are right too.
  for (std::uint64_t i = 0; i < count && sec.has(8 + 8 * i, 8); ++i)
    if (sec.u32(8 + 8 * i) == 1) {
      const std::uint64_t at = sec.u32(12 + 8 * i);
      if (sec.has(at, 6) && sec.u16(at) == kVtI2) info.codePage = sec.u16(at + 4);
    }
  // Where each property is (of an id listed twice, the later entry counts), so
  // that every property is read once: a section listing one long string
  // under thousands of entries costs no more than listing it once.
  std::array<std::optional<std::uint64_t>, SummaryInformation::kMaxId + 1> where;
  for (std::uint64_t i = 0; i < count && sec.has(8 + 8 * i, 8); ++i) {
    const std::uint32_t id = sec.u32(8 + 8 * i);
    const std::uint64_t at = sec.u32(12 + 8 * i);
    if (id <= SummaryInformation::kMaxId && sec.has(at, 4)) where[id] = at;
  }
  for (std::uint32_t id = 0; id <= SummaryInformation::kMaxId; ++id) {
    if (!where[id]) continue;
    const std::uint64_t at = *where[id];
    Property p;
    p.type = sec.u16(at);
    const std::uint64_t v = at + 4;
    switch (p.type) {
      case kVtI2:
        if (!sec.has(v, 2)) continue;
        p.value = static_cast<std::uint64_t>(static_cast<std::int64_t>(sec.i16(v)));
        break;
      case kVtI4:
        if (!sec.has(v, 4)) continue;
        p.value = static_cast<std::uint64_t>(static_cast<std::int64_t>(sec.i32(v)));
        break;
      case kVtBool:
      case kVtUi4:
        if (!sec.has(v, 4)) continue;
        p.value = p.type == kVtBool ? sec.u16(v) : sec.u32(v);
        break;
      case kVtI8:
      case kVtUi8:
      case kVtFiletime:
        if (!sec.has(v, 8)) continue;
        p.value = sec.u64(v);
        break;
      case kVtLpstr: {
        const std::uint32_t n = sec.u32(v);
        if (!sec.has(v + 4, n)) continue;
        p.text = toCp932(decodeCodePage(sec.sub(v + 4, n), info.codePage));
        break;
      }
      case kVtLpwstr: {
        const std::uint64_t n = std::uint64_t{sec.u32(v)} * 2;
        if (!sec.has(v + 4, n)) continue;
        p.text = toCp932(utf16le(sec.sub(v + 4, n)));
        break;
      }
      default: break;  // thumbnails and the like: present, but not kept
    }
    p.present = true;
    info.byId[id] = std::move(p);
  }

  const auto& b = info.byId;
  info.title = b[2].text;
  info.subject = b[3].text;
  info.author = b[4].text;
  info.keywords = b[5].text;
  info.comments = b[6].text;
  info.templateName = b[7].text;
  info.lastAuthor = b[8].text;
  info.revNumber = b[9].text;
  info.editTime = b[10].value;
  info.lastPrinted = b[11].value;
  info.created = b[12].value;
  info.lastSaved = b[13].value;
  info.pageCount = static_cast<std::int32_t>(b[14].value);
  info.wordCount = static_cast<std::int32_t>(b[15].value);
  info.charCount = static_cast<std::int32_t>(b[16].value);
  info.appName = b[18].text;
  info.security = static_cast<std::int32_t>(b[19].value);
  return info;
}

SummaryStatus readSummaryInformation(const std::filesystem::path& file, SummaryInformation& out) {
  std::error_code ec;
  const auto status = std::filesystem::status(file, ec);
  if (status.type() == std::filesystem::file_type::not_found) return SummaryStatus::FileNotFound;
  if (status.type() != std::filesystem::file_type::regular) return SummaryStatus::Unreadable;
  if (!std::ifstream(file, std::ios::binary)) return SummaryStatus::Unreadable;
  std::optional<CompoundFile> doc;
  try {
    doc.emplace(CompoundFile::open(file));
  } catch (const Error&) {
    return SummaryStatus::NotCompoundFile;
  }
  try {
    const std::size_t at = doc->find(kSummaryStreamName);
    if (at == CompoundFile::kNone) return SummaryStatus::NoPropertySet;
    // A summary set is a few kilobytes; a larger one is not worth reading whole.
    out = parseSummaryInformation(doc->read(at, 16u << 20));
    return SummaryStatus::Ok;
  } catch (const Error&) {
    return SummaryStatus::NoPropertySet;
  }
}

}  // namespace cfb
