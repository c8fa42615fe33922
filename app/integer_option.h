#pragma once

#include <cstdint>
#include <functional>

#include "app/option_list.h"
#include "app/option_table.h"
#include "core/message_log.h"

namespace glim {

// The value of an integer option with a fixed range: the table's default when
// the option is not given, and also, with the option's line in the log, when
// the value given is not a number or lies outside [min_value, max_value].
// `upper_bound` narrows the table's upper bound (the number of monitors); it
// is asked only for a number not below the range.
[[nodiscard]] int32_t ReadIntegerOption(const OptionList& options, MessageLog& log, OptionId id,
                                        const std::function<int64_t()>& upper_bound);
[[nodiscard]] int32_t ReadIntegerOption(const OptionList& options, MessageLog& log, OptionId id);

}  // namespace glim
