/*
 * Runs a table of URIs through FilePathFromUri and checks that each gives the expected decoded
 * local path, or no value at all when it has none.
 */
#include "platform/portal/file_uri.h"

#include <gtest/gtest.h>

namespace glim {
namespace {

TEST(FilePathFromUri, LocalFilesAndEverythingElse) {
  struct Case {
    const char* Uri;
    const char* Path;  // nullptr: no local path
  };
  // Escapes are decoded once: "100%25.png" gives "100%.png", and the "%" produced there must not
  // start another escape, since ".p" is no hex pair.
  const Case cases[] = {
      {"file:///tmp/shot.png", "/tmp/shot.png"},
      {"file://localhost/tmp/shot.png", "/tmp/shot.png"},
      {"file:///home/u/Pictures/Screenshot%20from%202026-12-15.png",
       "/home/u/Pictures/Screenshot from 2026-12-15.png"},
      {"file:///tmp/%c3%a9t%C3%A9.png", "/tmp/\xc3\xa9t\xc3\xa9.png"},  // UTF-8, either case
      {"file:///tmp/100%25.png", "/tmp/100%.png"},
      {"file:///", "/"},
      {"file://otherhost/tmp/shot.png", nullptr},  // another machine's file
      {"https://example.org/shot.png", nullptr},
      {"FILE:///tmp/shot.png", nullptr},
      {"file:tmp/shot.png", nullptr},
      {"file://", nullptr},
      {"file:///tmp/a%2", nullptr},  // cut-off escape
      {"file:///tmp/a%zz.png", nullptr},
      {"file:///tmp/a%00b.png", nullptr},  // a NUL would cut the path short
      {"file:///tmp/shot.png?x=1", nullptr},
      {"file:///tmp/shot.png#top", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Uri);
    const auto path = FilePathFromUri(c.Uri);
    if (c.Path) {
      // Has to be an ASSERT: it leaves the test before the next line dereferences an empty result.
      ASSERT_TRUE(path.has_value());
      EXPECT_EQ(*path, c.Path);
    } else {
      // The streamed *path is evaluated only when the check fails, which is when a value exists.
      EXPECT_FALSE(path.has_value()) << *path;
    }
  }
}

}  // namespace
}  // namespace glim
