// The fuzz target's JSON check must refuse what is not JSON, or the
// check of kalmido-info's --json output would prove nothing.
#include "fuzz/jsoncheck.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(IsJsonDocument, AcceptsJsonAndRefusesTheRest) {
  const struct {
    std::string text;
    bool json;
  } cases[] = {
      {"{}", true},
      {"{\"a\": [1, -0, 2.5e-3, true, false, null, \"\\u00e9\\n\"]}\n", true},
      {"\"\xE3\x83\x86\"", true},
      {"", false},
      {"{} {}", false},
      {"{\"a\": 1,}", false},
      {"[1 2]", false},
      {"{\"a\" 1}", false},
      {"01", false},
      {"\"\x01\"", false},
      {"\"\xFF\"", false},
      {"\"\xED\xA0\x80\"", false},  // a surrogate
      {"\"\\x41\"", false},
      {"\"open", false},
      {std::string(100, '['), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(d88fuzz::IsJsonDocument(c.text.data(), c.text.size()), c.json);
  }
}

}  // namespace
