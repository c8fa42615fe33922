#pragma once

#include <ctime>
#include <string>

namespace glim {

// The local time now, from the system clock.
std::tm Win32LocalNow();

// The date in the user's short date format and the time in the user's long
// time format (Control Panel, Region), in the system code page.
std::string Win32ShortDateText(const std::tm& when);
std::string Win32LongTimeText(const std::tm& when);

}  // namespace glim
