/*
 * Implements TextCodec with the Windows code page conversions, for the ANSI code page or any valid
 * code page. Both directions convert in pieces small enough for an int length. Each piece ends on
 * a character boundary and is sized by a first call that has no buffer.
 */
#include <windows.h>

#include <algorithm>

#include "common/text_codec.h"

namespace tramsel {

namespace {

class CodePageCodec final : public TextCodec {
 public:
  explicit CodePageCodec(UINT codePage) : codePage_(codePage) {}

  void DecodeAppend(std::string_view bytes, Text& out) const override {
    // Converted in pieces so that no length passed to Windows exceeds an int.
    constexpr size_t kPiece = 1 << 26;
    size_t done = 0;
    while (done < bytes.size()) {
      size_t piece = bytes.size() - done;
      if (piece > kPiece) piece = PieceOnCharacterBoundary(bytes.substr(done), kPiece);
      const char* src = bytes.data() + done;
      // With no buffer the call returns the piece's length in UTF-16 units; the second call fills
      // exactly that many, appended after the text already in out.
      int length = MultiByteToWideChar(codePage_, 0, src, static_cast<int>(piece), nullptr, 0);
      size_t at = out.size();
      out.resize(at + length);
      MultiByteToWideChar(codePage_, 0, src, static_cast<int>(piece),
                          reinterpret_cast<wchar_t*>(out.data() + at), length);
      done += piece;
    }
  }

  std::string Encode(TextView text) const override {
    std::string out;
    constexpr size_t kPiece = 1 << 25;
    size_t done = 0;
    while (done < text.size()) {
      size_t piece = std::min(kPiece, text.size() - done);
      // Example: a piece whose last unit is the high surrogate 0xD83D, with text after it, loses
      // that unit, which then starts the next piece.
      if (done + piece < text.size() && text[done + piece - 1] >= 0xD800 &&
          text[done + piece - 1] <= 0xDBFF) {
        --piece;  // keep a surrogate pair together
      }
      const wchar_t* src = reinterpret_cast<const wchar_t*>(text.data() + done);
      int length = WideCharToMultiByte(codePage_, 0, src, static_cast<int>(piece), nullptr, 0,
                                       nullptr, nullptr);
      size_t at = out.size();
      out.resize(at + length);
      WideCharToMultiByte(codePage_, 0, src, static_cast<int>(piece), out.data() + at, length,
                          nullptr, nullptr);
      done += piece;
    }
    return out;
  }

 private:
  // The length of a piece of about `limit` bytes at the start of `bytes`
  // that ends on a character boundary.
  size_t PieceOnCharacterBoundary(std::string_view bytes, size_t limit) const {
    if (codePage_ == CP_UTF8) {
      // Steps back from byte `limit` over UTF-8 continuation bytes (10xxxxxx), so the piece ends
      // just before a byte that starts a character.
      size_t end = limit;
      while (end > 0 && (static_cast<BYTE>(bytes[end]) & 0xC0) == 0x80) --end;
      return end;
    }
    // Walks from the start, a lead byte taking two bytes, so i ends at limit or limit + 1; the min
    // covers a lead byte that is the very last byte.
    size_t i = 0;
    while (i < limit) i += IsDBCSLeadByteEx(codePage_, static_cast<BYTE>(bytes[i])) ? 2 : 1;
    return std::min(i, bytes.size());
  }

  UINT codePage_;
};

}  // namespace

std::unique_ptr<TextCodec> MakeAnsiCodec() { return std::make_unique<CodePageCodec>(CP_ACP); }

std::unique_ptr<TextCodec> MakeCodePageCodec(unsigned codePage) {
  if (!IsValidCodePage(codePage)) return nullptr;
  return std::make_unique<CodePageCodec>(codePage);
}

}  // namespace tramsel
