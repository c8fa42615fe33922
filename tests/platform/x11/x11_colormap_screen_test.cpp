// An 8-bit screen whose pixels index a colormap (Xvfb's 8-bit default visual
// is PseudoColor): the saved image holds the colours the screen shows, read
// from the colormap at each capture.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <string>
#include <vector>

#include "tests/platform/x11/test_client.h"
#include "tests/platform/x11/x_server.h"
#include "tests/support/png_reader.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace glim::test {
namespace {

// Puts `color` into the writable colormap cell `pixel`.
void StoreColor(xcb_connection_t* c, xcb_colormap_t colormap, uint32_t pixel, RgbColor color) {
  xcb_coloritem_t item{};
  item.pixel = pixel;
  item.red = static_cast<uint16_t>(color.Red * 257);
  item.green = static_cast<uint16_t>(color.Green * 257);
  item.blue = static_cast<uint16_t>(color.Blue * 257);
  item.flags = XCB_COLOR_FLAG_RED | XCB_COLOR_FLAG_GREEN | XCB_COLOR_FLAG_BLUE;
  xcb_store_colors(c, colormap, 1, &item);
}

TEST(ColormapScreenTest, PseudoColorScreenSavesTheColoursShown) {
  XServer server;
  if (!server.StartForTest(320, 240, 8, false)) return;
  TestClient client(server.Display());
  ASSERT_TRUE(client.Ok());
  xcb_connection_t* c = client.Get();
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  ASSERT_EQ(screen->root_depth, 8);
  const xcb_colormap_t colormap = screen->default_colormap;

  // Two writable cells, each the background of a window side by side.
  xcb_alloc_color_cells_reply_t* cells =
      xcb_alloc_color_cells_reply(c, xcb_alloc_color_cells(c, 0, colormap, 2, 0), nullptr);
  ASSERT_NE(cells, nullptr);
  ASSERT_EQ(xcb_alloc_color_cells_pixels_length(cells), 2);
  const uint32_t pixels[2] = {xcb_alloc_color_cells_pixels(cells)[0],
                              xcb_alloc_color_cells_pixels(cells)[1]};
  std::free(cells);
  for (int i = 0; i < 2; ++i) {
    const xcb_window_t window = xcb_generate_id(c);
    const uint32_t back = pixels[i];
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, client.Root(), static_cast<int16_t>(100 * i),
                      0, 100, 80, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                      XCB_CW_BACK_PIXEL, &back);
    xcb_map_window(c, window);
  }

  TempDir dir;
  struct Case {
    const char* Name;
    RgbColor Left, Right;
  };
  // The second capture, after a cell changed, shows the colormap is read anew.
  const Case cases[] = {{"as stored", {200, 40, 10}, {10, 180, 250}},
                        {"left cell changed", {30, 200, 90}, {10, 180, 250}}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.Name);
    StoreColor(c, colormap, pixels[0], k.Left);
    StoreColor(c, colormap, pixels[1], k.Right);
    client.Sync();
    const std::string path = dir.Path() + "/screen.png";
    const CommandResult r =
        RunCommand({GLIM_PROGRAM, "/l=0", "/t=0", "/w=200", "/h=80", "/file=" + path},
                   std::chrono::seconds(60), "", {"DISPLAY=" + server.Display()});
    ASSERT_TRUE(r.Exited && r.ExitStatus == 0) << r.Err;
    const auto image = ReadPngFile(path);
    ASSERT_TRUE(image.has_value());
    ASSERT_EQ(image->Width, 200);
    ASSERT_EQ(image->Height, 80);
    int wrong = 0;
    for (int y = 0; y < 80; ++y) {
      for (int x = 0; x < 200; ++x) {
        const RgbColor want = x < 100 ? k.Left : k.Right;
        if (image->At(x, y) != want && ++wrong <= 3) {
          ADD_FAILURE() << "pixel " << x << "," << y << " is " << int(image->At(x, y).Red) << ","
                        << int(image->At(x, y).Green) << "," << int(image->At(x, y).Blue);
        }
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

}  // namespace
}  // namespace glim::test
