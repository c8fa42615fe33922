// A window for the tests to capture:
//   glim_test_window TITLE LEFT TOP WIDTH HEIGHT BASE [maximized] [cursor] [edit]
// It paints its client area with PatternAt(x, y, BASE), sets the test cursor
// (test_cursor.h) when "cursor" is given, and with "edit" fills its client
// area with an edit field instead. It ends on WM_CLOSE.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tests/platform/win32/test_window_body.h"

int main(int argc, char** argv) {
  if (argc < 7) {
    std::fprintf(stderr, "usage: glim_test_window TITLE LEFT TOP WIDTH HEIGHT BASE [options]\n");
    return 2;
  }
  bool maximized = false;
  bool cursor = false;
  bool edit = false;
  for (int i = 7; i < argc; ++i) {
    if (std::strcmp(argv[i], "maximized") == 0) maximized = true;
    if (std::strcmp(argv[i], "cursor") == 0) cursor = true;
    if (std::strcmp(argv[i], "edit") == 0) edit = true;
  }
  return glim::test::RunTestWindow(argv[1], std::atoi(argv[2]), std::atoi(argv[3]),
                                   std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]),
                                   maximized, cursor, edit, [](HWND) {});
}
