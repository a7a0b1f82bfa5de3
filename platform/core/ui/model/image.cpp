/*
 * Checks and builds RGBA images and converts between bytes and base64 text. Sizes are checked
 * before the byte count is worked out, and an image is made only when its buffer has exactly that
 * count. Bytes from a page arrive as a JSON array or as base64, and both forms end as the same
 * vector.
 */
#include "platform/core/ui/model/image.h"

namespace platform::ui {

Status check_image_size(uint64_t width, uint64_t height) {
  if (width == 0 || height == 0)
    return make_error("an image needs a width and a height above 0");
  // The sides are bounded before they are multiplied, which keeps the product below within 64
  // bits: it is at most 16384 * 16384 * 4 = 2^30. Without this, 2^31 by 2^31 would wrap to 0 and
  // pass.
  if (width > kMaxImageSide || height > kMaxImageSide)
    return make_error("an image may be at most " + std::to_string(kMaxImageSide) +
                      " pixels wide and high");
  if (width * height * 4 > kMaxImageBytes)
    return make_error("an image may hold at most " + std::to_string(kMaxImageBytes) + " bytes");
  return ok_status();
}

Result<Image> make_image(std::vector<uint8_t> rgba, uint64_t width, uint64_t height) {
  if (Status size = check_image_size(width, height); !size)
    return size.error();
  const uint64_t expected = width * height * 4;
  if (rgba.size() != expected)
    return make_error("a " + std::to_string(width) + "x" + std::to_string(height) +
                      " RGBA image has " + std::to_string(expected) + " bytes, not " +
                      std::to_string(rgba.size()));
  return Image{static_cast<uint32_t>(width), static_cast<uint32_t>(height), std::move(rgba)};
}

Result<std::vector<uint8_t>> decode_base64(std::string_view text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z')
      return c - 'A';
    if (c >= 'a' && c <= 'z')
      return c - 'a' + 26;
    if (c >= '0' && c <= '9')
      return c - '0' + 52;
    if (c == '+')
      return 62;
    if (c == '/')
      return 63;
    return -1;
  };
  size_t end = text.size();
  size_t padding = 0;
  // No more than two "=" are taken off; a third stays among the data and makes decoding fail.
  while (end > 0 && text[end - 1] == '=' && padding < 2) {
    --end;
    ++padding;
  }
  if (padding > 0 && text.size() % 4 != 0)
    return make_error("invalid base64: wrong padding");
  // A single character left over carries 6 bits, too few for a byte; two or three left over give
  // one or two bytes.
  if (end % 4 == 1)
    return make_error("invalid base64: truncated");
  std::vector<uint8_t> out;
  out.reserve(end / 4 * 3 + 2);
  uint32_t acc = 0;
  int bits = 0;
  for (size_t i = 0; i < end; ++i) {
    int v = value(text[i]);
    if (v < 0)
      return make_error("invalid base64: unexpected character at " + std::to_string(i));
    // Only the lowest `bits` bits of acc are still pending; older ones are shifted out at the top.
    // "AAE=" has the values 0, 0, 4: the second character completes byte 0, the third byte 1, and
    // two zero bits remain.
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<uint8_t>((acc >> bits) & 0xff));
    }
  }
  // Leftover bits must be zero, so that each byte string has one encoding.
  if (bits > 0 && (acc & ((1u << bits) - 1)) != 0)
    return make_error("invalid base64: stray bits at the end");
  return out;
}

std::string encode_base64(const std::vector<uint8_t>& bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  // Written as i + 2 < size because size - 2 would wrap around for an input shorter than two
  // bytes.
  for (; i + 2 < bytes.size(); i += 3) {
    uint32_t n = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    for (int s = 18; s >= 0; s -= 6)
      out.push_back(kAlphabet[(n >> s) & 63]);
  }
  // One byte left over gives two characters and "==", two bytes give three characters and "=".
  if (size_t rest = bytes.size() - i; rest > 0) {
    uint32_t n = uint32_t{bytes[i]} << 16;
    if (rest == 2)
      n |= uint32_t{bytes[i + 1]} << 8;
    out.push_back(kAlphabet[(n >> 18) & 63]);
    out.push_back(kAlphabet[(n >> 12) & 63]);
    out.push_back(rest == 2 ? kAlphabet[(n >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

Result<std::vector<uint8_t>> bytes_from_json(const Json& value, std::string_view what) {
  if (value.is_string()) {
    auto decoded = decode_base64(value.get_ref<const std::string&>());
    if (!decoded)
      return make_error(std::string(what) + ": " + decoded.error().message);
    return decoded;
  }
  if (!value.is_array())
    return make_error(std::string(what) + " is neither an array of bytes nor a base64 string");
  std::vector<uint8_t> out;
  out.reserve(value.size());
  for (const Json& b : value) {
    if (!b.is_number_integer() || b.get<int64_t>() < 0 || b.get<int64_t>() > 255) {
      // A whole number written as a float, such as 5.0, is accepted, while 5.5 is not. The range
      // is tested first because converting a double that does not fit into an int is undefined.
      if (!(b.is_number_float() && b.get<double>() >= 0 && b.get<double>() <= 255 &&
            b.get<double>() == static_cast<double>(static_cast<int>(b.get<double>()))))
        return make_error(std::string(what) + "[" + std::to_string(out.size()) +
                          "] is not a byte (0..255)");
      out.push_back(static_cast<uint8_t>(b.get<double>()));
      continue;
    }
    out.push_back(static_cast<uint8_t>(b.get<int64_t>()));
  }
  return out;
}

}  // namespace platform::ui
