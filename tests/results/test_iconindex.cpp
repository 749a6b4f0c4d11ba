// The extension icon index shared by all result lists (ImageList2).
#include "results/iconindex.h"

#include <gtest/gtest.h>

namespace zen::results {
namespace {

TEST(IconIndex, ExtensionIsTakenFromTheFileNameOnly) {
  struct Case {
    const char* path;
    const char* extension;
  };
  const Case cases[] = {
      {"/d/report.doc", ".doc"},
      {"/d/archive.tar.GZ", ".GZ"},
      {"/d.v2/README", ""},  // the dot of a folder is no extension
      {"README", ""},
      {"/d/name.", "."},
      {"/d/.profile", ".profile"},
  };
  for (const Case& c : cases) EXPECT_EQ(IconIndex::extensionOf(c.path), c.extension) << c.path;
}

TEST(IconIndex, ExtensionsDifferingInCaseShareOneEntry) {
  IconIndex icons;
  EXPECT_EQ(icons.Addicon("/d/A.DOC"), 0);
  EXPECT_EQ(icons.Addicon("/e/b.doc"), 0);
  EXPECT_EQ(icons.Addicon("/e/c.Doc"), 0);
  EXPECT_EQ(icons.Addicon("/e/全角.ＤＯＣ"), 1);
  EXPECT_EQ(icons.Addicon("/e/全角.ｄｏｃ"), 1);
  EXPECT_EQ(icons.count(), 2);
  EXPECT_EQ(icons.extension(0), ".DOC");  // kept as first met
  EXPECT_EQ(icons.indexOf("x.dOC"), 0);
  EXPECT_EQ(icons.indexOf("/any/where/y.ｄｏｃ"), 1);
  EXPECT_EQ(icons.indexOf("z.pdf"), -1);
}

TEST(IconIndex, ImagesStayInStepWithTheIndex) {
  IconIndex icons;
  // Known types, a type no one knows, and names without an extension.
  const char* paths[] = {"/d/a.doc",    "/d/b.pdf", "/d/c.txt",     "/d/d.zq9x",
                         "/d/Makefile", "/d/b.PDF", "/x.y/LICENSE", "/d/e.htm"};
  const int expected[] = {0, 1, 2, 3, 4, 1, 4, 5};
  for (size_t i = 0; i < std::size(paths); ++i) EXPECT_EQ(icons.Addicon(paths[i]), expected[i]) << paths[i];

  ASSERT_EQ(icons.count(), 6);
  EXPECT_EQ(icons.extension(4), "");
  for (int i = 0; i < icons.count(); ++i) {
    EXPECT_EQ(icons.image(i).size(), QSize(16, 16)) << i;
    EXPECT_FALSE(icons.icon(i).isNull()) << i;
  }
  EXPECT_TRUE(icons.image(icons.count()).isNull());
  EXPECT_TRUE(icons.image(-1).isNull());
}

}  // namespace
}  // namespace zen::results
