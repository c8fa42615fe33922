/*
 * Reads the first given form of an integer option and checks it against the table's range, then
 * against an optional bound worked out on demand; any refusal logs one line and yields the
 * default.
 */
#include "app/integer_option.h"

#include "app/integer_syntax.h"

namespace glim {

int32_t ReadIntegerOption(const OptionList& options, MessageLog& log, OptionId id,
                          const std::function<int64_t()>& upper_bound) {
  const OptionSpec& option = Option(id);
  const GivenForms given = FormsGiven(options, option);
  if (given.empty()) return option.default_value;
  const auto value = ReadInteger(given.front().value);
  if (!value) {
    // Text that is no number is logged under the form given or the long name, as the table says.
    const bool form_given = option.bad_value_name == BadValueName::FormGiven;
    log.WriteLog(BadValueLine(option, form_given ? given.front().name : option.long_name));
    return option.default_value;
  }
  if (*value < option.min_value || *value > option.max_value ||
      (upper_bound && *value > upper_bound())) {
    log.WriteLog(BadValueLine(option, option.long_name));
    return option.default_value;
  }
  return *value;
}

int32_t ReadIntegerOption(const OptionList& options, MessageLog& log, OptionId id) {
  return ReadIntegerOption(options, log, id, nullptr);
}

}  // namespace glim
