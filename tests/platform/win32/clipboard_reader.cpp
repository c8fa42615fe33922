// Reads the clipboard as another program would after glim has ended:
//   glim_clipboard_reader OUT.bmp
// writes the CF_BITMAP it finds as a 32-bit BMP file and prints "palette N"
// when a CF_PALETTE of N entries is there too. Exit status 3 when there is
// no bitmap, 4 when the clipboard cannot be opened.
#include <windows.h>

#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  if (!OpenClipboard(nullptr)) return 4;
  HBITMAP bitmap = static_cast<HBITMAP>(GetClipboardData(CF_BITMAP));
  if (!bitmap) {
    CloseClipboard();
    return 3;
  }
  HPALETTE palette = static_cast<HPALETTE>(GetClipboardData(CF_PALETTE));
  if (palette) std::printf("palette %u\n", GetPaletteEntries(palette, 0, 0, nullptr));
  BITMAP b{};
  GetObjectA(bitmap, sizeof b, &b);
  BITMAPINFOHEADER header{};
  header.biSize = sizeof header;
  header.biWidth = b.bmWidth;
  header.biHeight = b.bmHeight;  // rows bottom first, as most BMP files have them
  header.biPlanes = 1;
  header.biBitCount = 32;
  header.biCompression = BI_RGB;
  std::vector<unsigned char> pixels(static_cast<size_t>(b.bmWidth) * b.bmHeight * 4);
  HDC screen = GetDC(nullptr);
  GetDIBits(screen, bitmap, 0, static_cast<UINT>(b.bmHeight), pixels.data(),
            reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  CloseClipboard();
  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42;  // "BM"
  file.bfOffBits = sizeof file + sizeof header;
  file.bfSize = static_cast<DWORD>(file.bfOffBits + pixels.size());
  FILE* out = std::fopen(argv[1], "wb");
  if (!out) return 5;
  std::fwrite(&file, sizeof file, 1, out);
  std::fwrite(&header, sizeof header, 1, out);
  std::fwrite(pixels.data(), 1, pixels.size(), out);
  std::fclose(out);
  return 0;
}
