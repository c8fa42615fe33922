#pragma once

#include <string>

namespace glim {

// The system's text for a Win32 error code as one line, without the final
// period and line break ("Access is denied"); "error N" when there is none.
std::string Win32ErrorText(unsigned long code);

// The text for GetLastError() as it stands.
std::string LastErrorText();

}  // namespace glim
