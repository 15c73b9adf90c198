// The one scanner of the SVG that cairo writes: blanks, tags, attributes, colours, references by id.
#include "base/SvgScan.h"

#include "base/Numbers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace Engine {

// Reads from a '<' at Pos: an optional '/' marks a closing tag, and the name runs up to a blank,
// '>' or '/'. The scan then goes on to the first '>' outside single or double quotes. It returns
// false when Pos holds no '<', the name is empty, or no such '>' follows. For "<g/>" the name is
// "g" and SelfClosing is set.
bool ReadTag(std::string_view Svg, size_t Pos, Tag& Out) {
  if (Pos >= Svg.size() || Svg[Pos] != '<') return false;
  size_t I = Pos + 1;
  Out.Closing = I < Svg.size() && Svg[I] == '/';
  if (Out.Closing) ++I;
  const size_t NameBegin = I;
  while (I < Svg.size() && !IsBlank(Svg[I]) && Svg[I] != '>' && Svg[I] != '/') ++I;
  Out.Name = Svg.substr(NameBegin, I - NameBegin);
  char Quote = 0;
  for (; I < Svg.size(); ++I) {
    const char C = Svg[I];
    // Only the quote that opened a value closes it, so in title='a "b > c' the '"' and the '>' are
    // both part of the value.
    if (Quote != 0) {
      if (C == Quote) Quote = 0;
    } else if (C == '"' || C == '\'') {
      Quote = C;
    } else if (C == '>') {
      break;
    }
  }
  // A value whose quote is never closed runs to the end of Svg, so it fails here.
  if (I >= Svg.size() || Out.Name.empty()) return false;
  Out.SelfClosing = Svg[I - 1] == '/';
  Out.Text = Svg.substr(Pos, I + 1 - Pos);
  Out.End = I + 1;
  return true;
}

bool AttributeValue(std::string_view TagText, std::string_view Attribute, std::string_view& Value) {
  // The leading space stops "data-width" from matching "width". Only a double-quoted value after a
  // space and with no blanks round '=' is found, and only its first occurrence.
  const std::string Key = " " + std::string(Attribute) + "=\"";
  const size_t At = TagText.find(Key);
  if (At == std::string_view::npos) return false;
  const size_t Begin = At + Key.size();
  // The value ends at the next '"'; nothing inside it is unescaped.
  const size_t End = TagText.find('"', Begin);
  if (End == std::string_view::npos) return false;
  Value = TagText.substr(Begin, End - Begin);
  return true;
}

// A missing attribute and an empty value both give an empty view.
std::string_view AttributeOf(std::string_view TagText, std::string_view Attribute) {
  std::string_view Value;
  return AttributeValue(TagText, Attribute, Value) ? Value : std::string_view();
}

bool ReadRgb(std::string_view Text, double (&Percent)[3], size_t& Length) {
  if (Text.compare(0, 4, "rgb(") != 0) return false;
  // The first ')' anywhere in Text closes the colour, and it must lie within 40 bytes.
  const size_t Close = Text.find(')');
  if (Close == std::string_view::npos || Close > 40) return false;
  // The inside is copied into a std::string so that strtod stops at its terminator and cannot run
  // on into the rest of the drawing.
  const std::string Inside(Text.substr(4, Close - 4));
  const char* Cursor = Inside.c_str();
  for (int Channel = 0; Channel < 3; ++Channel) {
    char* End = nullptr;
    Percent[Channel] = std::strtod(Cursor, &End);
    // Each channel needs digits and then '%'. The negated range test also rejects NaN, because
    // every comparison with NaN is false.
    if (End == Cursor || *End != '%' || !(Percent[Channel] >= 0 && Percent[Channel] <= 100)) return false;
    Cursor = End + 1;
    if (Channel < 2) {
      if (*Cursor != ',') return false;
      ++Cursor;
    }
  }
  // Nothing may follow the third '%', so "rgb(1%,2%,3%,4%)" fails.
  if (*Cursor != '\0') return false;
  // For "rgb(50%,50%,50%)" Close is 15, so Length is 16.
  Length = Close + 1;
  return true;
}

