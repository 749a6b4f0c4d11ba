// The Word piece-table reader of the document text control: the file
// information block, the piece table in the table stream, field marks and the
// stories after the main text. The streams are fuzzed apart from their
// container, which fuzz_cfb covers.
//
// Input: WordDocument, 0Table and 1Table as length-led blocks.
#include "fuzzutil.h"

#include "family.h"
#include "msdoc.h"

#include "fixtures/msoffice/cfbwriter.h"

using namespace zen::test;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zen::fuzz::Input in(data, size);
  const std::string word(in.chunk());
  const std::string table0(in.chunk());
  const std::string table1(in.rest());
  std::vector<cfbw::Stream> streams{{"WordDocument", word}};
  if (!table0.empty()) streams.push_back({"0Table", table0});
  if (!table1.empty()) streams.push_back({"1Table", table1});
  try {
    const cfb::CompoundFile doc = cfb::CompoundFile::fromBytes(cfbw::build(streams).bytes);
    const std::u16string text = xdoc::msdoc::text(doc);
    (void)text;
  } catch (const xdoc::Error&) {
  } catch (const cfb::Error&) {
  }
  return 0;
}
