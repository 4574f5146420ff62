#pragma once
// The expected texts of tests/texts/expected.json, the one place the tests
// spell what the programs print. Keys are program.group.slot
// ("trellictool_uefi.run.verify_done"). An unknown key throws, which fails
// the test that asked.
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tests::texts {

// Every slot by its key; nullopt where the program prints no such line.
const std::map<std::string, std::optional<std::string>, std::less<>>& all();

// The slot as the product spells it (a format string); throws for a slot
// that holds no line.
const std::string& raw(std::string_view key);
// The same in UTF-16, as the UEFI tool's console receives it.
std::u16string wide(std::string_view key);

// The line as printed: the slot with the arguments put in by the C library's
// formatter (the UEFI console's %a and %r take a narrow string: the text
// they print).
std::string printed(const char* key, ...);
std::u16string printed_wide(const char* key, ...);

}  // namespace tests::texts
