/*
 * Keeps one output's position, size, turn and name current from compositor events. The listeners
 * only store values while the connection dispatches, and Box() works out the rectangle from them
 * at each call. Two sources feed it: wl_output from construction on, and xdg-output once
 * WatchLayout is given a manager; the latter's logical box wins as soon as any of it has arrived.
 */
#include "platform/wayland/wayland_output.h"

namespace glim {

namespace {

WaylandOutput* Self(void* data) { return static_cast<WaylandOutput*>(data); }

}  // namespace

WaylandOutput::WaylandOutput(wl_output* output, uint32_t global_name)
    : output_(output), global_name_(global_name) {
  wl_output_add_listener(output_, &kOutputListener, this);
}

WaylandOutput::~WaylandOutput() {
  // The xdg_output was made from output_, so it goes first.
  if (xdg_output_) zxdg_output_v1_destroy(xdg_output_);
  // wl_output.release exists from version 3 on; older ones are only forgotten.
  if (wl_output_get_version(output_) >= WL_OUTPUT_RELEASE_SINCE_VERSION) {
    wl_output_release(output_);
  } else {
    wl_output_destroy(output_);
  }
}

void WaylandOutput::WatchLayout(zxdg_output_manager_v1* manager) {
  // The manager is null for outputs announced before it, so a later call must be able to finish
  // the job; a repeated call keeps the existing object.
  if (!manager || xdg_output_) return;
  xdg_output_ = zxdg_output_manager_v1_get_xdg_output(manager, output_);
  zxdg_output_v1_add_listener(xdg_output_, &kXdgListener, this);
}

LayoutBox WaylandOutput::Box() const {
  if (logical_known_) return logical_;
  // Without xdg-output: the mode shrunk by the scale, turned by the transform.
  LayoutBox box{geometry_x_, geometry_y_, mode_width_ / scale_, mode_height_ / scale_};
  // The quarter turns are the odd transform values, flipped or not: a 3840x2160 mode at scale 2
  // gives 1920x1080, and turned by 90 degrees 1080x1920.
  if (transform_ & WL_OUTPUT_TRANSFORM_90) std::swap(box.Width, box.Height);
  return box;
}

const wl_output_listener WaylandOutput::kOutputListener = {
    // geometry
    [](void* data, wl_output*, int32_t x, int32_t y, int32_t, int32_t, int32_t, const char*,
       const char*, int32_t transform) {
      Self(data)->geometry_x_ = x;
      Self(data)->geometry_y_ = y;
      Self(data)->transform_ = transform;
    },
    // mode: only the current one counts
    [](void* data, wl_output*, uint32_t flags, int32_t width, int32_t height, int32_t) {
      if (!(flags & WL_OUTPUT_MODE_CURRENT)) return;
      Self(data)->mode_width_ = width;
      Self(data)->mode_height_ = height;
    },
    // done
    [](void*, wl_output*) {},
    // scale
    [](void* data, wl_output*, int32_t factor) { Self(data)->scale_ = factor > 0 ? factor : 1; },
    // name
    [](void* data, wl_output*, const char* name) { Self(data)->name_ = name ? name : ""; },
    // description
    [](void*, wl_output*, const char*) {},
};

const zxdg_output_v1_listener WaylandOutput::kXdgListener = {
    // logical_position
    [](void* data, zxdg_output_v1*, int32_t x, int32_t y) {
      Self(data)->logical_.X = x;
      Self(data)->logical_.Y = y;
      Self(data)->logical_known_ = true;
    },
    // logical_size
    [](void* data, zxdg_output_v1*, int32_t width, int32_t height) {
      Self(data)->logical_.Width = width;
      Self(data)->logical_.Height = height;
      Self(data)->logical_known_ = true;
    },
    // done
    [](void*, zxdg_output_v1*) {},
    // name: wl_output v4 says it too; older compositors only here
    [](void* data, zxdg_output_v1*, const char* name) {
      // Fills a gap only, so wl_output's name wins whichever event comes first.
      if (Self(data)->name_.empty() && name) Self(data)->name_ = name;
    },
    // description
    [](void*, zxdg_output_v1*, const char*) {},
};

}  // namespace glim
