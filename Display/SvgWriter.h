#pragma once
/// @file SvgWriter.h
/// @brief A small writer of SVG documents: shapes, text and groups, with escaped text and compact numbers.

#include <initializer_list>
#include <string>
#include <vector>

namespace eyet3::display {

/// A point of the picture, in pixels from the top left corner.
struct SvgPoint {
  double x = 0.0;
  double y = 0.0;
};

/// One attribute of an element; the value is escaped when written.
struct SvgAttr {
  const char* name;
  std::string value;
};

using SvgAttrs = std::initializer_list<SvgAttr>;

/// Writes one SVG document into a string: no scripts, no external resources, a generic font family.
///
/// Coordinates are written with at most two decimals in the C locale whatever the process locale;
/// a number that is not finite is written as 0, so that the document always parses.
class SvgWriter {
 public:
  /// Opens a document of this size in pixels (width, height and view box agree).
  SvgWriter(double width, double height);

  /// A rectangle.
  void Rect(double x, double y, double w, double h, SvgAttrs attrs = {});
  /// A straight line.
  void Line(double x1, double y1, double x2, double y2, SvgAttrs attrs = {});
  /// A circle; a non-empty tooltip becomes its title.
  void Circle(double cx, double cy, double r, SvgAttrs attrs = {}, const std::string& tooltip = {});
  /// A closed polygon; a non-empty tooltip becomes its title.
  void Polygon(const std::vector<SvgPoint>& points, SvgAttrs attrs = {}, const std::string& tooltip = {});
  /// An open polyline.
  void Polyline(const std::vector<SvgPoint>& points, SvgAttrs attrs = {});
  /// A path from its path data (see PathData).
  void Path(const std::string& data, SvgAttrs attrs = {});
  /// A text anchored at (x, y); the text is escaped.
  void Text(double x, double y, const std::string& text, SvgAttrs attrs = {});
  /// Opens a group whose attributes its children inherit.
  void BeginGroup(SvgAttrs attrs = {});
  /// Closes the innermost open group.
  void EndGroup();

  /// Closes every open group and the document and gives its text; the writer is spent afterwards.
  std::string Finish();

  /// Text with &, <, >, quotes escaped, control characters and broken UTF-8 replaced by U+FFFD.
  static std::string Escape(const std::string& text);
  /// A number as the document writes it: at most two decimals, no trailing zeros, 0 when not finite.
  static std::string Number(double value);
  /// Appends a closed polygon to path data ("M x,y L ... Z"), for drawing many shapes as one element.
  static void AppendPolygon(std::string& data, const std::vector<SvgPoint>& points);

 private:
  void Open(const char* tag, SvgAttrs attrs);
  void Attributes(SvgAttrs attrs);
  void CloseEmptyOrTitled(const char* tag, const std::string& tooltip);
  void Points(const std::vector<SvgPoint>& points);

  std::string fOut;
  int fOpenGroups = 0;
};

}  // namespace eyet3::display
