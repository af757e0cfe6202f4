// The few pieces of PDF syntax the time-stamp writer needs: where a value
// ends, the entries of a dictionary, references and literal strings. Every
// function works on a bounded view and never reads past its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pdfsyntax {

struct DictEntry {
  std::string key;    // the name with its "/", as written
  std::string value;  // the value's text, as written
};

struct Reference {
  int number = 0;
  int generation = 0;
};

bool IsWhitespace(char c);
bool IsDelimiter(char c);
bool IsDigit(char c);

// Up to maxDigits decimal digits at pos, pos moved past them (maxDigits at
// most 19); nullopt when none stand there.
std::optional<std::uint64_t> ReadDigits(std::string_view text, std::size_t& pos,
                                        std::size_t maxDigits);

// Position of the first byte at or after pos that is neither white space
// nor inside a comment; text.size() when there is none.
std::size_t SkipWhitespace(std::string_view text, std::size_t pos);

// End of the value that starts at pos (white space skipped first): a number,
// a reference "n g R", a name, a keyword, a string, an array or a
// dictionary, nesting included. nullopt when the value is cut off or its
// nesting is too deep.
std::optional<std::size_t> ValueEnd(std::string_view text, std::size_t pos);

// The entries of the dictionary that starts at pos (white space skipped
// first), in their order; nullopt when no whole dictionary stands there.
std::optional<std::vector<DictEntry>> ParseDict(std::string_view text, std::size_t pos = 0);

// The value of key among entries; nullopt when absent.
std::optional<std::string> EntryValue(const std::vector<DictEntry>& entries, std::string_view key);

// value as "n g R" with n >= 1 and 0 <= g <= 65535.
std::optional<Reference> ParseReference(std::string_view value);

// The contents of an array value "[ ... ]" without its brackets and without
// white space at both ends; nullopt when value is not one array.
std::optional<std::string> ArrayContents(std::string_view value);

// The values of an array's contents (as ArrayContents gives them), one
// text each, up to the first that cannot be read.
std::vector<std::string> ArrayElements(std::string_view contents);

// A non-negative decimal integer of at most nine digits (the whole value).
std::optional<int> ParseNonNegativeInt(std::string_view value);

// The bytes a string value stands for: a literal string with its escapes
// resolved, or a hex string; nullopt when value is not one string.
std::optional<std::string> StringBytes(std::string_view value);

// A text string's bytes as UTF-16: UTF-16BE or UTF-8 after their byte
// order marks, PDFDocEncoding otherwise.
std::u16string DecodeTextString(std::string_view bytes);

// A literal string holding bytes: "(", the bytes with "\", "(", ")" and line
// breaks escaped, ")".
std::string LiteralString(std::string_view bytes);

}  // namespace pdfsyntax
