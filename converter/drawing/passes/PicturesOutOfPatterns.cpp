// Pass: a picture that a pattern paints once, over just its own rectangle, is drawn as itself.
#include "drawing/passes/PicturesOutOfPatterns.h"

#include "base/Geometry.h"
#include "base/Numbers.h"
#include "base/SvgScan.h"

#include <cmath>
#include <unordered_map>
#include <vector>

namespace Engine {

namespace {

// How far the rectangle may stand from the tile, in points: CompactSvg writes two decimals.
constexpr double Slack = 0.011;

// Reads one number from a double-quoted attribute; false when the attribute is missing or
// ReadNumbers rejects its text.
bool Number(std::string_view Tag, std::string_view Attribute, double& Value) {
  std::string_view Text;
  return AttributeValue(Tag, Attribute, Text) && ReadNumbers(Text, &Value, 1);
}

// Whether Tag has no attributes but those named.
bool OnlyAttributes(std::string_view Tag, std::initializer_list<std::string_view> Names) {
  // Counts every `="` in the tag, jumping past each value's closing quote so that a `="` inside a
  // value is not counted. The tag passes when that count equals the number of listed names it
  // holds.
  size_t Count = 0;
  for (size_t At = Tag.find("=\""); At != std::string_view::npos; At = Tag.find("=\"", At)) {
    const size_t End = Tag.find('"', At + 2);
    // A value that is never closed makes the tag fail.
    if (End == std::string_view::npos) return false;
    ++Count;
    At = End + 1;
  }
  size_t Found = 0;
  std::string_view Value;
  for (const std::string_view Name : Names) Found += AttributeValue(Tag, Name, Value) ? 1 : 0;
  return Found == Count;
}

}  // namespace

// Returns the drawing unchanged when it has no pattern. Otherwise it collects the edits of every
// qualifying pattern and applies them together at the end.
std::string PicturesOutOfPatterns(std::string_view Svg) {
  if (Svg.find("<pattern ") == std::string_view::npos) return std::string(Svg);
  const IdReferences Names(Svg);
  const auto Pictures = PictureSizes(Svg);
  // Where each pattern fills a shape through its style, in one pass over the drawing.
  constexpr std::string_view FillStart = "style=\"fill:url(#";
  std::unordered_map<std::string_view, size_t> Fills;
  // Only the first fill of each name is kept, because emplace leaves an existing key alone. Its
  // value is the position of `style=`, which is used later to find the tag that holds it.
  for (size_t At = Svg.find(FillStart); At != std::string_view::npos; At = Svg.find(FillStart, At + 1)) {
    const size_t NameAt = At + FillStart.size();
    const size_t NameEnd = Svg.find(')', NameAt);
    if (NameEnd != std::string_view::npos) Fills.emplace(Svg.substr(NameAt, NameEnd - NameAt), At);
  }
  std::vector<Replacement> Edits;
  for (size_t At = Svg.find("<pattern "); At != std::string_view::npos; At = Svg.find("<pattern ", At + 1)) {
    Tag Pattern, Use, Close;
    // The tags must follow one another with nothing between them, because ReadTag needs a '<' at
    // exactly the given position: <pattern ...>, a self-closing <use .../>, and then </pattern>.
    if (!ReadTag(Svg, At, Pattern) || !ReadTag(Svg, Pattern.End, Use) || Use.Name != "use" ||
        !Use.SelfClosing || !ReadTag(Svg, Use.End, Close) || Close.Name != "pattern" || !Close.Closing) {
      continue;
    }
    const std::string_view Id = AttributeOf(Pattern.Text, "id");
    const std::string_view Href = AttributeOf(Use.Text, "href");
    const auto Picture = Href.size() > 1 && Href[0] == '#' ? Pictures.find(Href.substr(1)) : Pictures.end();
    std::string_view Transform;
    Matrix Tile;
    double Width = 0, Height = 0;
    // The pattern qualifies only if its id is named exactly once (the fill), its use points by '#'
    // at a known picture, its tile equals the picture's size exactly, and its transform has no
    // skew (B and C are 0) and positive scales. Neither tag may carry any attribute beyond those
    // listed.
    if (Id.empty() || Names.Count(Id) != 1 || Picture == Pictures.end() ||
        AttributeOf(Pattern.Text, "patternUnits") != "userSpaceOnUse" || !Number(Pattern.Text, "width", Width) ||
        !Number(Pattern.Text, "height", Height) || Width != Picture->second.Width || Height != Picture->second.Height ||
        !AttributeValue(Pattern.Text, "patternTransform", Transform) || Transform.substr(0, 7) != "matrix(" ||
        !ReadMatrix(Transform.substr(7), Tile) || Tile.B != 0 || Tile.C != 0 || !(Tile.A > 0) || !(Tile.D > 0) ||
        AttributeOf(Use.Text, "style") != "image-rendering:pixelated" || !OnlyAttributes(Use.Text, {"href", "style"}) ||
        !OnlyAttributes(Pattern.Text, {"id", "patternUnits", "width", "height", "patternTransform"})) {
      continue;
    }
    // The one rectangle it fills, with nothing else to it, after the pattern.
    const auto Fill = Fills.find(Id);
    // The fill must come after </pattern>, and the style must be exactly fill:url(#Id); and end
    // there. The offset points just past the name, where `);"` must stand.
    if (Fill == Fills.end() || Fill->second < Close.End ||
        Svg.compare(Fill->second + FillStart.size() + Id.size(), 3, ");\"") != 0) {
      continue;
    }
    // The last '<' before the style opens the tag that holds it.
    const size_t RectAt = Svg.rfind('<', Fill->second);
    Tag Rect;
    double X = 0, Y = 0, RectWidth = 0, RectHeight = 0;
    // The rectangle must cover exactly one tile: x and y at the translation (E, F), and each side
    // the picture's side times its scale. For example, with Width 100 and A 0.5, the rectangle
    // must be 50 wide within Slack.
    if (!ReadTag(Svg, RectAt, Rect) || Rect.Name != "rect" || !Rect.SelfClosing ||
        !OnlyAttributes(Rect.Text, {"x", "y", "width", "height", "style"}) || !Number(Rect.Text, "x", X) ||
        !Number(Rect.Text, "y", Y) || !Number(Rect.Text, "width", RectWidth) || !Number(Rect.Text, "height", RectHeight) ||
        std::fabs(X - Tile.E) > Slack || std::fabs(Y - Tile.F) > Slack || std::fabs(RectWidth - Tile.A * Width) > Slack ||
        std::fabs(RectHeight - Tile.D * Height) > Slack) {
      continue;
    }
    // Removes the pattern together with its use and its closing tag. The fill lies past Close.End,
    // so the two ranges never overlap.
    Edits.push_back({At, Close.End, ""});
    // The new use keeps the picture's href and the pattern's whole transform text, matrix(
    // included.
    Edits.push_back({RectAt, Rect.End, "<use style=\"image-rendering:pixelated\" href=\"" + std::string(Href) +
                                           "\" transform=\"" + std::string(Transform) + "\"/>"});
  }
  // When no pattern qualified, Edits is empty and this returns a copy of Svg.
  return WithReplacements(Svg, std::move(Edits));
}

}  // namespace Engine
