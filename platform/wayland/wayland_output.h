#pragma once

#include <wayland-client.h>

#include <cstdint>
#include <string>

#include "xdg-output-unstable-v1-client-protocol.h"

namespace glim {

// A rectangle in the compositor's layout (logical pixels).
struct LayoutBox {
  int32_t X = 0;
  int32_t Y = 0;
  int32_t Width = 0;
  int32_t Height = 0;
};

// One output (monitor) of the compositor and where it lies in the layout.
// The compositor fills it in by events; its address is handed to libwayland
// as listener data, so it never moves.
class WaylandOutput {
 public:
  WaylandOutput(wl_output* output, uint32_t global_name);
  WaylandOutput(const WaylandOutput&) = delete;
  WaylandOutput& operator=(const WaylandOutput&) = delete;
  ~WaylandOutput();

  // Asks for the logical layout (xdg-output); without it the layout comes
  // from wl_output's position and mode.
  void WatchLayout(zxdg_output_manager_v1* manager);

  wl_output* Handle() const { return output_; }
  uint32_t GlobalName() const { return global_name_; }
  // Where the output lies in the layout; empty until the compositor said.
  LayoutBox Box() const;
  // wl_output's transform (WL_OUTPUT_TRANSFORM_*): the screen copy's buffer
  // is in the output's own orientation.
  int32_t Transform() const { return transform_; }
  const std::string& Name() const { return name_; }

 private:
  static const wl_output_listener kOutputListener;
  static const zxdg_output_v1_listener kXdgListener;

  wl_output* output_;
  zxdg_output_v1* xdg_output_ = nullptr;
  uint32_t global_name_;
  std::string name_;
  int32_t transform_ = WL_OUTPUT_TRANSFORM_NORMAL;
  int32_t scale_ = 1;
  // From wl_output: position and current mode (physical pixels).
  int32_t geometry_x_ = 0, geometry_y_ = 0, mode_width_ = 0, mode_height_ = 0;
  // From xdg-output: the logical box, when the compositor offers it.
  bool logical_known_ = false;
  LayoutBox logical_;
};

}  // namespace glim
