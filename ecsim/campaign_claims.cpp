#include "ecsim/campaign_claims.h"

#include <nlohmann/json.hpp>

#include <cstdlib>

namespace ecsim {
namespace {

// The printed text as lines: colour codes dropped, '\r' and '\n' both end one.
std::vector<std::string> printed_lines(const std::string& output) {
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < output.size(); ++i) {
    const char c = output[i];
    if (c == '\033' && i + 1 < output.size() && output[i + 1] == '[') {
      i += 2;
      while (i < output.size() && !(output[i] >= '@' && output[i] <= '~')) ++i;
      continue;
    }
    if (c == '\r' || c == '\n') {
      if (!line.empty()) lines.push_back(line);
      line.clear();
      continue;
    }
    line += c;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

bool read_range(const nlohmann::json& value, std::vector<ClaimedRange>& out) {
  if (!value.is_array() || value.size() != 2 || !value[0].is_number_unsigned() ||
      !value[1].is_number_unsigned()) {
    return false;
  }
  out.push_back({value[0].get<uint32_t>(), value[1].get<uint32_t>()});
  return true;
}

std::string range_text(const char* what, const std::vector<ClaimedRange>& ranges) {
  if (ranges.empty()) return std::string(what) + " nothing";
  char text[64];
  std::snprintf(text, sizeof text, "%s 0x%X-0x%X", what, ranges[0].first, ranges[0].last);
  return text;
}

StateClaim record_state(const nlohmann::json& state) {
  StateClaim claim;
  if (!state.is_object()) return claim;
  claim.present = true;
  if (state.contains("flash_mode") && state["flash_mode"].is_string()) {
    claim.flash_mode = state["flash_mode"].get<std::string>();
  }
  if (state.contains("erased")) read_range(state["erased"], claim.erased);
  if (state.contains("written")) read_range(state["written"], claim.written);
  claim.verified =
      state.contains("verified") && state["verified"].is_boolean() && state["verified"].get<bool>();
  claim.unknown_extent = state.contains("earlier_run") && state["earlier_run"].is_boolean() &&
                         state["earlier_run"].get<bool>();
  claim.unchanged = claim.erased.empty() && claim.written.empty() && !claim.unknown_extent;
  claim.text = "flash_mode " + (claim.flash_mode.empty() ? "-" : claim.flash_mode) + ", " +
               range_text("erased", claim.erased) + ", " + range_text("written", claim.written) +
               (claim.verified ? ", verified" : "") +
               (claim.unknown_extent ? ", earlier run: changes of unknown extent" : "");
  return claim;
}

}  // namespace

StateClaim parse_state_line(const std::string& line) {
  StateClaim claim;
  const size_t at = line.find("State: ");
  if (at == std::string::npos) return claim;
  claim.present = true;
  claim.text = line.substr(at);
  const std::string state = claim.text;
  if (state.find("flash mode was not entered") != std::string::npos) {
    claim.flash_mode = "not_entered";
  } else if (state.find("flash mode was left") != std::string::npos) {
    claim.flash_mode = "left";
  } else if (state.find("may still be in flash mode") != std::string::npos) {
    claim.flash_mode = "maybe_entered";
  }
  claim.unchanged = state.find("the flash is unchanged") != std::string::npos;
  claim.unknown_extent = state.find("unfinished writes") != std::string::npos;
  claim.verified = state.find("written and verified") != std::string::npos;
  // "erased 0xA-0xB" and "written 0xC-0xD", wherever they stand.
  for (const char* word : {"erased 0x", "written 0x"}) {
    size_t at_word = 0;
    while ((at_word = state.find(word, at_word)) != std::string::npos) {
      const char* from = state.c_str() + at_word + std::char_traits<char>::length(word);
      char* end = nullptr;
      const unsigned long first = std::strtoul(from, &end, 16);
      at_word += 1;
      if (end == from || end[0] != '-' || end[1] != '0' || end[2] != 'x') continue;
      char* end2 = nullptr;
      const unsigned long last = std::strtoul(end + 3, &end2, 16);
      if (end2 == end + 3) continue;
      const ClaimedRange r{static_cast<uint32_t>(first), static_cast<uint32_t>(last)};
      (word[0] == 'e' ? claim.erased : claim.written).push_back(r);
    }
  }
  return claim;
}

RunClaims read_claims(const std::string& record_text, const std::string& output) {
  RunClaims claims;
  const std::vector<std::string> lines = printed_lines(output);
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    if (it->find("State: ") != std::string::npos) {
      claims.state_line = parse_state_line(*it);
      break;
    }
  }
  if (!lines.empty()) claims.last_line = lines.back();
  // The last complete line of the record file: this run's.
  std::string last;
  size_t start = 0;
  while (start < record_text.size()) {
    size_t end = record_text.find('\n', start);
    if (end == std::string::npos) end = record_text.size();
    if (end > start) last = record_text.substr(start, end - start);
    start = end + 1;
  }
  if (last.empty()) return claims;
  const nlohmann::json record = nlohmann::json::parse(last, nullptr, false);
  if (!record.is_object()) return claims;
  claims.record = true;
  if (record.contains("outcome") && record["outcome"].is_string()) {
    claims.outcome = record["outcome"].get<std::string>();
  }
  if (record.contains("reason") && record["reason"].is_string()) {
    claims.reason = record["reason"].get<std::string>();
  }
  if (record.contains("exit_status") && record["exit_status"].is_number_integer()) {
    claims.record_exit_status = record["exit_status"].get<int>();
  }
  if (record.contains("state")) claims.record_state = record_state(record["state"]);
  return claims;
}

}  // namespace ecsim
