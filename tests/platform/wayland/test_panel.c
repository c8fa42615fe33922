/* A panel for the tests: a layer-shell surface along the top edge of the
 * output, HEIGHT pixels high, that reserves its height (an exclusive zone) as
 * task bars do. It prints "ready" once the compositor has shown it, and runs
 * until it is ended. C, because the layer-shell glue names a parameter
 * "namespace".
 *   glim_wayland_test_panel HEIGHT */
#define _GNU_SOURCE
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include "wlr-layer-shell-unstable-v1-client-protocol.h"

/* The state that main shares with the listeners through their data pointer. It starts zeroed, and
   the null checks rely on that: a null buffer means nothing has been painted yet, and a null
   global means the compositor did not announce it. */
struct panel {
  struct wl_compositor* compositor;
  struct wl_shm* shm;
  struct zwlr_layer_shell_v1* layer_shell;
  struct wl_surface* surface;
  struct wl_buffer* buffer;
  int height;
  int closed;
};

static void die(const char* what) {
  fprintf(stderr, "test panel: %s\n", what);
  exit(2);
}

static void shown(void* data, struct wl_callback* callback, uint32_t time) {
  (void)data;
  (void)time;
  wl_callback_destroy(callback);
  printf("ready\n");
  /* Into a pipe, stdout is fully buffered: without the flush the line would stay in this process
     while main's loop runs on. */
  fflush(stdout);
}

static const struct wl_callback_listener shown_listener = {shown};

/* A plain grey panel: the tests look at the space it reserves, not at it. */
static void paint(struct panel* p, int width) {
  /* XRGB8888 takes four bytes a pixel: 1920 x 30 gives a stride of 7680 and a size of 230400
     bytes. */
  const int stride = width * 4;
  const size_t size = (size_t)stride * (size_t)p->height;
  const int fd = memfd_create("glim-test-panel", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, (off_t)size) != 0) die("no shared memory");
  void* pixels = mmap(NULL, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (pixels == MAP_FAILED) die("cannot map shared memory");
  memset(pixels, 0x80, size);
  munmap(pixels, size);
  struct wl_shm_pool* pool = wl_shm_create_pool(p->shm, fd, (int32_t)size);
  p->buffer = wl_shm_pool_create_buffer(pool, 0, width, p->height, stride, WL_SHM_FORMAT_XRGB8888);
  /* The buffer keeps the pool's memory alive, and libwayland duplicated the descriptor when it
     queued the request, so both can go here. */
  wl_shm_pool_destroy(pool);
  close(fd);
  wl_surface_attach(p->surface, p->buffer, 0, 0);
  wl_surface_damage_buffer(p->surface, 0, 0, width, p->height);
  /* The frame request belongs to the surface's pending state, so it has to come before the commit
     to report on this painting. */
  wl_callback_add_listener(wl_surface_frame(p->surface), &shown_listener, p);
  wl_surface_commit(p->surface);
}

static void global(void* data, struct wl_registry* registry, uint32_t name, const char* interface,
                   uint32_t version) {
  struct panel* p = data;
  (void)version;
  if (strcmp(interface, wl_compositor_interface.name) == 0) {
    /* Version 4 is the first whose surfaces accept wl_surface_damage_buffer, which paint uses. */
    p->compositor = wl_registry_bind(registry, name, &wl_compositor_interface, 4);
  } else if (strcmp(interface, wl_shm_interface.name) == 0) {
    p->shm = wl_registry_bind(registry, name, &wl_shm_interface, 1);
  } else if (strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0) {
    p->layer_shell = wl_registry_bind(registry, name, &zwlr_layer_shell_v1_interface, 1);
  }
}

static void global_remove(void* data, struct wl_registry* registry, uint32_t name) {
  (void)data;
  (void)registry;
  (void)name;
}

static const struct wl_registry_listener registry_listener = {global, global_remove};

static void configure(void* data, struct zwlr_layer_surface_v1* surface, uint32_t serial,
                      uint32_t width, uint32_t height) {
  struct panel* p = data;
  (void)height;
  /* The protocol wants the configure acknowledged before the commit that answers it, which paint
     makes. */
  zwlr_layer_surface_v1_ack_configure(surface, serial);
  /* Only the first configure paints; later ones are just acknowledged. A width of 0 would make an
     empty buffer, so it becomes 1. */
  if (!p->buffer) paint(p, width > 0 ? (int)width : 1);
}

static void closed(void* data, struct zwlr_layer_surface_v1* surface) {
  (void)surface;
  ((struct panel*)data)->closed = 1;
}

static const struct zwlr_layer_surface_v1_listener layer_listener = {configure, closed};

int main(int argc, char** argv) {
  struct panel p = {0};
  if (argc != 2) die("usage: glim_wayland_test_panel HEIGHT");
  p.height = atoi(argv[1]);
  /* This also catches text that is no number, for which atoi gives 0. */
  if (p.height <= 0) die("the height must be positive");
  struct wl_display* display = wl_display_connect(NULL);
  if (!display) die("cannot connect to the compositor");
  struct wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registry_listener, &p);
  /* Blocks until the compositor has answered the registry request, so global has seen the
     announced interfaces before the check below. */
  wl_display_roundtrip(display);
  if (!p.compositor || !p.shm || !p.layer_shell) die("the compositor lacks a needed global");
  p.surface = wl_compositor_create_surface(p.compositor);
  struct zwlr_layer_surface_v1* layer = zwlr_layer_shell_v1_get_layer_surface(
      p.layer_shell, p.surface, NULL, ZWLR_LAYER_SHELL_V1_LAYER_TOP, "glim-test-panel");
  zwlr_layer_surface_v1_add_listener(layer, &layer_listener, &p);
  zwlr_layer_surface_v1_set_anchor(layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP |
                                              ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT |
                                              ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
  /* Width 0 leaves the width to the compositor, which the protocol allows only with both the left
     and right anchors set. */
  zwlr_layer_surface_v1_set_size(layer, 0, (uint32_t)p.height);
  zwlr_layer_surface_v1_set_exclusive_zone(layer, p.height);
  /* This first commit carries no buffer: it asks for the configure event, and attaching a buffer
     before that is a protocol error. */
  wl_surface_commit(p.surface);
  /* Painting happens inside the dispatch, through configure. The loop ends when the surface is
     closed or the connection fails, as when the compositor goes away. */
  while (!p.closed && wl_display_dispatch(display) >= 0) {
  }
  wl_display_disconnect(display);
  return 0;
}
