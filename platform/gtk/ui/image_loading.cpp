#include "platform/gtk/ui/image_loading.h"

#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/gtk/ui/gtk_ui.h"

namespace platform::gtk {
namespace {

// Small enough that a decoder which ignores the stop hint gets little data after it.
constexpr std::size_t kWriteChunk = 16 * 1024;

std::string system_text(int error) {
  return std::strerror(error);
}

struct SizeCheck {
  Status verdict = ok_status();
};

void on_size_prepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
  auto* check = static_cast<SizeCheck*>(data);
  check->verdict = width <= 0 || height <= 0 ? Status(make_error("the image has no size"))
                                             : ui::check_image_size(static_cast<uint64_t>(width),
                                                                    static_cast<uint64_t>(height));
  // A size of 0 tells the decoder that it is about to be closed: it allocates nothing more.
  if (!check->verdict)
    gdk_pixbuf_loader_set_size(loader, 0, 0);
}

}  // namespace

Result<std::vector<uint8_t>> read_regular_file(const std::string& path, std::size_t limit) {
  // O_NONBLOCK: opening a FIFO without a writer, or a device, must not wait.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0)
    return make_error(system_text(errno));
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};
  struct stat info {};
  if (fstat(fd, &info) != 0)
    return make_error(system_text(errno));
  if (!S_ISREG(info.st_mode))
    return make_error("not a regular file");
  if (info.st_size < 0 || static_cast<uint64_t>(info.st_size) > limit)
    return make_error("larger than " + std::to_string(limit) + " bytes");

  // The size may change while it is read, and some files report 0; read to the end, within the
  // limit.
  std::vector<uint8_t> content(
      std::min<std::size_t>(static_cast<std::size_t>(info.st_size) + 1, limit + 1));
  std::size_t used = 0;
  for (;;) {
    if (used == content.size()) {
      if (content.size() > limit)
        return make_error("larger than " + std::to_string(limit) + " bytes");
      content.resize(std::min(content.size() * 2 + 4096, limit + 1));
    }
    const ssize_t n = read(fd, content.data() + used, content.size() - used);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return make_error(system_text(errno));
    if (n == 0)
      break;
    used += static_cast<std::size_t>(n);
  }
  content.resize(used);
  return content;
}

Result<ui::Image> decode_image(std::span<const uint8_t> bytes) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  SizeCheck check;
  g_signal_connect(loader, "size-prepared", G_CALLBACK(on_size_prepared), &check);
  GError* error = nullptr;
  bool ok = true;
  for (std::size_t at = 0; ok && check.verdict && at < bytes.size(); at += kWriteChunk) {
    const std::size_t n = std::min(kWriteChunk, bytes.size() - at);
    ok = gdk_pixbuf_loader_write(loader, bytes.data() + at, n, &error);
  }
  // Closing also reports a truncated image; some decoders learn the size only then.
  ok = gdk_pixbuf_loader_close(loader, ok ? &error : nullptr) && ok;
  std::string why = error ? error->message : "unrecognised image format";
  if (error)
    g_error_free(error);
  if (!check.verdict) {
    g_object_unref(loader);
    return check.verdict.error();
  }
  GdkPixbuf* pixbuf = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  if (!pixbuf) {
    g_object_unref(loader);
    return make_error("the bytes are not a readable image (" + why + ")");
  }
  Result<ui::Image> image = image_from_pixbuf(pixbuf);
  g_object_unref(loader);
  return image;
}

}  // namespace platform::gtk
