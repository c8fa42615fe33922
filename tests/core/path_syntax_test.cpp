/*
 * Splits paths into folder, file name and extension and checks that the pieces agree with one
 * another. The folder keeps its closing separator, and a dot counts as the start of an extension
 * only within the file name.
 */
#include "core/path_syntax.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/native_path.h"

namespace glim {
namespace {

struct PathCase {
  const char* path;
  const char* folder;
  const char* name;
  const char* extension;
};

TEST(PathSyntax, SplitsFolderNameAndExtension) {
  const PathCase cases[] = {
      {"shot.png", "", "shot.png", ".png"},
      {"a/b/shot.png", "a/b/", "shot.png", ".png"},
      {"v1.2/shot", "v1.2/", "shot", ""},
      {"a.b.c", "", "a.b.c", ".c"},
      {"dir/", "dir/", "", ""},
      {"", "", "", ""},
      {".hidden", "", ".hidden", ".hidden"},
  };
  for (const auto& c : cases) {
    const std::string path = Native(c.path);
    EXPECT_EQ(FolderPart(path), Native(c.folder)) << path;
    // Names and extensions hold no separator, so they are compared without Native.
    EXPECT_EQ(FileNamePart(path), c.name) << path;
    EXPECT_EQ(ExtensionOf(path), c.extension) << path;
    EXPECT_EQ(WithoutExtension(path) + ExtensionOf(path), path) << path;
    EXPECT_EQ(HasFileName(path), *c.name != '\0') << path;
  }
}

}  // namespace
}  // namespace glim
