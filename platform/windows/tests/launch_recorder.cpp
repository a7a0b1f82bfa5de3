// Stands in for the program that an association names: appends each argument after the first
// (the record file) to that file, one UTF-8 line each, then a line "." to say it is done.

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cstdio>
#include <string>

#include "platform/windows/text.h"

int main() {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (arguments == nullptr || count < 2)
    return 2;
  std::string record;
  for (int i = 2; i < count; ++i)
    record += platform::windows::narrow(arguments[i]) + "\n";
  record += ".\n";
  FILE* file = _wfopen(arguments[1], L"ab");
  if (file == nullptr)
    return 1;
  std::fwrite(record.data(), 1, record.size(), file);
  std::fclose(file);
  LocalFree(arguments);
  return 0;
}
