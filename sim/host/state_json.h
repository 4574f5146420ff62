#pragma once
// Saving and loading the machine's plain-data parts as JSON, field by field
// through their visit() lists, so that nothing is stored as an opaque blob.
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <type_traits>
#include <utility>

#include <nlohmann/json.hpp>

#include "sim/core/machine_config.h"
#include "sim/host/sim_machine.h"

namespace sim {

// The saved machine's format version: it changes only when a saved field
// changes meaning; fields added later are read as absent by older machines.
constexpr int kMachineFormatVersion = 1;

class JsonWriter {
 public:
  explicit JsonWriter(nlohmann::json& out) : out_(out) {}
  template <class T>
  void operator()(const char* name, T& field) {
    if constexpr (std::is_array_v<T>) {
      nlohmann::json list = nlohmann::json::array();
      for (auto& item : field) list.push_back(static_cast<uint64_t>(item));
      out_[name] = list;
    } else if constexpr (std::is_same_v<T, bool>) {
      out_[name] = field;
    } else {
      // Numbers are stored as unsigned 64-bit values and the reader refuses negative ones, so the
      // lists must hold unsigned fields only.
      out_[name] = static_cast<uint64_t>(field);
    }
  }
  template <class Part>
  void group(const char* name, Part& part) {
    nlohmann::json sub = nlohmann::json::object();
    JsonWriter writer(sub);
    part.visit(writer);
    out_[name] = sub;
  }

 private:
  nlohmann::json& out_;
};

class JsonReader {
 public:
  JsonReader(const nlohmann::json& in, std::string where) : in_(in), where_(std::move(where)) {}
  // A field the saved machine lacks (it was saved before the field came)
  // keeps its value: the default of a new machine.
  template <class T>
  void operator()(const char* name, T& field) {
    known_.insert(name);
    if (!in_.is_object() || !in_.contains(name)) return;
    const nlohmann::json& value = in_.at(name);
    if constexpr (std::is_array_v<T>) {
      constexpr size_t n = std::extent_v<T>;
      if (!value.is_array() || value.size() != n) {
        throw Error(where_ + ": \"" + name + "\" must be a list of " + std::to_string(n));
      }
      for (size_t i = 0; i < n; ++i) field[i] = number<std::remove_extent_t<T>>(value[i], name);
    } else {
      field = number<T>(value, name);
    }
  }
  // An absent group keeps every field's default. A key this build does not
  // know comes from a newer build: refused, never dropped unread.
  template <class Part>
  void group(const char* name, Part& part) {
    known_.insert(name);
    if (!in_.is_object()) throw Error(where_ + " is not an object");
    if (!in_.contains(name)) return;
    const nlohmann::json& sub = in_.at(name);
    if (!sub.is_object()) throw Error(where_ + ": \"" + name + "\" is not an object");
    JsonReader reader(sub, where_ + "." + name);
    part.visit(reader);
    reader.refuse_unknown();
  }
  // Throws Error naming the first key no visit asked for.
  void refuse_unknown() const {
    if (!in_.is_object()) return;
    for (const auto& item : in_.items()) {
      if (!known_.count(item.key())) {
        throw Error(where_ + ": \"" + item.key() + "\" is not a field of machine format version " +
                    std::to_string(kMachineFormatVersion) +
                    " (saved by a newer build?); this build does not load it");
      }
    }
  }
  // Keys read outside visit() lists (the document's own header).
  void know(const char* name) { known_.insert(name); }

 private:
  template <class T>
  T number(const nlohmann::json& value, const char* name) {
    if constexpr (std::is_same_v<T, bool>) {
      // A switch may be true or false or a number: 0 is false, 2 is true.
      if (value.is_boolean()) return value.get<bool>();
    }
    // Negative numbers, fractions (even 1.0) and strings are refused; a non-negative number held
    // as signed is accepted.
    if (!value.is_number_unsigned() && !(value.is_number_integer() && value.get<int64_t>() >= 0)) {
      throw Error(where_ + ": \"" + name + "\" is not a number");
    }
    const uint64_t n = value.get<uint64_t>();
    if constexpr (std::is_same_v<T, bool>) {
      return n != 0;
    } else {
      // For a uint8_t, 255 passes and 256 throws. numeric_limits gives 0 for an enum, so every
      // value but 0 would be refused; enums must go through an integer, as FaultFields does with
      // ack.
      if (n > static_cast<uint64_t>(std::numeric_limits<T>::max())) {
        throw Error(where_ + ": \"" + name + "\" is out of range");
      }
      return static_cast<T>(n);
    }
  }

  const nlohmann::json& in_;
  std::string where_;
  std::set<std::string> known_;
};

// The saved fields of Config and Faults are their own visit() lists
// (machine_config.h); the loader checks here what a plain number cannot say.
struct ConfigFields {
  sim::Config& c;
  template <class V>
  void visit(V& v) {
    c.visit(v);
  }
};

struct FaultFields {
  sim::Faults& f;
  template <class V>
  void visit(V& v) {
    f.visit(v);
    if (static_cast<uint8_t>(f.ack) > 2) throw Error("faults.ack is not 0, 1 or 2");
    if (f.stuck_count > sim::kMaxStuckBits) {
      throw Error("faults.stuck_count is more than the " + std::to_string(sim::kMaxStuckBits) +
                  " stuck-bit entries a machine holds");
    }
  }
};

}  // namespace sim
