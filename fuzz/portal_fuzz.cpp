// The desktop portal's answer, as glim reads it: the first byte chooses
//  - even: a Response signal of any shape (the response code or another
//    type, then entries of any key and variant type, nested), built with
//    sd-bus in memory and read by ReadPortalResponse;
//  - odd: the rest as the portal's PNG file, read by ReadPngStream.
// Both must end normally; a PNG that reads has the size its header gives, at
// 24 bits. Pictures of more than kMaxFuzzPixels are skipped: their decoding
// is the same code, and zeroing their memory would halve the fuzzer's speed.

#include <sys/socket.h>
#include <systemd/sd-bus.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "fuzz/byte_reader.h"
#include "fuzz/finding.h"
#include "fuzz/fuzz_target.h"
#include "platform/portal/png_file_reader.h"
#include "platform/portal/portal_response.h"
#include "platform/portal/sd_bus_library.h"

namespace glim::fuzz {
namespace {

constexpr uint64_t kMaxFuzzPixels = uint64_t{1} << 22;
constexpr int kMaxDepth = 4;     // nested containers in one value
constexpr int kMaxEntries = 16;  // entries of one dictionary

// A bus object that can make messages: started on one end of a socket pair
// no one answers, which is all sd-bus asks before it builds a message.
sd_bus* MessageMaker() {
  static sd_bus* bus = [] {
    int ends[2];
    sd_bus* made = nullptr;
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0 || sd_bus_new(&made) < 0 ||
        sd_bus_set_fd(made, ends[0], ends[0]) < 0 || sd_bus_start(made) < 0) {
      Finding("cannot make an sd-bus object for messages");
    }
    return made;
  }();
  return bus;
}

std::string Text(ByteReader& in) {
  static const char* const kKeys[] = {"uri", "", "uri\xc3\xa9", "URI", "color"};
  const int pick = in.Pick(8);
  if (pick < 5) return kKeys[pick];
  std::string text;
  for (int n = in.Pick(24); n > 0; --n) text += static_cast<char>(in.Next());
  return text;  // may be no valid UTF-8: sd-bus refuses it
}

// Appends one value of a type picked from the input; false once sd-bus
// refused something (the message is then spoilt).
bool AppendValue(sd_bus_message* m, ByteReader& in, int depth);

bool AppendDictionary(sd_bus_message* m, ByteReader& in, int depth) {
  if (sd_bus_message_open_container(m, 'a', "{sv}") < 0) return false;
  for (int n = in.Pick(kMaxEntries); n > 0; --n) {
    if (sd_bus_message_open_container(m, 'e', "sv") < 0) return false;
    const std::string key = Text(in);
    if (sd_bus_message_append_basic(m, 's', key.c_str()) < 0) return false;
    if (!AppendValue(m, in, depth + 1)) return false;
    if (sd_bus_message_close_container(m) < 0) return false;
  }
  return sd_bus_message_close_container(m) >= 0;
}

bool AppendValue(sd_bus_message* m, ByteReader& in, int depth) {
  static const char* const kTypes[] = {"s",  "u",     "b",    "o", "g",  "y", "d",
                                       "as", "a{sv}", "(ss)", "v", "ay", "x"};
  const char* type = kTypes[in.Pick(sizeof kTypes / sizeof *kTypes)];
  if (depth >= kMaxDepth) type = "s";
  if (sd_bus_message_open_container(m, 'v', type) < 0) return false;
  const std::string t = type;
  int r = 0;
  if (t == "s" || t == "o" || t == "g") {
    static const char* const kNames[] = {"file:///tmp/a%20b.png", "/org/x", "s", "file:///"};
    const std::string text = in.Pick(2) ? Text(in) : kNames[in.Pick(4)];
    r = sd_bus_message_append_basic(m, t[0], text.c_str());
  } else if (t == "u" || t == "b" || t == "y" || t == "x" || t == "d") {
    const uint64_t bits = uint64_t{in.Next()} << 8 | in.Next();
    const uint32_t u = static_cast<uint32_t>(bits);
    const int b = static_cast<int>(bits & 1);
    const uint8_t y = static_cast<uint8_t>(bits);
    const int64_t x = static_cast<int64_t>(bits);
    const double d = static_cast<double>(bits);
    const void* value = t == "u"   ? static_cast<const void*>(&u)
                        : t == "b" ? static_cast<const void*>(&b)
                        : t == "y" ? static_cast<const void*>(&y)
                        : t == "x" ? static_cast<const void*>(&x)
                                   : static_cast<const void*>(&d);
    r = sd_bus_message_append_basic(m, t[0], value);
  } else if (t == "as") {
    r = sd_bus_message_append(m, "as", 2, "uri", Text(in).c_str());
  } else if (t == "a{sv}") {
    r = AppendDictionary(m, in, depth) ? 0 : -1;
  } else if (t == "(ss)") {
    r = sd_bus_message_append(m, "(ss)", "uri", Text(in).c_str());
  } else if (t == "v") {
    r = AppendValue(m, in, depth + 1) ? 0 : -1;
  } else if (t == "ay") {
    const std::string bytes = Text(in);
    r = sd_bus_message_append_array(m, 'y', bytes.data(), bytes.size());
  }
  return r >= 0 && sd_bus_message_close_container(m) >= 0;
}

void FuzzResponse(ByteReader& in) {
  std::string missing;
  const SdBus* calls = LoadSdBus(&missing);
  if (!calls) Finding("%s", missing.c_str());
  sd_bus_message* m = nullptr;
  if (sd_bus_message_new_signal(MessageMaker(), &m, "/org/freedesktop/portal/desktop/request/1_1/t",
                                "org.freedesktop.portal.Request", "Response") < 0) {
    Finding("cannot make a signal");
  }
  // The response code, or a value of another type in its place, or nothing.
  bool built = true;
  const int first = in.Pick(4);
  if (first < 2) {
    const uint32_t code = in.Pick(4);
    built = sd_bus_message_append_basic(m, 'u', &code) >= 0;
  } else if (first == 2) {
    built = sd_bus_message_append_basic(m, 's', "0") >= 0;
  }
  // The results, or something else in their place.
  const int rest = in.Pick(4);
  if (built && rest < 2) {
    built = AppendDictionary(m, in, 0);
  } else if (built && rest == 2) {
    built = AppendValue(m, in, 0);
  }
  static uint64_t cookie = 0;
  if (built && sd_bus_message_seal(m, ++cookie, 0) >= 0 && sd_bus_message_rewind(m, 1) >= 0) {
    const PortalResponse answer = ReadPortalResponse(*calls, m);
    if (answer.Uri.find('\0') != std::string::npos) Finding("a URI with a NUL");
  }
  sd_bus_message_unref(m);
}

uint32_t U32Be(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// The IHDR chunk's width and height. libpng passes over ancillary chunks that
// stand before IHDR, so the chunks are walked rather than IHDR taken at byte 8.
struct Dimensions {
  uint32_t width = 0;
  uint32_t height = 0;
};
std::optional<Dimensions> HeaderDimensions(const uint8_t* data, size_t size) {
  size_t at = 8;  // after the signature
  while (at + 16 <= size) {
    const uint32_t length = U32Be(data + at);
    if (std::memcmp(data + at + 4, "IHDR", 4) == 0) {
      return Dimensions{U32Be(data + at + 8), U32Be(data + at + 12)};
    }
    if (length > size - at - 12) break;
    at += size_t{length} + 12;
  }
  return std::nullopt;
}

void FuzzPng(const uint8_t* data, size_t size) {
  const std::optional<Dimensions> header = HeaderDimensions(data, size);
  if (header && uint64_t{header->width} * header->height > kMaxFuzzPixels) return;
  std::FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (!file) return;  // fmemopen refuses 0 bytes
  CaptureBitmap image;
  std::string problem;
  const bool read = ReadPngStream(file, "fuzz.png", image, &problem);
  std::fclose(file);
  if (read) {
    if (!header || image.BitsPerPixel() != 24 ||
        static_cast<uint32_t>(image.Width()) != header->width ||
        static_cast<uint32_t>(image.Height()) != header->height) {
      Finding("a PNG read as %dx%d@%d", image.Width(), image.Height(), image.BitsPerPixel());
    }
  } else if (problem.rfind("cannot read the image fuzz.png: ", 0) != 0 &&
             problem.rfind("the image fuzz.png is too large", 0) != 0 &&
             problem.rfind("not enough memory", 0) != 0) {
    Finding("an unexplained failure: %s", problem.c_str());
  }
}

}  // namespace

int FuzzOne(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  if (data[0] % 2 == 0) {
    ByteReader in(data + 1, size - 1);
    FuzzResponse(in);
  } else {
    FuzzPng(data + 1, size - 1);
  }
  return 0;
}

}  // namespace glim::fuzz
