// Test support: drives an entity's reply reader over its whole field table with one reply per
// field and case (present, missing, null, wrong type, non-numeric, huge ids) and checks each
// field against the reading rule it is documented with. Test code only; any single thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/json.h"
#include "platform/core/value.h"

namespace entitytest {

enum class Rule {
  Int,          // whole integer kept, anything else the fallback
  Float,        // whole decimal kept, anything else the fallback
  Text,         // "", "<null>", "<N/A>" and missing read ""
  Raw,          // the text form as is; missing reads ""
  EmptyOr,      // the fallback for missing or ""
  EmptyOrNull,  // the fallback for missing, "" or null
  OneLineOr,    // the fallback for missing, "", null, "<null>" and "<N/A>"; else without "\n"
};

struct Case {
  const char* name;
  const char* json;  // nullptr: the key is missing
};

inline const std::vector<Case>& textCases() {
  static const std::vector<Case> cases = {
      {"digits text", "\"42\""},
      {"number", "42"},
      {"negative", "-7"},
      {"decimal", "12.5"},
      {"huge id", "123456789012345678901234567890"},
      {"non-numeric", "\"12a\""},
      {"text", "\"Ann 安\""},
      {"null", "null"},
      {"N/A", "\"<N/A>\""},
      {"null text", "\"<null>\""},
      {"empty", "\"\""},
      {"true", "true"},
      {"array", "[1,\"x\"]"},
      {"object", "{\"a\":1}"},
      {"missing", nullptr},
  };
  return cases;
}

inline pf::Value replyWith(const std::string& key, const char* json) {
  if (!json) return pf::json::parse("{}").value();
  pf::Value reply = pf::Value::dict();
  reply.set(key, pf::json::parse(json).value());
  return reply;
}

inline std::string expected(Rule rule, const std::string& fallback, const char* json) {
  if (!json) {
    if (rule == Rule::Int || rule == Rule::Float || rule == Rule::EmptyOr || rule == Rule::EmptyOrNull ||
        rule == Rule::OneLineOr)
      return fallback;
    return "";
  }
  // A bare integer must come back with exactly the digits that were sent.
  std::string sent(json);
  bool bareInteger = sent.find_first_not_of("-0123456789") == std::string::npos;
  std::string text = bareInteger ? sent : pf::json::parse(json).value().description();
  auto pureInt = [](const std::string& t) {
    std::size_t i = (!t.empty() && (t[0] == '-' || t[0] == '+')) ? 1 : 0;
    return i < t.size() && t.find_first_not_of("0123456789", i) == std::string::npos;
  };
  auto pureFloat = [&](const std::string& t) {
    if (pureInt(t)) return true;
    std::size_t dot = t.find('.');
    return dot != std::string::npos && pureInt(t.substr(0, dot)) && pureInt(t.substr(dot + 1));
  };
  switch (rule) {
    case Rule::Int: return pureInt(text) ? text : fallback;
    case Rule::Float: return pureFloat(text) ? text : fallback;
    case Rule::Text: return (text.empty() || text == "<null>" || text == "<N/A>") ? "" : text;
    case Rule::Raw: return text;
    case Rule::EmptyOr: return text.empty() ? fallback : text;
    case Rule::EmptyOrNull: return (text.empty() || text == "<null>") ? fallback : text;
    case Rule::OneLineOr: {
      if (text.empty() || text == "<null>" || text == "<N/A>") return fallback;
      std::string oneLine;
      for (char c : text)
        if (c != '\n') oneLine += c;
      return oneLine;
    }
  }
  return text;
}

template <class E>
struct TextRow {
  const char* key;
  std::string E::*field;
  Rule rule;
  std::string fallback = "0";
};

template <class E>
struct IntRow {
  const char* key;
  std::int32_t E::*field;
};

template <class E>
struct FlagRow {
  const char* key;
  bool E::*field;
};

template <class E>
using Maker = std::function<std::shared_ptr<E>(const pf::Value& reply)>;

template <class E>
void checkTextFields(const char* entity, const Maker<E>& make, const std::vector<TextRow<E>>& rows) {
  // Line breaks matter only to the rule that removes them.
  static const std::vector<Case> twoLines = {{"two lines", "\"a\\nb\\n\""}};
  for (const auto& row : rows) {
    std::vector<Case> cases = textCases();
    if (row.rule == Rule::OneLineOr) cases.insert(cases.end(), twoLines.begin(), twoLines.end());
    for (const auto& c : cases) {
      auto e = make(replyWith(row.key, c.json));
      ASSERT_TRUE(e) << entity;
      EXPECT_EQ((*e).*row.field, expected(row.rule, row.fallback, c.json))
          << entity << " key \"" << row.key << "\", case " << c.name;
    }
  }
}

// Integers read as the leading integer of the text form, saturating at 32 bits; 0 when missing.
template <class E>
void checkIntFields(const char* entity, const Maker<E>& make, const std::vector<IntRow<E>>& rows) {
  const struct {
    const char* json;
    std::int32_t want;
  } cases[] = {{"42", 42},   {"\"42\"", 42}, {"\" 9x\"", 9},  {"-7", -7},           {"12.5", 12},
               {"true", 1},  {"null", 0},    {"\"abc\"", 0}, {"[3]", 0},           {"{}", 0},
               {"123456789012345678901234567890", 2147483647}, {"-99999999999", -2147483647 - 1},
               {nullptr, 0}};
  for (const auto& row : rows)
    for (const auto& c : cases) {
      auto e = make(replyWith(row.key, c.json));
      EXPECT_EQ((*e).*row.field, c.want) << entity << " key \"" << row.key << "\", json " << (c.json ? c.json : "missing");
    }
}

template <class E>
void checkFlagFields(const char* entity, const Maker<E>& make, const std::vector<FlagRow<E>>& rows) {
  const struct {
    const char* json;
    bool want;
  } cases[] = {{"1", true},       {"0", false},       {"true", true},    {"false", false}, {"\"yes\"", true},
               {"\"Y\"", true},   {"\"no\"", false},  {"\" -007\"", true}, {"\"0x1\"", false}, {"null", false},
               {"\"<N/A>\"", false}, {"[1]", false}, {"123456789012345678901234567890", true}, {nullptr, false}};
  for (const auto& row : rows)
    for (const auto& c : cases) {
      auto e = make(replyWith(row.key, c.json));
      EXPECT_EQ((*e).*row.field, c.want) << entity << " key \"" << row.key << "\", json " << (c.json ? c.json : "missing");
    }
}

}  // namespace entitytest
