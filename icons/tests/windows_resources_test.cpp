// What the system makes of the program's resources, under Wine: this test program carries them
// as tessamo.exe does.

#include <gtest/gtest.h>
#include <windows.h>

#include <cwctype>
#include <string>
#include <vector>

#include "platform/windows/app_icon.h"
#include "platform/windows/text.h"

namespace {

using platform::windows::large_icon_size;
using platform::windows::load_application_icon;

TEST(ApplicationIcon, LoadsAtTheLargeIconSizeWithItsAlpha) {
  auto icon = load_application_icon();
  ASSERT_TRUE(icon.ok()) << icon.error().message;
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(icon->get(), &info));
  ASSERT_NE(info.hbmColor, nullptr) << "a colour icon, not a monochrome mask";
  BITMAP bitmap{};
  ASSERT_EQ(GetObjectW(info.hbmColor, sizeof bitmap, &bitmap), static_cast<int>(sizeof bitmap));
  const SIZE size = large_icon_size();
  EXPECT_EQ(bitmap.bmWidth, size.cx);
  EXPECT_EQ(bitmap.bmHeight, size.cy);
  EXPECT_EQ(bitmap.bmBitsPixel, 32);

  // The 32-bit image's alpha survives: see-through corners, an opaque middle.
  BITMAPINFO request{};
  request.bmiHeader.biSize = sizeof request.bmiHeader;
  request.bmiHeader.biWidth = bitmap.bmWidth;
  request.bmiHeader.biHeight = -bitmap.bmHeight;
  request.bmiHeader.biPlanes = 1;
  request.bmiHeader.biBitCount = 32;
  request.bmiHeader.biCompression = BI_RGB;
  std::vector<DWORD> pixels(static_cast<size_t>(bitmap.bmWidth) * bitmap.bmHeight);
  HDC screen = GetDC(nullptr);
  ASSERT_EQ(GetDIBits(screen, info.hbmColor, 0, static_cast<UINT>(bitmap.bmHeight), pixels.data(),
                      &request, DIB_RGB_COLORS),
            bitmap.bmHeight);
  ReleaseDC(nullptr, screen);
  const auto alpha = [&](int x, int y) {
    return pixels[static_cast<size_t>(y) * bitmap.bmWidth + x] >> 24;
  };
  EXPECT_EQ(alpha(0, 0), 0u);
  EXPECT_EQ(alpha(bitmap.bmWidth / 2, bitmap.bmHeight / 2), 255u);
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
}

TEST(ApplicationIcon, AMissingGroupIsAnErrorNotAnIcon) {
  auto icon = load_application_icon(nullptr, 1);
  ASSERT_FALSE(icon.ok());
  EXPECT_NE(icon.error().message.find("no application icon 1: "), std::string::npos)
      << icon.error().message;
}

TEST(Manifest, BringsVersion6OfTheCommonControls) {
  // The manifest's dependency makes the loader take comctl32 from the side-by-side assembly of
  // version 6 (a program without one gets system32's version 5). Wine's copy of it reports 5.81
  // from DllGetVersion, so the assembly the module came from is what tells.
  HMODULE controls = LoadLibraryW(L"comctl32.dll");
  ASSERT_NE(controls, nullptr);
  wchar_t path[MAX_PATH] = {};
  ASSERT_GT(GetModuleFileNameW(controls, path, MAX_PATH), 0u);
  std::wstring lower = path;
  for (wchar_t& c : lower)
    c = static_cast<wchar_t>(towlower(c));
  EXPECT_NE(lower.find(L"\\winsxs\\amd64_microsoft.windows.common-controls_6595b64144ccf1df_6."),
            std::wstring::npos)
      << platform::windows::narrow(path);
  FreeLibrary(controls);
}

}  // namespace
