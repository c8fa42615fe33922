/* A user's hands for the tests: a virtual pointer and a virtual keyboard on
 * the compositor's seat, driven by lines on standard input:
 *   move X Y        the pointer to the layout point X, Y
 *   press B         button B (1 left, 2 middle, 3 right) down
 *   release B       and up
 *   escape          the Escape key pressed and released
 * It prints "ready" once both devices are there, and "ok" once the
 * compositor has taken each line's events; it ends at the end of its input.
 *   glim_wayland_test_hands WIDTH HEIGHT   (the layout's size) */
#define _GNU_SOURCE
#include <linux/input-event-codes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

static struct zwlr_virtual_pointer_manager_v1* pointers;
static struct zwp_virtual_keyboard_manager_v1* keyboards;
static struct wl_seat* seat;

/* Every layout names its keys through these; only Escape is typed. */
static const char kKeymap[] =
    "xkb_keymap {\n"
    "  xkb_keycodes { include \"evdev\" };\n"
    "  xkb_types { include \"complete\" };\n"
    "  xkb_compat { include \"complete\" };\n"
    "  xkb_symbols { include \"pc+us\" };\n"
    "};\n";

static void die(const char* what) {
  fprintf(stderr, "test hands: %s\n", what);
  exit(2);
}

static void global(void* data, struct wl_registry* registry, uint32_t name, const char* interface,
                   uint32_t version) {
  (void)data;
  (void)version;
  if (strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0) {
    pointers = wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1);
  } else if (strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0) {
    keyboards = wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1);
  } else if (strcmp(interface, wl_seat_interface.name) == 0 && !seat) {
    seat = wl_registry_bind(registry, name, &wl_seat_interface, 1);
  }
}

static void global_remove(void* data, struct wl_registry* registry, uint32_t name) {
  (void)data;
  (void)registry;
  (void)name;
}

static const struct wl_registry_listener registry_listener = {global, global_remove};

static uint32_t button_code(int button) {
  switch (button) {
    case 1:
      return BTN_LEFT;
    case 2:
      return BTN_MIDDLE;
    case 3:
      return BTN_RIGHT;
    default:
      die("buttons are 1, 2 and 3");
  }
  return 0;
}

int main(int argc, char** argv) {
  if (argc != 3) die("usage: glim_wayland_test_hands WIDTH HEIGHT");
  const uint32_t width = (uint32_t)atoi(argv[1]), height = (uint32_t)atoi(argv[2]);
  struct wl_display* display = wl_display_connect(NULL);
  if (!display) die("cannot connect to the compositor");
  struct wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registry_listener, NULL);
  wl_display_roundtrip(display);
  if (!pointers || !keyboards || !seat) die("the compositor has no virtual pointers or keyboards");

  struct zwlr_virtual_pointer_v1* pointer =
      zwlr_virtual_pointer_manager_v1_create_virtual_pointer(pointers, seat);
  struct zwp_virtual_keyboard_v1* keyboard =
      zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(keyboards, seat);
  const int fd = memfd_create("glim-test-keymap", MFD_CLOEXEC);
  if (fd < 0 || write(fd, kKeymap, sizeof kKeymap) != (ssize_t)sizeof kKeymap) {
    die("cannot write the keymap");
  }
  zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, sizeof kKeymap);
  close(fd);
  if (wl_display_roundtrip(display) < 0) die("the compositor refused the devices");
  printf("ready\n");
  fflush(stdout);

  uint32_t time = 0;
  char line[256];
  while (fgets(line, sizeof line, stdin)) {
    int x, y, button;
    time += 10;
    if (sscanf(line, "move %d %d", &x, &y) == 2) {
      zwlr_virtual_pointer_v1_motion_absolute(pointer, time, (uint32_t)x, (uint32_t)y, width,
                                              height);
      zwlr_virtual_pointer_v1_frame(pointer);
    } else if (sscanf(line, "press %d", &button) == 1) {
      zwlr_virtual_pointer_v1_button(pointer, time, button_code(button),
                                     WL_POINTER_BUTTON_STATE_PRESSED);
      zwlr_virtual_pointer_v1_frame(pointer);
    } else if (sscanf(line, "release %d", &button) == 1) {
      zwlr_virtual_pointer_v1_button(pointer, time, button_code(button),
                                     WL_POINTER_BUTTON_STATE_RELEASED);
      zwlr_virtual_pointer_v1_frame(pointer);
    } else if (strncmp(line, "escape", 6) == 0) {
      zwp_virtual_keyboard_v1_key(keyboard, time, KEY_ESC, WL_KEYBOARD_KEY_STATE_PRESSED);
      zwp_virtual_keyboard_v1_key(keyboard, time + 5, KEY_ESC, WL_KEYBOARD_KEY_STATE_RELEASED);
    } else {
      die("unknown command");
    }
    if (wl_display_roundtrip(display) < 0) die("the compositor went away");
    printf("ok\n");
    fflush(stdout);
  }
  zwlr_virtual_pointer_v1_destroy(pointer);
  zwp_virtual_keyboard_v1_destroy(keyboard);
  wl_display_roundtrip(display);
  wl_display_disconnect(display);
  return 0;
}
