// Writes what executable_path() says into "executable-path.txt" beside the path it names, so a
// test that runs a copy of this program from a folder of its choosing can read it back there.

#include <cstdio>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

#include "platform/os/program.h"

int main() {
  const std::string path = platform::os::executable_path();
  const std::string folder = path.substr(0, path.find_last_of("/\\") + 1);
  const std::string report = folder + "executable-path.txt";
#ifdef _WIN32
  const int length =
      MultiByteToWideChar(CP_UTF8, 0, report.data(), static_cast<int>(report.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, report.data(), static_cast<int>(report.size()), wide.data(),
                      length);
  std::FILE* file = _wfopen(wide.c_str(), L"wb");
#else
  std::FILE* file = std::fopen(report.c_str(), "wb");
#endif
  if (!file)
    return 1;
  std::fwrite(path.data(), 1, path.size(), file);
  return std::fclose(file) == 0 ? 0 : 1;
}
