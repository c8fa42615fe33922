#pragma once

#include "core/display.h"
#include "core/job_settings.h"
#include "core/message_log.h"

namespace glim {

enum class AreaOutcome {
  Settled,
  NoActiveWindow,  // the kept rectangle stays
  WindowNotFound,  // logged; the kept rectangle stays
};

// Settles the rectangle the next grab copies, from the capture mode and the
// kept Area, and writes it back into settings.Area. A named window is looked
// up (and brought to the front) anew at every call; an area chosen with the
// mouse is already in Area.
AreaOutcome ResolveCaptureArea(Display& display, JobSettings& settings, MessageLog& log);

// An area wholly off the screen falls back to the full screen (logged); an
// area partly off it is clipped by four rules, each tested once.
void ClipToScreen(CaptureRect& area, ScreenSize screen, MessageLog& log);
// The same rules for a screen that is the box `bounds`: a monitor's area is
// clipped to the virtual screen, which may start at negative coordinates.
// An area wholly off it falls back to the whole box.
void ClipToScreen(CaptureRect& area, const ScreenBox& bounds, MessageLog& log);

}  // namespace glim
