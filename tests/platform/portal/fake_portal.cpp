// A desktop portal of the tests' own: it owns org.freedesktop.portal.Desktop
// on the session bus and answers org.freedesktop.portal.Screenshot as its
// command line says, so glim's side of the exchange can be tested without
// a desktop. Started by the bus on demand (a .service file) or by a test.
//
//   fake_portal --answer=MODE --image=PNG --out=FOLDER --record=FILE [--later=FILE]
//               [--delay=MS]
//   fake_portal --own=NAME
//
// MODE: ok (the default), early (the answer before the call's reply),
// given (the URI of PNG itself, no copy), cancel, fail, silent (never
// answers), exit (replies to the call, then ends without answering),
// exit-unreplied (ends on the call, without replying to it), no-uri,
// remote-uri, refuse (an error reply), impostor (as ok,
// but first another connection of its own, which owns no name, sends the
// caller a Response naming FOLDER/impostor.png, a fresh copy of PNG).
// With --later=FILE every call after the first answers with FILE's URI.
// With --delay=MS each answer comes MS milliseconds after the call's reply,
// as from a desktop that asks the user first; with exit, the end comes then.
// Each call appends one line to the record file:
//   "token=T interactive=true|false|absent path=REQUEST"
// and each image handed out is a fresh copy of PNG in FOLDER, named with a
// space ("shot N.png") so its URI carries an escape.
//
// With --own it only owns NAME and serves nothing: a stand-in backend whose
// name a real portal frontend needs to see before it offers an interface.
#include <systemd/sd-bus.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace {

struct Settings {
  std::string answer = "ok";
  std::string image;
  std::string out;
  std::string record;
  std::string own;
  std::string later;
  std::string delay;
  int shots = 0;
  int calls = 0;
};

Settings settings;

bool CopyImage(const std::string& to) {
  std::ifstream in(settings.image, std::ios::binary);
  std::ofstream out(to, std::ios::binary);
  if (!in || !out) return false;
  out << in.rdbuf();
  return static_cast<bool>(out);
}

int EmitResponse(sd_bus* bus, const std::string& path, uint32_t response, const std::string& uri) {
  if (uri.empty()) {
    return sd_bus_emit_signal(bus, path.c_str(), "org.freedesktop.portal.Request", "Response",
                              "ua{sv}", response, 0);
  }
  return sd_bus_emit_signal(bus, path.c_str(), "org.freedesktop.portal.Request", "Response",
                            "ua{sv}", response, 1, "uri", "s", uri.c_str());
}

// Another connection, which owns no name, answers `caller` on `path` in
// the portal's place, and makes sure the bus has passed that on before the
// portal's own answer goes out.
int Impostor(const char* caller, const std::string& path) {
  const std::string file = settings.out + "/impostor.png";
  if (!CopyImage(file)) return -EIO;
  sd_bus* other = nullptr;
  int r = sd_bus_open_user(&other);
  if (r < 0) return r;
  sd_bus_message* signal = nullptr;
  r = sd_bus_message_new_signal(other, &signal, path.c_str(), "org.freedesktop.portal.Request",
                                "Response");
  if (r >= 0) r = sd_bus_message_set_destination(signal, caller);
  if (r >= 0) {
    r = sd_bus_message_append(signal, "ua{sv}", 0u, 1, "uri", "s", ("file://" + file).c_str());
  }
  if (r >= 0) r = sd_bus_send(other, signal, nullptr);
  sd_bus_message_unref(signal);
  // The bus handles a connection's messages in order: once it has replied,
  // the signal is on its way to the caller.
  sd_bus_message* reply = nullptr;
  if (r >= 0) {
    r = sd_bus_call_method(other, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                           "org.freedesktop.DBus", "GetId", nullptr, &reply, "");
  }
  sd_bus_message_unref(reply);
  sd_bus_flush_close_unref(other);
  return r;
}

