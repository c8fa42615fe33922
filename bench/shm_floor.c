// The least a whole-screen MIT-SHM capture can cost as a process: connect,
// make one shared segment of the screen's size, one ShmGetImage of the root,
// exit. bench/startup.sh times `glim /full` against it.
//
//   cc -O2 -o shm_floor bench/shm_floor.c $(pkg-config --cflags --libs xcb xcb-shm)
#include <stdio.h>
#include <stdlib.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

int main(void) {
  xcb_connection_t* c = xcb_connect(NULL, NULL);
  if (xcb_connection_has_error(c)) {
    fputs("shm_floor: cannot open display\n", stderr);
    return 1;
  }
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const size_t bytes = (size_t)screen->width_in_pixels * screen->height_in_pixels * 4;
  const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (id < 0) {
    perror("shm_floor: shmget");
    return 1;
  }
  void* address = shmat(id, NULL, 0);
  const xcb_shm_seg_t segment = xcb_generate_id(c);
  xcb_shm_attach(c, segment, (uint32_t)id, 0);
  xcb_shm_get_image_reply_t* reply = xcb_shm_get_image_reply(
      c,
      xcb_shm_get_image(c, screen->root, 0, 0, screen->width_in_pixels, screen->height_in_pixels,
                        ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, segment, 0),
      NULL);
  shmctl(id, IPC_RMID, NULL);
  if (!reply) {
    fputs("shm_floor: ShmGetImage failed\n", stderr);
    return 1;
  }
  free(reply);
  shmdt(address);
  xcb_disconnect(c);
  return 0;
}
