#include "output/save_capture.h"

#include <exception>

#include "core/path_syntax.h"
#include "gif/gif_image.h"
#include "gif/gif_settings.h"
#include "output/bmp_output.h"
#include "output/jpeg_output.h"
#include "output/png_writer.h"
#include "output/tiff_writer.h"

namespace glim {

namespace {

const char* FormatTag(OutputFormat format) {
  switch (format) {
    case OutputFormat::Jpg: return "JPG";
    case OutputFormat::Gif: return "GIF";
    case OutputFormat::Png: return "PNG";
    case OutputFormat::Tif: return "TIF";
    case OutputFormat::Bmp: break;
  }
  return "BMP";
}

// ASCII letters and digits stay; every other character becomes the delimiter.
void AppendWithDelimiter(std::string& out, const std::string& text, const std::string& delimiter) {
  for (const char c : text) {
    const bool keep = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (keep) {
      out += c;
    } else {
      out += delimiter;
    }
  }
}

void WriteImage(const JobSettings& s, const std::string& path, CaptureBitmap& image,
                Desktop& desktop) {
  switch (s.Format) {
    case OutputFormat::Jpg:
      SaveJpegFile(path, image, s.JpegQuality, s.JpegProgressive);
      return;
    case OutputFormat::Gif: {
      GifColorReduction = s.Palette;
      if (s.Palette == ColorReductionMethod::Optimized) GifReductionBits = s.ColorBits;
      GifDitherMethod = s.Dither;
      GifCompression = s.UseRle ? GifCompressionMethod::Rle : GifCompressionMethod::Lzw;
      TGIFImage gif;
      gif.Assign(image);
      gif.SaveToFile(path);
      return;
    }
    case OutputFormat::Png:
      SavePngFile(path, image);
      return;
    case OutputFormat::Tif:
      SaveTiffFile(path, image);
      return;
    case OutputFormat::Bmp:
      break;
  }
  SaveBmpFile(path, image, s.BmpDepth, desktop.GetDisplayBitsPerPixel());
}

}  // namespace

const char* FormatExtension(OutputFormat format) {
  switch (format) {
    case OutputFormat::Jpg: return ".jpg";
    case OutputFormat::Gif: return ".gif";
    case OutputFormat::Png: return ".png";
    case OutputFormat::Tif: return ".tif";
    case OutputFormat::Bmp: break;
  }
  return ".bmp";
}

std::string BuildBaseName(const JobSettings& s, int32_t capture_count, Desktop& desktop) {
  std::string base = WithoutExtension(s.FileName);
  if (s.SeriesCount > 0) {
    const int64_t n = int64_t{s.StartIndex} + capture_count;
    if (n < 100) base += '0';
    if (n < 10) base += '0';
    base += std::to_string(n);
  }
  if (s.AddDate) {
    AppendWithDelimiter(base, desktop.FormatShortDate(desktop.LocalNow()), s.Delimiter);
  }
  if (s.AddTime) {
    if (s.AddDate) base += s.Separator;
    AppendWithDelimiter(base, desktop.FormatLongTime(desktop.LocalNow()), s.Delimiter);
  }
  return base;
}

SaveOutcome SaveCapture(const JobSettings& s, int32_t capture_count, CaptureBitmap& image,
                        Desktop& desktop, MessageLog& log) {
  if (FileNamePart(s.FileName).empty()) {
    log.WriteLog("File name is not specified.");
    return SaveOutcome::NotNamed;
  }
  const std::string base = BuildBaseName(s, capture_count, desktop);

  // The extension is appended to the base name: the file name's own
  // extension was removed once already, and a dot from the name, the
  // delimiter or the separator must not cut the name a second time.
  const std::string output_path = base + FormatExtension(s.Format);
  std::string write_path = output_path;
  const std::string folder = FolderPart(base);
  if (!folder.empty()) {
    const std::string full = desktop.FullFolderPath(folder);
    if (!desktop.CreateFolderTree(full)) {
      log.WriteLog("Failed to locate or create folder " + full);
      return SaveOutcome::Failed;
    }
    log.WriteLog("Folder: " + full);
    write_path = full + FileNamePart(output_path);
  }

  try {
    WriteImage(s, write_path, image, desktop);
  } catch (...) {
    log.WriteLog(std::string("Failed to save ") + FormatTag(s.Format) + " file " + output_path);
    return SaveOutcome::Failed;
  }
  return SaveOutcome::Saved;
}

}  // namespace glim
