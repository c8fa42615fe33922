// Full-screen CopyScreen of the X11 backend against the raw MIT-SHM GetImage
// it is built on, on the same 1920x1080x24 screen in the same run.
//
//   cmake -S . -B build-bench -DGLIM_BENCH=ON && cmake --build build-bench --target x11_grab_bench
//   build-bench/bench/x11_grab_bench
//
// It starts its own Xvfb on a free display; GLIM_BENCH_DISPLAY=:N uses a
// running server instead.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/capture_bitmap.h"
#include "platform/x11/x11_desktop.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

std::string g_display;
pid_t g_xvfb = -1;

// Forks the server and learns its display number through a pipe: -displayfd lets Xvfb choose a
// free display and write the number with a newline once it accepts clients.
bool StartXvfb() {
  int ready[2];
  if (pipe(ready) != 0) return false;
  g_xvfb = fork();
  if (g_xvfb == 0) {
    close(ready[0]);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 1);
    dup2(null, 2);
    const std::string fd = std::to_string(ready[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24", "-nolisten",
           "tcp", "-noreset", nullptr);
    // Reached only when exec fails; _exit skips the exit handlers and stdio buffers copied from
    // the parent.
    _exit(127);
  }
  // With this copy left open, read would not see end of file when the child dies, and the loop
  // would sit out its timeout.
  close(ready[1]);
  std::string number;
  pollfd p{ready[0], POLLIN, 0};
  char buffer[16];
  // The digits may arrive in pieces, so the newline marks their end; the 15 seconds apply to each
  // wait, not to the sum.
  while (number.find('\n') == std::string::npos && poll(&p, 1, 15000) > 0) {
    const ssize_t n = read(ready[0], buffer, sizeof buffer);
    if (n <= 0) break;
    number.append(buffer, static_cast<size_t>(n));
  }
  close(ready[0]);
  if (number.find('\n') == std::string::npos) return false;
  // atoi stops at the newline, so the text 99 plus newline becomes :99.
  g_display = ":" + std::to_string(std::atoi(number.c_str()));
  return true;
}

void StopXvfb() {
  // With a given display g_xvfb stays -1, and kill(-1) would signal every process the user may
  // signal.
  if (g_xvfb <= 0) return;
  kill(g_xvfb, SIGTERM);
  waitpid(g_xvfb, nullptr, 0);
}

// What any client would do: one shared segment, one ShmGetImage per frame.
void BM_RawShmGetImage(benchmark::State& state) {
  xcb_connection_t* c = xcb_connect(g_display.c_str(), nullptr);
  if (xcb_connection_has_error(c)) {
    state.SkipWithError("cannot connect");
    xcb_disconnect(c);
    return;
  }
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const size_t bytes = size_t{kWidth} * kHeight * 4;
  const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  void* address = shmat(id, nullptr, 0);
  const xcb_shm_seg_t segment = xcb_generate_id(c);
  // The check waits until the server has handled the attach, so the removal mark below, which
  // takes effect at the last detach, cannot overtake it.
  free(xcb_request_check(c, xcb_shm_attach_checked(c, segment, id, 0)));
  shmctl(id, IPC_RMID, nullptr);
  for (auto _ : state) {
    // The reply arrives after the server has filled the segment, so the timed span covers the
    // whole copy.
    xcb_shm_get_image_reply_t* reply =
        xcb_shm_get_image_reply(c,
                                xcb_shm_get_image(c, screen->root, 0, 0, kWidth, kHeight, ~0u,
                                                  XCB_IMAGE_FORMAT_Z_PIXMAP, segment, 0),
                                nullptr);
    if (!reply) state.SkipWithError("ShmGetImage failed");
    free(reply);
    benchmark::DoNotOptimize(static_cast<volatile uint8_t*>(address)[bytes - 1]);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
  xcb_shm_detach(c, segment);
  shmdt(address);
  xcb_disconnect(c);
}
BENCHMARK(BM_RawShmGetImage)->Unit(benchmark::kMillisecond);

// The backend: the same image, converted into the 24-bit working bitmap.
void BM_CopyScreen(benchmark::State& state) {
  glim::X11Desktop desktop(g_display);
  std::string problem;
  if (!desktop.ConnectDisplay(&problem)) {
    state.SkipWithError(problem.c_str());
    return;
  }
  glim::CaptureBitmap image;
  image.Reset(kWidth, kHeight, 24);
  for (auto _ : state) {
    if (!desktop.CopyScreen(0, 0, image, false)) state.SkipWithError("CopyScreen failed");
    benchmark::DoNotOptimize(image.Data());
  }
  // Counts the 4 bytes per pixel of the screen image, not the 3 of the bitmap, so the two rates
  // compare: 1920 * 1080 * 4 = 8294400 bytes a frame.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kWidth * kHeight * 4);
}
BENCHMARK(BM_CopyScreen)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const char* given = std::getenv("GLIM_BENCH_DISPLAY");
  if (given && *given) {
    g_display = given;
  } else if (!StartXvfb()) {
    std::fprintf(stderr, "x11_grab_bench: cannot start Xvfb\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  StopXvfb();
  return 0;
}
