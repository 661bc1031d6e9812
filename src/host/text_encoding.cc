#include "host/text_encoding.h"

#include <langinfo.h>

#include <clocale>
#include <cstring>

#include "host/code_page_437.h"

namespace host {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

void appendUtf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

void appendGlyphUtf8(uint8_t code, std::string& out) { appendUtf8(cp437ToUnicode(code), out); }

void appendShownUtf8(char32_t c, std::string& out) {
  const bool control = c < 0x20 || (c >= 0x7F && c < 0xA0);
  const bool noCharacter = c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF);
  appendUtf8(control || noCharacter ? kReplacement : c, out);
}

std::string glyphsToUtf8(std::string_view codes) {
  std::string out;
  out.reserve(codes.size());
  for (char code : codes) appendGlyphUtf8(static_cast<uint8_t>(code), out);
  return out;
}

std::optional<char32_t> Utf8Decoder::push(uint8_t byte) {
  if (awaited_ > 0) {
    if (byte >= lowest_ && byte <= highest_) {
      partial_ = (partial_ << 6) | (byte & 0x3F);
      lowest_ = 0x80;
      highest_ = 0xBF;
      if (--awaited_ == 0) return partial_;
      return std::nullopt;
    }
    // The sequence so far is dropped; this byte may well start the next one.
    ++drops_;
    awaited_ = 0;
    lowest_ = 0x80;
    highest_ = 0xBF;
  }
  if (byte < 0x80) return byte;
  // Ranges of the second byte after each lead byte, as the Unicode standard
  // lists the well-formed sequences.
  if (byte >= 0xC2 && byte <= 0xDF) {
    partial_ = byte & 0x1F;
    awaited_ = 1;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    partial_ = byte & 0x0F;
    awaited_ = 2;
    if (byte == 0xE0) lowest_ = 0xA0;
    if (byte == 0xED) highest_ = 0x9F;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    partial_ = byte & 0x07;
    awaited_ = 3;
    if (byte == 0xF0) lowest_ = 0x90;
    if (byte == 0xF4) highest_ = 0x8F;
  } else {
    // A continuation byte without a lead, C0, C1 and F5 to FF start nothing.
    ++drops_;
  }
  return std::nullopt;
}

void adoptCharacterLocale() {
  std::setlocale(LC_CTYPE, "");
  const char* name = std::setlocale(LC_CTYPE, nullptr);
  // A LANG that names a locale the system lacks leaves C in place too.
  if (name != nullptr && (std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0)) {
    std::setlocale(LC_CTYPE, "C.UTF-8");
  }
}

InputDecoder::InputDecoder() : utf8_(std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0) {}

bool InputDecoder::midCharacter() const {
  return utf8_ ? utf8Decoder_.midSequence() : midLocaleCharacter_;
}

InputDecoder::Decoded InputDecoder::push(uint8_t byte) {
  if (!utf8_) return pushLocale(byte);
  const uint32_t drops = utf8Decoder_.drops();
  Decoded d;
  d.character = utf8Decoder_.push(byte);
  d.lost = utf8Decoder_.drops() != drops;
  return d;
}

InputDecoder::Decoded InputDecoder::pushLocale(uint8_t byte) {
  const char c = static_cast<char>(byte);
  wchar_t wide = 0;
  const size_t r = std::mbrtowc(&wide, &c, 1, &state_);
  if (r == static_cast<size_t>(-2)) {
    midLocaleCharacter_ = true;
    return {};
  }
  if (r == static_cast<size_t>(-1)) {
    const bool broke = midLocaleCharacter_;
    state_ = std::mbstate_t{};
    midLocaleCharacter_ = false;
    // The byte that broke a character may be a character of its own.
    Decoded d = broke && byte < 0x80 ? pushLocale(byte) : Decoded{};
    d.lost = true;
    return d;
  }
  midLocaleCharacter_ = false;
  // The C library's wide characters are Unicode (__STDC_ISO_10646__).
  return {false, static_cast<char32_t>(wide)};
}

}  // namespace host