uint32_t PackRgb(const double (&Percent)[3]) {
  uint32_t Colour = 0;
  // Each channel shifts the earlier ones up a byte, which leaves red in the top byte. For example,
  // 50.196078% gives lround(127.99999...) = 128 = 0x80, and 100% gives 0xff.
  for (const double Part : Percent) Colour = (Colour << 8) | static_cast<uint32_t>(std::lround(Part / 100 * 255));
  return Colour;
}

std::string WithoutRanges(std::string_view Svg, std::vector<std::pair<size_t, size_t>> Ranges) {
  // Pairs sort by Begin, then End, so an outer range comes before the ranges inside it.
  std::sort(Ranges.begin(), Ranges.end());
  std::string Out;
  Out.reserve(Svg.size());
  size_t Copied = 0;
  for (const auto& [Begin, End] : Ranges) {
    // A range starting before the end of the last one kept is dropped whole; one starting exactly
    // there is kept.
    if (Begin < Copied) continue;
    Out.append(Svg.substr(Copied, Begin - Copied));
    // For "0123456789" with {1,5},{2,3},{6,7},{8,9}, this keeps "0", "5", "7" and "9".
    Copied = End;
  }
  Out.append(Svg.substr(Copied));
  return Out;
}

std::string WithReplacements(std::string_view Svg, std::vector<Replacement> Edits) {
  // Edits are ordered by Begin alone. The stable sort keeps the given order of edits that share a
  // Begin: after an empty insertion at that Begin the next edit still applies, while after a real
  // range it is skipped.
  std::stable_sort(Edits.begin(), Edits.end());
  std::string Out;
  Out.reserve(Svg.size());
  size_t Copied = 0;
  for (const Replacement& Each : Edits) {
    if (Each.Begin < Copied) continue;
    Out.append(Svg.substr(Copied, Each.Begin - Copied));
    Out += Each.Text;
    Copied = Each.End;
  }
  Out.append(Svg.substr(Copied));
  return Out;
}

IdReferences::IdReferences(std::string_view Svg) {
  // Every reference begins with '#' after "url(" or after href=" (and xlink:href=").
  for (size_t At = Svg.find('#'); At != std::string_view::npos; At = Svg.find('#', At + 1)) {
    // The prefix "href=\"" also covers xlink:href, which ends in the same six bytes.
    const bool Url = At >= 4 && Svg.compare(At - 4, 4, "url(") == 0;
    const bool Href = At >= 6 && Svg.compare(At - 6, 6, "href=\"") == 0;
    if (!Url && !Href) continue;
    size_t End = At + 1;
    while (End < Svg.size() && IsIdChar(Svg[End])) ++End;
    // The id must be non-empty and end in ')' for url( or '"' for href, so "#not a name\"" and an
    // unclosed "url(#clip1<" are not counted.
    if (End == At + 1 || End >= Svg.size() || Svg[End] != (Url ? ')' : '"')) continue;
    // The keys are views into Svg, so Svg must outlive this object.
    ++Counts_[Svg.substr(At + 1, End - At - 1)];
    // Moves the search past the id that was just counted.
    At = End;
  }
}

std::unordered_map<std::string_view, PictureSize> PictureSizes(std::string_view Svg) {
  std::unordered_map<std::string_view, PictureSize> Sizes;
  // Only "<image " followed by a space is looked for.
  for (size_t At = Svg.find("<image "); At != std::string_view::npos; At = Svg.find("<image ", At + 1)) {
    Tag Picture;
    PictureSize Size;
    // An image is kept only when ReadNumbers reads both width and height. An image without an id
    // is keyed by the empty view, and a later image with the same id replaces an earlier one.
    if (ReadTag(Svg, At, Picture) && ReadNumbers(AttributeOf(Picture.Text, "width"), &Size.Width, 1) &&
        ReadNumbers(AttributeOf(Picture.Text, "height"), &Size.Height, 1)) {
      Sizes[AttributeOf(Picture.Text, "id")] = Size;
    }
  }
  return Sizes;
}

}  // namespace Engine
