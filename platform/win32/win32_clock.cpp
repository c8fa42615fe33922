/*
 * Reads the local clock into a std::tm and turns such a value into date or time text in the user's
 * own formats. Both text functions convert to a SYSTEMTIME first and share one helper, which calls
 * the system once for the size and again for the text; when either call fails, the result is an
 * empty string.
 */
#include "platform/win32/win32_clock.h"

#include <windows.h>

namespace glim {

namespace {

// std::tm counts years from 1900 and months from 0, SYSTEMTIME does neither: tm_year 124 with
// tm_mon 0 becomes 2024 and 1.
SYSTEMTIME ToSystemTime(const std::tm& when) {
  SYSTEMTIME t{};
  t.wYear = static_cast<WORD>(when.tm_year + 1900);
  t.wMonth = static_cast<WORD>(when.tm_mon + 1);
  t.wDayOfWeek = static_cast<WORD>(when.tm_wday);
  t.wDay = static_cast<WORD>(when.tm_mday);
  t.wHour = static_cast<WORD>(when.tm_hour);
  t.wMinute = static_cast<WORD>(when.tm_min);
  t.wSecond = static_cast<WORD>(when.tm_sec);
  return t;
}

// Both format functions answer the size they need when given no buffer.
template <typename Format>
std::string FormatWith(Format format) {
  const int needed = format(nullptr, 0);
  if (needed <= 0) return {};
  std::string text(static_cast<size_t>(needed), '\0');
  const int n = format(text.data(), needed);
  if (n <= 0) return {};
  text.resize(static_cast<size_t>(n - 1));  // n counts the terminating NUL
  return text;
}

}  // namespace

std::tm Win32LocalNow() {
  SYSTEMTIME t{};
  GetLocalTime(&t);
  std::tm when{};
  when.tm_year = t.wYear - 1900;
  when.tm_mon = t.wMonth - 1;
  when.tm_mday = t.wDay;
  when.tm_wday = t.wDayOfWeek;
  when.tm_hour = t.wHour;
  when.tm_min = t.wMinute;
  when.tm_sec = t.wSecond;
  // GetLocalTime does not tell whether daylight saving applies; -1 marks that as unknown.
  when.tm_isdst = -1;
  return when;
}

std::string Win32ShortDateText(const std::tm& when) {
  const SYSTEMTIME t = ToSystemTime(when);
  return FormatWith([&t](char* buffer, int size) {
    return GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &t, nullptr, buffer, size);
  });
}

std::string Win32LongTimeText(const std::tm& when) {
  const SYSTEMTIME t = ToSystemTime(when);
  // No flags: the user's time format, seconds included.
  return FormatWith([&t](char* buffer, int size) {
    return GetTimeFormatA(LOCALE_USER_DEFAULT, 0, &t, nullptr, buffer, size);
  });
}

}  // namespace glim
