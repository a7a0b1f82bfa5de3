#pragma once
// Images as pages make them: plain RGBA, from bytes or base64 text, within sane sizes.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/json.h"
#include "platform/base/result.h"

namespace platform::ui {

// Straight (not premultiplied) RGBA, 4 bytes a pixel, rows without padding.
struct Image {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgba;
};
using ImagePtr = std::shared_ptr<const Image>;

// Large enough for any icon or picture a page means, small enough that width*height*4 is sane.
inline constexpr uint32_t kMaxImageSide = 16384;
inline constexpr uint64_t kMaxImageBytes = 256ull << 20;

// Whether an image of that size may be made; decoders ask before they allocate.
Status check_image_size(uint64_t width, uint64_t height);
Result<Image> make_image(std::vector<uint8_t> rgba, uint64_t width, uint64_t height);

// Strict standard base64 (padding optional, no whitespace inside).
Result<std::vector<uint8_t>> decode_base64(std::string_view text);
std::string encode_base64(const std::vector<uint8_t>& bytes);
// A JSON array of byte values or a base64 string.
Result<std::vector<uint8_t>> bytes_from_json(const Json& value, std::string_view what);

}  // namespace platform::ui
