/* A pointer for the tests: a virtual pointer device that moves to the layout
 * point X, Y (of a layout WIDTH x HEIGHT) and stays there until it is ended.
 * It prints "moved" once the compositor has taken the motion.
 *   glim_wayland_test_pointer X Y WIDTH HEIGHT */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wayland-client.h>

#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

static struct zwlr_virtual_pointer_manager_v1* manager;

static void global(void* data, struct wl_registry* registry, uint32_t name, const char* interface,
                   uint32_t version) {
  (void)data;
  (void)version;
  if (strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0) {
    manager = wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1);
  }
}

static void global_remove(void* data, struct wl_registry* registry, uint32_t name) {
  (void)data;
  (void)registry;
  (void)name;
}

static const struct wl_registry_listener registry_listener = {global, global_remove};

int main(int argc, char** argv) {
  if (argc != 5) {
    fprintf(stderr, "usage: glim_wayland_test_pointer X Y WIDTH HEIGHT\n");
    return 2;
  }
  struct wl_display* display = wl_display_connect(NULL);
  if (!display) {
    fprintf(stderr, "test pointer: cannot connect to the compositor\n");
    return 2;
  }
  struct wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registry_listener, NULL);
  wl_display_roundtrip(display);
  if (!manager) {
    fprintf(stderr, "test pointer: the compositor has no virtual pointers\n");
    return 2;
  }
  /* No seat given: the compositor's default one. */
  struct zwlr_virtual_pointer_v1* pointer =
      zwlr_virtual_pointer_manager_v1_create_virtual_pointer(manager, NULL);
  zwlr_virtual_pointer_v1_motion_absolute(pointer, 0, (uint32_t)atoi(argv[1]),
                                          (uint32_t)atoi(argv[2]), (uint32_t)atoi(argv[3]),
                                          (uint32_t)atoi(argv[4]));
  zwlr_virtual_pointer_v1_frame(pointer);
  wl_display_roundtrip(display);
  printf("moved\n");
  fflush(stdout);
  while (wl_display_dispatch(display) >= 0) {
  }
  return 0;
}
