// The expected texts (tests/texts/expected.json) against the texts the
// programs hold, slot by slot, where the two can be compared directly: a
// text changed in one place and not the other fails here, before any test
// that runs a program over it.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "ec/flash_plan.h"
#include "ec/flash_update_form.h"
#include "ec/spi_part_check.h"
#include "support/expected_texts.h"
#include "trellictool/messages.h"
#include "trellictool/run_form.h"
#include "trellictool_uefi/run_form.h"

namespace {

using tests::texts::all;

std::optional<std::string> narrow(const char* text) {
  return text != nullptr ? std::optional<std::string>(text) : std::nullopt;
}

std::optional<std::string> narrow(const char16_t* text) {
  if (text == nullptr) return std::nullopt;
  std::string out;
  for (; *text != 0; ++text) {
    if (*text >= 0x80) return "(a character outside ASCII)";
    out.push_back(static_cast<char>(*text));
  }
  return out;
}

std::optional<std::string> slot(const std::string& key) {
  const auto at = all().find(key);
  if (at == all().end()) {
    ADD_FAILURE() << key << ": no such slot in the fixture";
    return "(missing)";
  }
  return at->second;
}

template <typename Char>
struct RunSlot {
  const char* name;
  const Char* ec::RunTexts<Char>::*field;
};

template <typename Char>
constexpr RunSlot<Char> kRunSlots[] = {
    {"erase_progress", &ec::RunTexts<Char>::erase_progress},
    {"erase_done", &ec::RunTexts<Char>::erase_done},
    {"program_progress", &ec::RunTexts<Char>::program_progress},
    {"program_done", &ec::RunTexts<Char>::program_done},
    {"verify_progress", &ec::RunTexts<Char>::verify_progress},
    {"verify_done", &ec::RunTexts<Char>::verify_done},
    {"difference", &ec::RunTexts<Char>::difference},
    {"verify_failed", &ec::RunTexts<Char>::verify_failed},
    {"success", &ec::RunTexts<Char>::success},
    {"stop_reason", &ec::RunTexts<Char>::stop_reason},
    {"line_break", &ec::RunTexts<Char>::line_break},
    {"stop_state", &ec::RunTexts<Char>::stop_state},
    {"verify_state", &ec::RunTexts<Char>::verify_state},
};

struct StateSlot {
  const char* name;
  const char* ec::StopStateTexts::*field;
};

constexpr StateSlot kStateSlots[] = {
    {"line", &ec::StopStateTexts::line},
    {"not_entered", &ec::StopStateTexts::not_entered},
    {"left", &ec::StopStateTexts::left},
    {"maybe_entered", &ec::StopStateTexts::maybe_entered},
    {"unchanged", &ec::StopStateTexts::unchanged},
    {"erased", &ec::StopStateTexts::erased},
    {"written", &ec::StopStateTexts::written},
    {"erased_written", &ec::StopStateTexts::erased_written},
    {"verified", &ec::StopStateTexts::verified},
    {"safe", &ec::StopStateTexts::safe},
    {"power_cycle", &ec::StopStateTexts::power_cycle},
    {"image_placed", &ec::StopStateTexts::image_placed},
    {"run_again", &ec::StopStateTexts::run_again},
    {"differs", &ec::StopStateTexts::differs},
    {"check_failed", &ec::StopStateTexts::check_failed},
    {"earlier_mode", &ec::StopStateTexts::earlier_mode},
    {"earlier_flash", &ec::StopStateTexts::earlier_flash},
    {"earlier_left", &ec::StopStateTexts::earlier_left},
    {"earlier_held", &ec::StopStateTexts::earlier_held},
};

// Every slot of a group the fixture holds is one the product has: a slot
// added or renamed on one side only fails here.
void expect_group_is(const std::string& group, const std::set<std::string>& names) {
  std::set<std::string> in_fixture;
  for (const auto& [key, text] : all()) {
    if (key.starts_with(group)) in_fixture.insert(key.substr(group.size()));
  }
  EXPECT_EQ(in_fixture, names) << group;
}

template <typename Char>
void expect_run_texts(const std::string& program, const ec::RunTexts<Char>& texts) {
  std::set<std::string> names;
  for (const auto& s : kRunSlots<Char>) {
    const std::string key = program + ".run." + s.name;
    EXPECT_EQ(narrow(texts.*s.field), slot(key)) << key;
    names.insert(s.name);
  }
  expect_group_is(program + ".run.", names);
}

void expect_state_texts(const std::string& program, const ec::StopStateTexts& texts) {
  std::set<std::string> names;
  for (const auto& s : kStateSlots) {
    const std::string key = program + ".state." + s.name;
    EXPECT_EQ(narrow(texts.*s.field), slot(key)) << key;
    names.insert(s.name);
  }
  expect_group_is(program + ".state.", names);
}

TEST(TextsFixture, TrellicToolFormMatchesTheFixture) {
  ASSERT_NE(trellictool::RUN_FORM.narrow_texts, nullptr);
  expect_run_texts("trellictool", *trellictool::RUN_FORM.narrow_texts);
  expect_state_texts("trellictool", *trellictool::RUN_FORM.state_texts);
}

TEST(TextsFixture, TrellicToolUefiFormMatchesTheFixture) {
  ASSERT_NE(trellictool_uefi::RUN_FORM.wide_texts, nullptr);
  expect_run_texts("trellictool_uefi", *trellictool_uefi::RUN_FORM.wide_texts);
  expect_state_texts("trellictool_uefi", *trellictool_uefi::RUN_FORM.state_texts);
}

// TrellicTool's own lines; the rest of the lines groups (the host pieces'
// lines, TrellicToolUefi's lines spelled inside its entry) are checked by
// the tests that run the program.
TEST(TextsFixture, TrellicToolLinesMatchTheFixture) {
  const struct {
    const char* slot;
    const char* text;
  } cases[] = {
      {"title", trellictool::TITLE},
      {"driver_load_failed", trellictool::DRIVER_LOAD_FAILED},
      {"driver_not_open", trellictool::DRIVER_NOT_OPEN},
      {"driver_check_failed", trellictool::DRIVER_CHECK_FAILED},
      {"driver_ready", trellictool::DRIVER_READY},
      {"config_failed", trellictool::CONFIG_FAILED},
      {"image_failed", trellictool::IMAGE_FAILED},
      {"ssid_failed", trellictool::SSID_FAILED},
      {"ssid_compared", trellictool::SSID_COMPARED},
      {"ssid_setting_unread", trellictool::SSID_SETTING_UNREAD},
      {"ssid_hint_no_answer", trellictool::SSID_HINT_NO_ANSWER},
      {"ssid_hint_zero", trellictool::SSID_HINT_ZERO},
      {"part_too_small", ec::PART_TOO_SMALL},
      {"plan_then_key", trellictool::PLAN_THEN_KEY},
      {"plan_then_power_off", trellictool::PLAN_THEN_POWER_OFF},
  };
  for (const auto& c : cases) {
    const std::string key = std::string("trellictool.lines.") + c.slot;
    EXPECT_EQ(narrow(c.text), slot(key)) << key;
  }
}

// The plan's lines, the same for every program; the modelled-time line is
// the host record's and checked by the end-to-end plan table.
TEST(TextsFixture, PlanLinesMatchTheFixture) {
  const struct {
    const char* slot;
    const char* ec::PlanTexts::*field;
  } cases[] = {
      {"header", &ec::PlanTexts::header},
      {"erase", &ec::PlanTexts::erase},
      {"area_erase", &ec::PlanTexts::area_erase},
      {"erase_count", &ec::PlanTexts::erase_count},
      {"erase_range", &ec::PlanTexts::erase_range},
      {"program", &ec::PlanTexts::program},
      {"page_program", &ec::PlanTexts::page_program},
      {"aai_word", &ec::PlanTexts::aai_word},
      {"aai_byte", &ec::PlanTexts::aai_byte},
      {"program_range", &ec::PlanTexts::program_range},
      {"verify", &ec::PlanTexts::verify},
      {"verify_range", &ec::PlanTexts::verify_range},
      {"more_ranges", &ec::PlanTexts::more_ranges},
      {"unprotect", &ec::PlanTexts::unprotect},
      {"leave_done", &ec::PlanTexts::leave_done},
      {"leave", &ec::PlanTexts::leave},
      {"restarts", &ec::PlanTexts::restarts},
      {"no_reset", &ec::PlanTexts::no_reset},
      {"go_ahead", &ec::PlanTexts::go_ahead},
  };
  std::set<std::string> names{"modelled_time"};
  for (const auto& c : cases) {
    const std::string key = std::string("plan.") + c.slot;
    EXPECT_EQ(narrow(ec::PLAN_TEXTS.*c.field), slot(key)) << key;
    names.insert(c.slot);
  }
  expect_group_is("plan.", names);
}

}  // namespace