int OnScreenshot(sd_bus_message* call, void*, sd_bus_error* error) {
  const char* parent = nullptr;
  int r = sd_bus_message_read(call, "s", &parent);
  if (r < 0) return r;
  std::string token = "none";
  std::string interactive = "absent";
  r = sd_bus_message_enter_container(call, 'a', "{sv}");
  if (r < 0) return r;
  while (sd_bus_message_enter_container(call, 'e', "sv") > 0) {
    const char* key = nullptr;
    sd_bus_message_read(call, "s", &key);
    if (std::strcmp(key, "handle_token") == 0) {
      const char* value = nullptr;
      sd_bus_message_read(call, "v", "s", &value);
      token = value;
    } else if (std::strcmp(key, "interactive") == 0) {
      int value = 0;
      sd_bus_message_read(call, "v", "b", &value);
      interactive = value ? "true" : "false";
    } else {
      sd_bus_message_skip(call, "v");
    }
    sd_bus_message_exit_container(call);
  }
  sd_bus_message_exit_container(call);

  // The request object is named after the caller and its token.
  std::string sender = sd_bus_message_get_sender(call);
  sender.erase(0, 1);
  for (char& ch : sender) {
    if (ch == '.') ch = '_';
  }
  const std::string path = "/org/freedesktop/portal/desktop/request/" + sender + "/" + token;
  if (FILE* f = std::fopen(settings.record.c_str(), "a")) {
    std::fprintf(f, "token=%s interactive=%s path=%s\n", token.c_str(), interactive.c_str(),
                 path.c_str());
    std::fclose(f);
  }

  if (settings.answer == "exit-unreplied") std::_Exit(0);
  if (settings.answer == "refuse") {
    return sd_bus_error_set(error, "org.freedesktop.portal.Error.NotAllowed",
                            "Screenshots are not allowed");
  }
  sd_bus* bus = sd_bus_message_get_bus(call);
  if (settings.answer == "impostor") {
    r = Impostor(sd_bus_message_get_sender(call), path);
    if (r < 0) return sd_bus_error_set_errno(error, r);
  }
  std::string uri;
  if (++settings.calls > 1 && !settings.later.empty()) {
    uri = "file://" + settings.later;
  } else if (settings.answer == "ok" || settings.answer == "early" ||
             settings.answer == "impostor") {
    const std::string name = "shot " + std::to_string(++settings.shots) + ".png";
    if (!CopyImage(settings.out + "/" + name)) {
      return sd_bus_error_set(error, "org.freedesktop.portal.Error.Failed", "cannot copy image");
    }
    uri = "file://" + settings.out + "/shot%20" + std::to_string(settings.shots) + ".png";
  } else if (settings.answer == "given") {
    uri = "file://" + settings.image;
  } else if (settings.answer == "remote-uri") {
    uri = "https://example.org/shot.png";
  }
  uint32_t response = 0;
  if (settings.answer == "cancel") response = 1;
  if (settings.answer == "fail") response = 2;

  if (settings.answer == "exit") {
    // As a portal that crashes while its dialog shows (after --delay).
    r = sd_bus_reply_method_return(call, "o", path.c_str());
    sd_bus_flush(bus);
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(settings.delay.c_str())));
    std::_Exit(r < 0 ? 1 : 0);
  }
  const bool answers = settings.answer != "silent";
  if (answers && settings.answer == "early") EmitResponse(bus, path, response, uri);
  r = sd_bus_reply_method_return(call, "o", path.c_str());
  if (answers && settings.answer != "early") {
    if (!settings.delay.empty()) {
      // The reply goes out first, as a portal's does while its dialog shows.
      sd_bus_flush(bus);
      std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(settings.delay.c_str())));
    }
    EmitResponse(bus, path, response, uri);
  }
  return r;
}

const sd_bus_vtable kScreenshot[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Screenshot", "sa{sv}", "o", OnScreenshot, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END};

bool Option(const char* arg, const char* name, std::string& value) {
  const size_t n = std::strlen(name);
  if (std::strncmp(arg, name, n) != 0) return false;
  value = arg + n;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (!Option(argv[i], "--answer=", settings.answer) &&
        !Option(argv[i], "--image=", settings.image) && !Option(argv[i], "--out=", settings.out) &&
        !Option(argv[i], "--record=", settings.record) &&
        !Option(argv[i], "--own=", settings.own) && !Option(argv[i], "--later=", settings.later) &&
        !Option(argv[i], "--delay=", settings.delay)) {
      std::fprintf(stderr, "fake_portal: unknown argument %s\n", argv[i]);
      return 2;
    }
  }
  // Started by the bus: that bus is the one to serve on.
  if (const char* starter = std::getenv("DBUS_STARTER_ADDRESS")) {
    setenv("DBUS_SESSION_BUS_ADDRESS", starter, 1);
  }
  sd_bus* bus = nullptr;
  int r = sd_bus_open_user(&bus);
  if (r < 0) {
    std::fprintf(stderr, "fake_portal: no session bus: %s\n", std::strerror(-r));
    return 1;
  }
  if (!settings.own.empty()) {
    r = sd_bus_request_name(bus, settings.own.c_str(), 0);
  } else {
    r = sd_bus_add_object_vtable(bus, nullptr, "/org/freedesktop/portal/desktop",
                                 "org.freedesktop.portal.Screenshot", kScreenshot, nullptr);
    if (r >= 0) r = sd_bus_request_name(bus, "org.freedesktop.portal.Desktop", 0);
  }
  if (r < 0) {
    std::fprintf(stderr, "fake_portal: cannot serve: %s\n", std::strerror(-r));
    return 1;
  }
  // Serves until the bus goes away (the test stops it).
  for (;;) {
    r = sd_bus_process(bus, nullptr);
    if (r < 0) break;
    if (r > 0) continue;
    if (sd_bus_wait(bus, UINT64_MAX) < 0) break;
  }
  sd_bus_flush_close_unref(bus);
  return 0;
}
