/*
 * Writes the XML configuration a D-Bus daemon reads at its start. The stream closes on return, so
 * the bus can be started right after the call.
 */
#include "tests/support/session_bus_config.h"

#include <fstream>

namespace glim::test {

void WriteSessionBusConfig(const std::string& path, const std::string& address,
                           const std::string& service_folder) {
  std::ofstream config(path);
  config << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
            " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            "<busconfig>\n"
            "  <type>session</type>\n"
            "  <listen>"
         << address
         << "</listen>\n"
            "  <auth>EXTERNAL</auth>\n";
  if (!service_folder.empty()) config << "  <servicedir>" << service_folder << "</servicedir>\n";
  // The bus refuses what no rule allows, so owning names and sending each need one. The eavesdrop
  // rules let a client also see messages meant for others.
  config << "  <policy context=\"default\">\n"
            "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
            "    <allow eavesdrop=\"true\"/>\n"
            "    <allow own=\"*\"/>\n"
            "  </policy>\n"
            "</busconfig>\n";
}

}  // namespace glim::test
