#include "platform/win32/win32_shell.h"

#include <objbase.h>
#include <shellapi.h>
#include <windows.h>

#include <cstdint>

namespace glim {

bool OpenWithShell(const std::string& path) {
  if (path.find('\0') != std::string::npos) return false;
  // Some shell extensions that open a file are COM objects: ShellExecute
  // wants COM set up on the calling thread.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  // glim has no window of its own: the desktop owns whatever the shell shows
  // (the viewer's first window, an error box), as it owns glim's message boxes.
  const HINSTANCE result =
      ShellExecuteA(GetDesktopWindow(), "open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  if (SUCCEEDED(com)) CoUninitialize();
  // Values of 32 and less are error codes.
  return reinterpret_cast<intptr_t>(result) > 32;
}

void ShowWin32MessageBox(const std::string& text, const std::string& caption, MessageIcon icon) {
  const UINT flags = MB_OK | (icon == MessageIcon::Warning ? MB_ICONWARNING : 0);
  MessageBoxA(GetDesktopWindow(), text.c_str(), caption.c_str(), flags);
}

std::string Win32ProgramPath() {
  std::string path(MAX_PATH, '\0');
  for (;;) {
    const DWORD n = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return "glim.exe";
    // A full buffer means the path was cut short.
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    if (path.size() >= 32768) return "glim.exe";
    path.resize(path.size() * 2);
  }
}

}  // namespace glim
