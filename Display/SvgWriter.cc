/*
 * Builds an SVG document as text by appending to one string, fOut. The constructor writes the root
 * start tag, the shape methods append finished elements in call order, which is also the painting
 * order, and Finish closes what is open and moves the string out. Coordinates go through Number,
 * and attribute values, texts and tooltips through Escape. Tag and attribute names are written as
 * given, so they must already be valid XML names.
 */
#include "Display/SvgWriter.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace eyet3::display {

namespace {

const char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

// Length of the well-formed UTF-8 sequence at s[i], 0 when it is broken (overlong, surrogate, truncated).
std::size_t Utf8Length(const std::string& s, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = byte(i);
  std::size_t n = 0;
  uint32_t cp = 0;
  if (c < 0x80) return 1;
  // C0 and C1 are left out because they could begin just overlong forms of ASCII; a two-byte
  // sequence therefore needs no range check below.
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
    cp = c & 0x1Fu;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    cp = c & 0x0Fu;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    cp = c & 0x07u;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((byte(i + k) & 0xC0u) != 0x80u) return 0;
    cp = (cp << 6) | (byte(i + k) & 0x3Fu);
  }
  // The shortest-form test: E0 80 80 passes the continuation check but decodes to 0, below 0x800,
  // and is refused. F4 90 80 80 decodes to 0x110000, past the last code point.
  if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return 0;
  if (cp >= 0xD800 && cp <= 0xDFFF) return 0;
  if (cp == 0xFFFE || cp == 0xFFFF) return 0;  // not characters in XML
  return n;
}

}  // namespace

SvgWriter::SvgWriter(double width, double height) {
  const std::string w = Number(width);
  const std::string h = Number(height);
  fOut.reserve(1 << 16);
  fOut += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + w + "\" height=\"" + h +
          "\" viewBox=\"0 0 " + w + " " + h + "\" font-family=\"sans-serif\">\n";
}

std::string SvgWriter::Escape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        case '\t':
        case '\n':
        case '\r': out += static_cast<char>(c); break;
        default:
          // Other control characters are not allowed in an XML document at all.
          if (c < 0x20 || c == 0x7F)
            out += kReplacement;
          else
            out += static_cast<char>(c);
      }
      ++i;
      continue;
    }
    const std::size_t n = Utf8Length(text, i);
    if (n == 0) {
      // One byte is replaced at a time and decoding resumes at the next: a text ending in the
      // truncated pair E2 82 gives two replacement characters.
      out += kReplacement;
      ++i;
    } else {
      out.append(text, i, n);
      i += n;
    }
  }
  return out;
}

std::string SvgWriter::Number(double value) {
  if (!std::isfinite(value)) return "0";
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
  if (result.ec != std::errc()) return "0";
  std::string s(buffer, result.ptr);
  // Guards the zero stripping, which would turn a bare 100 into 1 if there were no point to stop
  // at.
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  if (s == "-0") s = "0";
  return s;
}

// Repeated calls on the same string add separate subpaths, each with its own M and Z. An empty
// list adds nothing, so data may stay empty, which Path then skips.
void SvgWriter::AppendPolygon(std::string& data, const std::vector<SvgPoint>& points) {
  for (std::size_t i = 0; i < points.size(); ++i) {
    data += i == 0 ? 'M' : 'L';
    data += Number(points[i].x);
    data += ',';
    data += Number(points[i].y);
  }
  if (!points.empty()) data += 'Z';
}

void SvgWriter::Attributes(SvgAttrs attrs) {
  for (const SvgAttr& a : attrs) {
    fOut += ' ';
    fOut += a.name;
    fOut += "=\"";
    fOut += Escape(a.value);
    fOut += '"';
  }
}

void SvgWriter::Open(const char* tag, SvgAttrs attrs) {
  fOut += '<';
  fOut += tag;
  Attributes(attrs);
}

// Has to come after the attributes, since it ends the start tag.
void SvgWriter::CloseEmptyOrTitled(const char* tag, const std::string& tooltip) {
  if (tooltip.empty()) {
    fOut += "/>\n";
    return;
  }
  fOut += "><title>" + Escape(tooltip) + "</title></" + tag + ">\n";
}

void SvgWriter::Points(const std::vector<SvgPoint>& points) {
  fOut += " points=\"";
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (i) fOut += ' ';
    fOut += Number(points[i].x);
    fOut += ',';
    fOut += Number(points[i].y);
  }
  fOut += '"';
}

void SvgWriter::Rect(double x, double y, double w, double h, SvgAttrs attrs) {
  // fmax turns a negative size, an error in SVG, into 0, and does the same with NaN because it
  // returns its numeric argument.
  fOut += "<rect x=\"" + Number(x) + "\" y=\"" + Number(y) + "\" width=\"" + Number(std::fmax(w, 0.0)) +
          "\" height=\"" + Number(std::fmax(h, 0.0)) + '"';
  Attributes(attrs);
  fOut += "/>\n";
}

void SvgWriter::Line(double x1, double y1, double x2, double y2, SvgAttrs attrs) {
  fOut +=
      "<line x1=\"" + Number(x1) + "\" y1=\"" + Number(y1) + "\" x2=\"" + Number(x2) + "\" y2=\"" + Number(y2) + '"';
  Attributes(attrs);
  fOut += "/>\n";
}

void SvgWriter::Circle(double cx, double cy, double r, SvgAttrs attrs, const std::string& tooltip) {
  fOut += "<circle cx=\"" + Number(cx) + "\" cy=\"" + Number(cy) + "\" r=\"" + Number(std::fmax(r, 0.0)) + '"';
  Attributes(attrs);
  CloseEmptyOrTitled("circle", tooltip);
}

void SvgWriter::Polygon(const std::vector<SvgPoint>& points, SvgAttrs attrs, const std::string& tooltip) {
  fOut += "<polygon";
  Points(points);
  Attributes(attrs);
  CloseEmptyOrTitled("polygon", tooltip);
}

void SvgWriter::Polyline(const std::vector<SvgPoint>& points, SvgAttrs attrs) {
  fOut += "<polyline";
  Points(points);
  Attributes(attrs);
  fOut += "/>\n";
}

void SvgWriter::Path(const std::string& data, SvgAttrs attrs) {
  if (data.empty()) return;  // an empty path is an error for some renderers
  fOut += "<path d=\"" + Escape(data) + '"';
  Attributes(attrs);
  fOut += "/>\n";
}

void SvgWriter::Text(double x, double y, const std::string& text, SvgAttrs attrs) {
  fOut += "<text x=\"" + Number(x) + "\" y=\"" + Number(y) + '"';
  Attributes(attrs);
  fOut += '>' + Escape(text) + "</text>\n";
}

void SvgWriter::BeginGroup(SvgAttrs attrs) {
  Open("g", attrs);
  fOut += ">\n";
  ++fOpenGroups;
}

void SvgWriter::EndGroup() {
  // An unmatched call is ignored, as a surplus closing tag would make the document malformed.
  if (fOpenGroups == 0) return;
  fOut += "</g>\n";
  --fOpenGroups;
}

std::string SvgWriter::Finish() {
  while (fOpenGroups > 0) EndGroup();
  fOut += "</svg>\n";
  return std::move(fOut);
}

}  // namespace eyet3::display
