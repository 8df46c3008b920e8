/// @file SvgWriterTest.cc
/// @brief Text and numbers as the SVG writer puts them into a document.

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "Display/SvgWriter.h"

namespace eyet3::display::test {

namespace {

TEST(SvgWriter, EscapesMarkupAndReplacesWhatNoDocumentMayHold) {
  // U+FFFD in UTF-8. The number of copies in an expected string shows how finely bad input is
  // replaced: once per rejected byte, so the cut-off pair E2 88 gives two and the surrogate ED A0
  // 80 gives three.
  const std::string r = "\xEF\xBF\xBD";
  // Tab and newline pass through, while other control characters, DEL included, are replaced. The
  // NUL case passes its length of 5 explicitly, since a plain literal would end at the NUL and
  // never test it.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain text 123", "plain text 123"},
      {"<b>a & b</b>", "&lt;b&gt;a &amp; b&lt;/b&gt;"},
      {"say \"hi\" 'x'", "say &quot;hi&quot; &#39;x&#39;"},
      {"tab\tline\n", "tab\tline\n"},
      {std::string("nul\0x", 5), "nul" + r + "x"},
      {"bell\x07 del\x7F", "bell" + r + " del" + r},
      {"\xCE\xB8 \xE2\x88\x92 \xF0\x9F\x94\xAD", "\xCE\xB8 \xE2\x88\x92 \xF0\x9F\x94\xAD"},  // kept as they are
      {"\xFF\xFE", r + r},                                                                   // bytes that start nothing
      {"\xC3", r},                                                                           // cut short
      {"\xC0\xAF", r + r},                                                                   // overlong
      {"\xED\xA0\x80", r + r + r},                                                           // a surrogate
      {"\xE2\x88", r + r},  // truncated three-byte sequence
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(SvgWriter::Escape(in), out) << in;
}

TEST(SvgWriter, NumbersHaveTwoDecimalsAtMostAndAreAlwaysFinite) {
  // Rounding comes first, then trailing zeros and a bare point go: 1199.999 becomes 1200.00 and
  // then "1200". A value that rounds to zero must also lose its sign, so -0.001 gives "0" and not
  // "-0".
  const std::vector<std::pair<double, std::string>> cases = {
      {0.0, "0"},
      {-0.0, "0"},
      {12.0, "12"},
      {12.5, "12.5"},
      {3.14159, "3.14"},
      {-2.005, "-2"},
      {-0.001, "0"},
      {1199.999, "1200"},
      {1e6, "1000000"},
      {std::numeric_limits<double>::quiet_NaN(), "0"},
      {std::numeric_limits<double>::infinity(), "0"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(SvgWriter::Number(in), out) << in;

  SvgWriter svg(10, 10);
  // The same rules must hold through a drawing call: the NaN centre and the negative radius both
  // come out as 0, and the attribute value and the title are escaped.
  svg.Circle(std::numeric_limits<double>::quiet_NaN(), 5, -3, {{"fill", "a\"b"}}, "t<i>p");
  const std::string doc = svg.Finish();
  EXPECT_NE(doc.find("<circle cx=\"0\" cy=\"5\" r=\"0\" fill=\"a&quot;b\"><title>t&lt;i&gt;p</title></circle>"),
            std::string::npos)
      << doc;
}

}  // namespace

}  // namespace eyet3::display::test
