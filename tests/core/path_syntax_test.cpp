#include "core/path_syntax.h"

#include <gtest/gtest.h>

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
    EXPECT_EQ(FolderPart(c.path), c.folder) << c.path;
    EXPECT_EQ(FileNamePart(c.path), c.name) << c.path;
    EXPECT_EQ(ExtensionOf(c.path), c.extension) << c.path;
    EXPECT_EQ(WithoutExtension(c.path) + ExtensionOf(c.path), c.path) << c.path;
  }
}

}  // namespace
}  // namespace glim
