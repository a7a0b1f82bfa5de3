#pragma once
// Images that pages hand over as bytes or name by path. Neither the file nor the image's own
// header may decide how long the shell waits or how much it allocates: only regular files are
// opened, never in a way that blocks, and an image's size is checked against the cap as soon
// as the decoder knows it, before any pixels are allocated.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/base/result.h"
#include "platform/core/ui/model/ui_model.h"

namespace platform::gtk {

// The whole content of a regular file of at most `limit` bytes. FIFOs, devices, directories and
// sockets are refused without being read. The error text is the system's, for diagnostics.
Result<std::vector<uint8_t>> read_regular_file(const std::string& path, std::size_t limit);

// Decodes PNG, JPEG, ICO, ... (whatever GdkPixbuf reads). An image larger than the model's cap
// is refused before it is decoded.
Result<ui::Image> decode_image(std::span<const uint8_t> bytes);

}  // namespace platform::gtk
