#pragma once
// Taking a command's arguments from the JSON object a page sent, with the framework's texts for a missing or
// ill-typed argument. Arguments are taken in order; the first failure ends the binding and later takes are
// no-ops, so the error names the first bad argument only.
//
//   Args args(inv);
//   auto path = args.req<std::string>("path");
//   auto show = args.req<bool>("showHidden");
//   if (!args) return args.failure();
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "framework/ipc.hpp"

namespace kelo::fw {

// Conversions of one JSON value to an argument type: nothing on success, else the reader's description of the
// mismatch. Subsystems add overloads for their own records (found by argument-dependent lookup).
std::optional<std::string> convert_arg(const core::Json& v, std::string& out);
std::optional<std::string> convert_arg(const core::Json& v, bool& out);
std::optional<std::string> convert_arg(const core::Json& v, std::int32_t& out);
std::optional<std::string> convert_arg(const core::Json& v, std::uint32_t& out);
std::optional<std::string> convert_arg(const core::Json& v, std::int64_t& out);
std::optional<std::string> convert_arg(const core::Json& v, std::uint64_t& out);
std::optional<std::string> convert_arg(const core::Json& v, double& out);
std::optional<std::string> convert_arg(const core::Json& v, std::vector<std::string>& out);
std::optional<std::string> convert_arg(const core::Json& v, core::Json& out);

// "invalid type: string \"x\", expected a boolean" and friends, for record conversions of the subsystems.
std::string describe_json_value(const core::Json& v);
std::string invalid_type(const core::Json& v, std::string_view expected);
std::string invalid_value(const core::Json& v, std::string_view expected);

// Conversion of a JSON array of records with convert_arg for each element.
template <typename T>
std::optional<std::string> convert_arg(const core::Json& v, std::vector<T>& out) {
  if (!v.is_array()) return invalid_type(v, "a sequence");
  out.clear();
  out.reserve(v.size());
  for (const auto& item : v) {
    T element{};
    if (auto e = convert_arg(item, element)) return e;
    out.push_back(std::move(element));
  }
  return std::nullopt;
}

class Args {
 public:
  explicit Args(const Invocation& inv) : inv_(inv) {}

  template <typename T>
  T req(std::string_view key) {
    T out{};
    if (failed_) return out;
    const core::Json* member = find(key, /*required=*/true);
    if (!member) return out;
    if (auto e = convert_arg(*member, out)) fail(key, *e);
    return out;
  }

  // Absent or null: nothing. Present and ill-typed: a failure, not the default.
  template <typename T>
  std::optional<T> opt(std::string_view key) {
    if (failed_) return std::nullopt;
    const core::Json* member = find(key, /*required=*/false);
    if (!member || member->is_null()) return std::nullopt;
    T out{};
    if (auto e = convert_arg(*member, out)) {
      fail(key, *e);
      return std::nullopt;
    }
    return out;
  }

  explicit operator bool() const { return !failed_; }
  const std::string& error() const { return error_; }
  std::unexpected<std::string> failure() const { return std::unexpected(error_); }

 private:
  const core::Json* find(std::string_view key, bool required);
  void fail(std::string_view key, const std::string& detail);

  const Invocation& inv_;
  bool failed_ = false;
  std::string error_;
};

}  // namespace kelo::fw
