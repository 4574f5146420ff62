#pragma once
// The expected texts of tests/texts/expected.json, the one place the tests
// spell what the programs print. Keys are program.group.slot
// ("trellictool_uefi.run.verify_done"). An unknown key throws, which fails
// the test that asked.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace tests::texts {

// Every slot by its key; nullopt where the program prints no such line.
const std::map<std::string, std::optional<std::string>, std::less<>>& all();

// The slot as the product spells it (a format string); throws for a slot
// that holds no line.
const std::string& raw(std::string_view key);
// The same in UTF-16, as the UEFI tool's console receives it.
std::u16string wide(std::string_view key);

// One argument of a printed line as the caller gave it: an integer (any
// integer type, a character or an enumeration) or a text.
struct Arg {
  enum class Kind { integer, text };
  Kind kind;
  bool is_signed = false;
  long long signed_value = 0;
  unsigned long long unsigned_value = 0;
  std::string text;
};

namespace detail {
template <typename>
inline constexpr bool kNotAnArgument = false;

template <typename T>
Arg argument(const T& value) {
  if constexpr (std::is_enum_v<T>) {
    return argument(static_cast<std::underlying_type_t<T>>(value));
  } else if constexpr (std::is_same_v<T, bool>) {
    static_assert(kNotAnArgument<T>, "a printed line takes integers and texts, not a bool");
  } else if constexpr (std::is_integral_v<T>) {
    return Arg{Arg::Kind::integer,
               std::is_signed_v<T>,
               static_cast<long long>(value),
               static_cast<unsigned long long>(value),
               {}};
  } else if constexpr (std::is_pointer_v<std::decay_t<T>> &&
                       std::is_convertible_v<const T&, const char*>) {
    const char* text = value;
    return Arg{Arg::Kind::text, false, 0, 0, text == nullptr ? "(null)" : text};
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    return Arg{Arg::Kind::text, false, 0, 0, std::string(std::string_view(value))};
  } else {
    static_assert(kNotAnArgument<T>, "a printed line takes integers and texts");
  }
}

// The slot with the arguments put in; throws, naming the slot, what its
// conversions take and what was given, when the count or a kind differs.
std::string format(std::string_view key, const std::vector<Arg>& args);
}  // namespace detail

// The line as printed: the slot with the arguments put in as the programs'
// formatter does (the UEFI console's %a and %r take a narrow string: the
// text they print). The count of the arguments and the kind of each (an
// integer for %d %u %x %X %o %c, a text for %s %a %r) must match the slot's
// conversions, and an integer must fit its conversion's width; otherwise the
// call throws, which fails the test that asked.
template <typename... Args>
std::string printed(std::string_view key, const Args&... args) {
  return detail::format(key, {detail::argument(args)...});
}
std::u16string widen(const std::string& text);
template <typename... Args>
std::u16string printed_wide(std::string_view key, const Args&... args) {
  return widen(printed(key, args...));
}

}  // namespace tests::texts
