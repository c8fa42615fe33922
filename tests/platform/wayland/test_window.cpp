// A Wayland window for the tests: an xdg-shell toplevel with the title and
// pattern seed given on the command line, painted through wl_shm at whatever
// size the compositor asks for, or with a picture (a binary PPM) from its
// top-left corner, the pattern around it. It prints "ready WIDTH HEIGHT" each
// time a painting has been shown, and runs until it is ended. With
// --fullscreen it asks to cover its output before it is first shown, as a
// floating window elsewhere lands where the desktop places it.
//   glim_wayland_test_window [--fullscreen] TITLE SEED [PICTURE.ppm]
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "tests/platform/wayland/test_pattern.h"
#include "xdg-shell-client-protocol.h"

namespace {

struct Window {
  wl_compositor* compositor = nullptr;
  wl_shm* shm = nullptr;
  xdg_wm_base* wm_base = nullptr;
  wl_surface* surface = nullptr;
  xdg_surface* xdg = nullptr;
  xdg_toplevel* toplevel = nullptr;
  wl_buffer* buffer = nullptr;
  int seed = 0;
  int picture_width = 0, picture_height = 0;
  std::vector<uint8_t> picture;           // R, G, B rows
  int asked_width = 0, asked_height = 0;  // from the last toplevel configure
  int width = 0, height = 0;              // of the buffer shown
  bool closed = false;
};

[[noreturn]] void Die(const char* what) {
  std::fprintf(stderr, "test window: %s\n", what);
  std::exit(2);
}

void Paint(Window& w, int width, int height) {
  const int stride = width * 4;
  const size_t size = static_cast<size_t>(stride) * height;
  const int fd = memfd_create("glim-test-window", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) Die("no shared memory");
  auto* pixels =
      static_cast<uint8_t*>(mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
  if (pixels == MAP_FAILED) Die("cannot map shared memory");
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      auto c = glim::test::PatternAt(x, y, w.seed);
      if (x < w.picture_width && y < w.picture_height) {
        const uint8_t* rgb = &w.picture[(static_cast<size_t>(y) * w.picture_width + x) * 3];
        c = glim::test::PatternColor{rgb[0], rgb[1], rgb[2]};
      }
      uint8_t* p = pixels + static_cast<size_t>(y) * stride + x * 4;
      p[0] = c.Blue;  // XRGB8888: bytes B, G, R, X
      p[1] = c.Green;
      p[2] = c.Red;
      p[3] = 0xff;
    }
  }
  munmap(pixels, size);
  wl_shm_pool* pool = wl_shm_create_pool(w.shm, fd, static_cast<int32_t>(size));
  if (w.buffer) wl_buffer_destroy(w.buffer);
  w.buffer = wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_XRGB8888);
  wl_shm_pool_destroy(pool);
  close(fd);
  w.width = width;
  w.height = height;
  wl_surface_attach(w.surface, w.buffer, 0, 0);
  wl_surface_damage_buffer(w.surface, 0, 0, width, height);
  // The frame callback says the compositor has shown this painting.
  static const wl_callback_listener kShown = {[](void* data, wl_callback* callback, uint32_t) {
    wl_callback_destroy(callback);
    const auto* win = static_cast<Window*>(data);
    std::printf("ready %d %d\n", win->width, win->height);
    std::fflush(stdout);
  }};
  wl_callback_add_listener(wl_surface_frame(w.surface), &kShown, &w);
  wl_surface_commit(w.surface);
}

const wl_registry_listener kRegistry = {
    [](void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
      auto* w = static_cast<Window*>(data);
      if (std::strcmp(interface, wl_compositor_interface.name) == 0) {
        w->compositor = static_cast<wl_compositor*>(
            wl_registry_bind(registry, name, &wl_compositor_interface, 4));
      } else if (std::strcmp(interface, wl_shm_interface.name) == 0) {
        w->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
      } else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0) {
        w->wm_base =
            static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
      }
    },
    [](void*, wl_registry*, uint32_t) {},
};

const xdg_wm_base_listener kWmBase = {
    [](void*, xdg_wm_base* base, uint32_t serial) { xdg_wm_base_pong(base, serial); }};

const xdg_toplevel_listener kToplevel = {
    [](void* data, xdg_toplevel*, int32_t width, int32_t height, wl_array*) {
      auto* w = static_cast<Window*>(data);
      w->asked_width = width;
      w->asked_height = height;
    },
    [](void* data, xdg_toplevel*) { static_cast<Window*>(data)->closed = true; },
};

const xdg_surface_listener kXdgSurface = {[](void* data, xdg_surface* surface, uint32_t serial) {
  auto* w = static_cast<Window*>(data);
  xdg_surface_ack_configure(surface, serial);
  // A size of 0 leaves the choice to the client.
  const int width = w->asked_width > 0 ? w->asked_width : 640;
  const int height = w->asked_height > 0 ? w->asked_height : 480;
  if (width != w->width || height != w->height || !w->buffer) {
    Paint(*w, width, height);
  } else {
    wl_surface_commit(w->surface);
  }
}};

// A binary PPM with 8-bit channels (no comments in its header).
void LoadPicture(Window& w, const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int max = 0;
  in >> magic >> w.picture_width >> w.picture_height >> max;
  in.get();
  if (!in || magic != "P6" || max != 255 || w.picture_width <= 0 || w.picture_height <= 0) {
    Die("the picture is no binary 8-bit PPM");
  }
  w.picture.resize(static_cast<size_t>(w.picture_width) * w.picture_height * 3);
  if (!in.read(reinterpret_cast<char*>(w.picture.data()),
               static_cast<std::streamsize>(w.picture.size()))) {
    Die("the picture is cut short");
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool fullscreen = argc > 1 && std::strcmp(argv[1], "--fullscreen") == 0;
  if (fullscreen) {
    --argc;
    ++argv;
  }
  if (argc != 3 && argc != 4) {
    Die("usage: glim_wayland_test_window [--fullscreen] TITLE SEED [PICTURE.ppm]");
  }
  Window w;
  w.seed = std::atoi(argv[2]);
  if (argc == 4) LoadPicture(w, argv[3]);
  wl_display* display = wl_display_connect(nullptr);
  if (!display) Die("cannot connect to the compositor");
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kRegistry, &w);
  wl_display_roundtrip(display);
  if (!w.compositor || !w.shm || !w.wm_base) Die("the compositor lacks a needed global");
  xdg_wm_base_add_listener(w.wm_base, &kWmBase, &w);
  w.surface = wl_compositor_create_surface(w.compositor);
  w.xdg = xdg_wm_base_get_xdg_surface(w.wm_base, w.surface);
  xdg_surface_add_listener(w.xdg, &kXdgSurface, &w);
  w.toplevel = xdg_surface_get_toplevel(w.xdg);
  xdg_toplevel_add_listener(w.toplevel, &kToplevel, &w);
  xdg_toplevel_set_title(w.toplevel, argv[1]);
  xdg_toplevel_set_app_id(w.toplevel, "glim-test-window");
  if (fullscreen) xdg_toplevel_set_fullscreen(w.toplevel, nullptr);
  wl_surface_commit(w.surface);
  while (!w.closed && wl_display_dispatch(display) >= 0) {
  }
  wl_display_disconnect(display);
  return 0;
}
