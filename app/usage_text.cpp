/*
 * Builds the usage from kOptionTable once and hands out a pointer to it. The table is walked in
 * order, with a heading before each run of options of one section and one padded line per option.
 * UsageText keeps the string in a function-local static, so the pointer stays valid until static
 * objects are destroyed.
 */
#include "app/usage_text.h"

#include <algorithm>
#include <string>

#include "app/option_table.h"

namespace glim {

namespace {

// Where the descriptions begin: past the longest name, "/window=TITLE, /win".
constexpr size_t kDescriptionColumn = 25;

const char* SectionTitle(UsageSection section) {
  switch (section) {
    case UsageSection::Capture:
      return "Capture";
    case UsageSection::Series:
      return "Series and file names";
    case UsageSection::Formats:
      return "Output formats";
    case UsageSection::Program:
      return "Log, option dump, version, help";
  }
  return "";
}

std::string MakeUsageText() {
  std::string text =
      "Usage: glim [option ...]\n"
      "       glim SCRIPT-FILE\n";
  for (size_t i = 0; i < kOptionTable.size(); ++i) {
    const OptionSpec& option = kOptionTable[i];
    // Only the entry before is compared, so a section's options must stand together, or its
    // heading appears twice.
    if (i == 0 || kOptionTable[i - 1].section != option.section) {
      text += '\n';
      text += SectionTitle(option.section);
      text += '\n';
    }
    std::string line = "  " + UsageName(option);
    // At least two blanks: they end the name column.
    line.resize(std::max(line.size() + 2, kDescriptionColumn), ' ');
    // A line of 10 characters was padded to 25, one of 24 to 26.
    line += option.help;
    text += line;
    text += '\n';
  }
  text += "\nThe manual: man glim, or glim ";
  text += Option(OptionId::Help).long_name;
  text += ".\n";
  return text;
}

}  // namespace

const char* UsageText() {
  static const std::string text = MakeUsageText();
  return text.c_str();
}

}  // namespace glim
