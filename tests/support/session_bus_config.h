#pragma once

#include <string>

namespace glim::test {

// Writes at `path` the configuration of a private session bus for tests:
// listening at `address` (a "unix:path=" address), EXTERNAL authentication,
// everyone may own any name and send anywhere. With `service_folder`, the
// bus starts the services described there on demand; empty: none.
void WriteSessionBusConfig(const std::string& path, const std::string& address,
                           const std::string& service_folder);

}  // namespace glim::test
