#include "extract/docfacts.h"

#include "cfb/cfb.h"
#include "cfb/summary.h"
#include "platform/encoding.h"
#include "platform/errors.h"
#include "platform/filetime.h"

#include <cstdio>
#include <fstream>
#include <optional>
#include <system_error>

namespace zen::extract {
namespace fs = std::filesystem;

namespace {

// A summary set is a few hundred bytes; the format allows at most 256 KB.
constexpr std::uint64_t kMaxPropertySet = 256 * 1024;

std::uint32_t u16At(std::string_view s, std::size_t at) {
  return static_cast<unsigned char>(s[at]) | static_cast<unsigned char>(s[at + 1]) << 8;
}
std::uint32_t u32At(std::string_view s, std::size_t at) { return u16At(s, at) | u16At(s, at + 2) << 16; }

// Whether the summary section's own sizes stay inside the stream: its size
// within the stream, and its property index within its size. The parser
// would quietly clip a section that lies; the storage services refuse it.
bool sectionSizesHold(std::string_view set) {
  const std::uint64_t sets = u32At(set, 24);
  for (std::uint64_t i = 0; i < sets && 28 + 20 * i + 20 <= set.size(); ++i) {
    const std::size_t at = static_cast<std::size_t>(28 + 20 * i);
    if (set.substr(at, 16) != cfb::kSummaryFormatId) continue;
    const std::uint64_t section = u32At(set, at + 16);
    if (section + 8 > set.size()) return false;
    const std::uint64_t size = u32At(set, static_cast<std::size_t>(section));
    const std::uint64_t count = u32At(set, static_cast<std::size_t>(section + 4));
    return size <= set.size() - section && 8 + 8 * count <= size;
  }
  return false;
}

}  // namespace

// ---- Summary properties -----------------------------------------------------

WordPropertyRead readWordProperty(const fs::path& document) {
  using Outcome = WordPropertyRead::Outcome;
  WordPropertyRead r;
  auto fail = [&r](Outcome outcome, std::uint32_t hresult) {
    r.outcome = outcome;
    r.hresult = hresult;
    return r;
  };

  std::error_code ec;
  const fs::file_status status = fs::status(document, ec);
  if (status.type() == fs::file_type::not_found) return fail(Outcome::FileNotFound, kStgFileNotFound);
  // Opened for exclusive reading: a folder, a file without read right and one
  // another program holds for writing all fail without a word.
  if (status.type() != fs::file_type::regular || platform::FileInUse(document))
    return fail(Outcome::Locked, kStgShareViolation);

  std::optional<cfb::CompoundFile> storage;
  try {
    storage.emplace(cfb::CompoundFile::open(document));
  } catch (const cfb::Error&) {
    return fail(Outcome::NotStorage, kStgFileAlreadyExists);
  }

  const std::size_t at = storage->find(cfb::kSummaryStreamName);
  if (at == cfb::CompoundFile::kNone || storage->entry(at).type != cfb::EntryType::Stream)
    return fail(Outcome::OpenFailed, kStgFileNotFound);
  std::string set;
  try {
    set = storage->read(at, kMaxPropertySet);
  } catch (const cfb::Error&) {
    return fail(Outcome::OpenFailed, kStgDocfileCorrupt);
  }
  cfb::SummaryInformation info;
  try {
    info = cfb::parseSummaryInformation(set);
  } catch (const cfb::Error&) {
    return fail(Outcome::OpenFailed, kStgInvalidHeader);
  }
  if (!sectionSizesHold(set)) return fail(Outcome::ReadFailed, kStgReadFault);

  const auto& p = info.byId;
  bool any = false;
  for (std::uint32_t id = 2; id <= 19; ++id) any = any || p[id].present;
  if (!any) return fail(Outcome::NoneExist, 0);

  // Strings count only in the one-byte string type; numbers and times are
  // taken whatever their type.
  auto text = [&p](std::uint32_t id) {
    return p[id].present && p[id].type == cfb::kVtLpstr ? p[id].text : std::string();
  };
  auto low32 = [&p](std::uint32_t id) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[id].value)); };
  Twordproperty& w = r.record;
  w.title = text(2);
  w.subject = text(3);
  w.author = text(4);
  w.keywords = text(5);
  w.comments = text(6);
  w.template_ = text(7);
  w.lastauthor = text(8);
  w.revnumber = text(9);
  w.edittime = p[10].value;
  w.lastprinted = p[11].value;
  w.createtime = p[12].value;
  w.lastsavetime = p[13].value;
  w.pagecount = low32(14);
  w.wordcount = low32(15);
  w.charcount = low32(16);
  w.security = low32(19);
  return r;
}

std::string wordPropertyMessage(const WordPropertyRead& read) {
  using Outcome = WordPropertyRead::Outcome;
  auto withCode = [&read](const char* head) {
    char code[32];
    std::snprintf(code, sizeof code, "HResult = $%.8X", static_cast<unsigned>(read.hresult));
    return std::string(head) + "\r\n" + code;
  };
  switch (read.outcome) {
    case Outcome::FileNotFound: return factstext::kFileNotFound;
    case Outcome::NotStorage: return factstext::kNotStorage;
    case Outcome::OpenFailed: return withCode(factstext::kOpenFailed);
    case Outcome::ReadFailed: return withCode(factstext::kReadFailed);
    case Outcome::Ok:
    case Outcome::NoneExist:
    case Outcome::Locked: break;
  }
  return {};
}

// ---- Character classes ------------------------------------------------------

Tcharcount CountCharKinds(std::string_view sjis) {
  // A forward walk pairs lead and trail bytes exactly as counting the run of
  // lead-range bytes before each position does: a run always starts on a
  // character, since the byte before it is no lead byte.
  Tcharcount c;
  const std::size_t n = sjis.size();
  std::size_t i = 0;
  while (i < n) {
    const auto b = static_cast<unsigned char>(sjis[i]);
    if (b <= 0x0D) {
      ++i;
      continue;
    }
    if (platform::isSjisLead(b)) {
      const unsigned code = b << 8 | (i + 1 < n ? static_cast<unsigned char>(sjis[i + 1]) : 0u);
      ++c.zenall;
      if (code >= 0x8140 && code <= 0x81FC)
        ++c.zensym;
      else if (code >= 0x824F && code <= 0x8258)
        ++c.zennum;
      else if (code >= 0x8260 && code <= 0x8279)
        ++c.zenupper;
      else if (code >= 0x8281 && code <= 0x829A)
        ++c.zenlower;
      else if (code >= 0x8340 && code <= 0x8396)
        ++c.zenkana;
      i += 2;
      continue;
    }
    ++c.hanall;
    if (b >= 0x30 && b <= 0x39)
      ++c.hannum;
    else if (b >= 0x41 && b <= 0x5A)
      ++c.hanupper;
    else if (b >= 0x61 && b <= 0x7A)
      ++c.hanlower;
    else if ((b >= 0x20 && b <= 0x2F) || (b >= 0x3A && b <= 0x40) || (b >= 0x5B && b <= 0x60) ||
             (b >= 0x7B && b <= 0x7E))
      ++c.hansym;
    else if (b >= 0xA1 && b <= 0xDF)
      ++c.hankana;
    ++i;
  }
  return c;
}

void CountCharKinds(const fs::path& file, Tcharcount& counts) {
  const std::string failure = file.string() + " を読み込めません";
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) throw Error(failure);
  std::ifstream in(file, std::ios::binary);
  if (!in) throw Error(failure);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw Error(failure);
  counts = CountCharKinds(bytes);
}

}  // namespace zen::extract
