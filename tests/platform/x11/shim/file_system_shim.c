/* Preloaded into glim by the tests to play a file system it meets elsewhere:
 *   GLIM_SHIM_NO_TMPFILE=1        open(O_TMPFILE) fails with EOPNOTSUPP, as on
 *                                 FUSE, NFS and older kernels;
 *   GLIM_SHIM_RENAME_DELAY_MS=N   rename() waits N ms first, which widens the
 *                                 moment between a file's two names. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <time.h>

/* Returns 0 when the call may go on; otherwise sets errno and returns 1, and the wrapper then
   fails with -1. O_TMPFILE includes the O_DIRECTORY bit, so the whole value is compared: testing
   for any shared bit would also refuse a plain directory open. */
static int RefuseTmpfile(int flags) {
  const char* no = getenv("GLIM_SHIM_NO_TMPFILE");
  if (no == NULL || no[0] != '1' || (flags & O_TMPFILE) != O_TMPFILE) return 0;
  errno = EOPNOTSUPP;
  return 1;
}

/* Callers pass a mode only along with these flags. Reading one in other cases would fetch an
   argument that was not given, so the mode is 0 then. */
static mode_t ModeOf(int flags, va_list args) {
  return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(args, mode_t) : 0;
}

typedef int (*OpenFn)(const char*, int, ...);
typedef int (*OpenatFn)(int, const char*, int, ...);

/* RTLD_NEXT finds the definition that comes after this library in the search order. A default
   lookup could find this wrapper again and recurse. */
#define SHIM_OPEN(name)                                       \
  int name(const char* path, int flags, ...) {                \
    va_list args;                                             \
    va_start(args, flags);                                    \
    const mode_t mode = ModeOf(flags, args);                  \
    va_end(args);                                             \
    if (RefuseTmpfile(flags)) return -1;                      \
    static OpenFn real;                                       \
    if (real == NULL) real = (OpenFn)dlsym(RTLD_NEXT, #name); \
    return real(path, flags, mode);                           \
  }

#define SHIM_OPENAT(name)                                       \
  int name(int dir, const char* path, int flags, ...) {         \
    va_list args;                                               \
    va_start(args, flags);                                      \
    const mode_t mode = ModeOf(flags, args);                    \
    va_end(args);                                               \
    if (RefuseTmpfile(flags)) return -1;                        \
    static OpenatFn real;                                       \
    if (real == NULL) real = (OpenatFn)dlsym(RTLD_NEXT, #name); \
    return real(dir, path, flags, mode);                        \
  }

SHIM_OPEN(open)
SHIM_OPEN(open64)
SHIM_OPENAT(openat)
SHIM_OPENAT(openat64)

typedef int (*RenameFn)(const char*, const char*);

int rename(const char* from, const char* to) {
  const char* delay = getenv("GLIM_SHIM_RENAME_DELAY_MS");
  if (delay != NULL) {
    const long ms = strtol(delay, NULL, 10);
    /* 1500 ms becomes 1 s and 500000000 ns, as tv_nsec has to stay below a full second. */
    struct timespec wait = {ms / 1000, (ms % 1000) * 1000000L};
    /* nanosleep writes the time left back into wait, so a signal neither cuts the delay short nor
       restarts it. Any other failure ends the wait. */
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
  }
  static RenameFn real;
  if (real == NULL) real = (RenameFn)dlsym(RTLD_NEXT, "rename");
  return real(from, to);
}
