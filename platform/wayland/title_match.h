#pragma once

namespace glim {

// How /win picks a window by its title on Wayland, whichever list it reads
// (the compositor's toplevels, sway's tree): among the windows the test
// `matches` takes (the exact title, and the app id where it is known), the
// one with the focus; when none has it, the first one listed. `end` when
// none matches.
template <typename Iterator, typename Matches, typename Focused>
Iterator PickWindowByTitle(Iterator begin, Iterator end, Matches matches, Focused focused) {
  Iterator first = end;
  for (Iterator it = begin; it != end; ++it) {
    if (!matches(*it)) continue;
    if (focused(*it)) return it;
    if (first == end) first = it;
  }
  return first;
}

}  // namespace glim
