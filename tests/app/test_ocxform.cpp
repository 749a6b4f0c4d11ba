// The hidden host of the document text control.
#include "app/ocxform.h"
#include "platform/errors.h"
#include "support/testutil.h"

#include <gtest/gtest.h>

namespace zen::app {
namespace {

TEST(Tocxform, StaysHiddenAndReportsAMissingLibraryWhenAskedForText) {
  test::ScratchProgram program;
  test::writeFile(program.dir() / "a.docx", "x");
  Tocxform form;
  EXPECT_EQ(form.objectName(), "ocxform");
  EXPECT_FALSE(form.isLoaded());
  EXPECT_THROW(form.extract(program.dir() / "a.docx"), Error);
  EXPECT_FALSE(form.isVisible());
}

}  // namespace
}  // namespace zen::app
