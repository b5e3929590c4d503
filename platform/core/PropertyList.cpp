/*
 * Reads and writes text property lists. parse and parseStringsTable first pass the bytes through
 * decodeText, which turns UTF-16 with a byte-order mark into UTF-8. They then hand the text to a
 * Parser, a recursive-descent reader that keeps one position and a sticky error. Each parsing
 * method returns nullopt on failure, and every caller stops there, so only the first fail()
 * message, with its line number, reaches the result. serialize goes the other way through write,
 * which puts non-string scalars in typed brackets and quotes strings with octal control escapes,
 * forms that Parser::string and Parser::typed read back.
 */
#include "platform/core/PropertyList.h"

#include "platform/core/QuotedString.h"
#include "platform/core/UTF8.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <vector>

namespace platform {

namespace {

void appendUtf8(std::string& out, uint32_t cp) { UTF8::append(out, cp); }

// UTF-16 with a byte-order mark becomes UTF-8; a UTF-8 mark is dropped.
ErrorOr<std::string> decodeText(std::string_view bytes)
{
    // Reads byte i as unsigned, so comparisons with values such as 0xEF hold even where char is
    // signed.
    auto u = [&](size_t i) { return static_cast<uint8_t>(bytes[i]); };
    if (bytes.size() >= 3 && u(0) == 0xEF && u(1) == 0xBB && u(2) == 0xBF)
        return std::string(bytes.substr(3));
    // Text without a UTF-16 mark, including text shorter than two bytes, is returned as it is; it
    // is not checked as UTF-8 here.
    if (bytes.size() < 2 || !((u(0) == 0xFF && u(1) == 0xFE) || (u(0) == 0xFE && u(1) == 0xFF)))
        return std::string(bytes);
    bool little = u(0) == 0xFF;
    // Only UTF-16 input reaches this check. For example, FF FE 41 00 42 is five bytes and gives
    // error -2.
    if (bytes.size() % 2)
        return Error(std::string(PropertyList::errorDomain), -2, "UTF-16 text has an odd number of bytes");
    std::string out;
    out.reserve(bytes.size());
    // Starts after the two-byte mark; the i + 1 bound means every unit read is whole.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
        // For example, little-endian bytes 41 00 give unit 0x0041, and big-endian 00 41 give the
        // same.
        uint32_t unit = little ? (u(i) | u(i + 1) << 8) : (u(i) << 8 | u(i + 1));
        // Pairing needs a high surrogate and at least one more whole unit after it.
        if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < bytes.size()) {
            uint32_t low = little ? (u(i + 2) | u(i + 3) << 8) : (u(i + 2) << 8 | u(i + 3));
            if (low >= 0xDC00 && low < 0xE000) {
                // For example, D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                // 0x1F600. The extra step of 2 skips the low unit.
                appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        // A lone surrogate of either kind becomes U+FFFD. A high one followed by a non-low unit is
        // replaced here, and that next unit is handled on its own in the next pass.
        appendUtf8(out, unit >= 0xD800 && unit < 0xE000 ? 0xFFFD : unit);
    }
    return out;
}

// Characters allowed in unquoted strings; string() ends an unquoted run at the first character
// outside this set.
bool isUnquotedChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
        c == '+' || c == '/' || c == ':' || c == '.' || c == '-';
}

class Parser {
public:
    explicit Parser(std::string_view text) : text_(text) {}

    // stringsTable forces a brace-less body; otherwise the text decides, through the probe below.
    ErrorOr<Value> document(bool stringsTable)
    {
        skipSpace();
        if (failed_)
            return error_;
        // A strings table is a dictionary body without braces; a document that
        // starts with a string followed by "=" or ";" is one too.
        bool body = stringsTable;
        // The probe reads one string and looks for "=" or ";" after it. It then restores pos_ and
        // clears failed_, so that a failed probe does not stop the real parse, which overwrites
        // error_ on its own first failure.
        if (!body && pos_ < text_.size() && text_[pos_] != '{' && text_[pos_] != '(' && text_[pos_] != '<') {
            size_t save = pos_;
            auto key = string();
            skipSpace();
            body = key && pos_ < text_.size() && (text_[pos_] == '=' || text_[pos_] == ';');
            pos_ = save;
            failed_ = false;
        }
        // Text that is empty, or holds only space and comments, gives an empty dictionary.
        if (body || atEnd()) {
            auto dict = dictionaryBody(false, 0);
            if (!dict)
                return error_;
            return *dict;
        }
        auto v = value(0);
        if (!v)
            return error_;
        skipSpace();
        // A single top-level value must be followed only by space or comments; for example, "a b"
        // fails at the b.
        if (!atEnd() && !failed_)
            fail("unexpected text after the value");
        if (failed_)
            return error_;
        return *v;
    }

private:
    bool atEnd() const { return pos_ >= text_.size(); }

    void fail(const std::string& what)
    {
        if (failed_)
            return;
        failed_ = true;
        int line = 1;
        for (size_t i = 0; i < pos_ && i < text_.size(); ++i)
            line += text_[i] == '\n';
        error_ = Error(std::string(PropertyList::errorDomain), -1, "Malformed property list on line " + std::to_string(line) + ": " + what);
    }

    // Skips whitespace, line comments up to (not past) the newline, and block comments. An
    // unterminated block comment fails and moves pos_ to the end, so that callers stop.
    void skipSpace()
    {
        while (pos_ < text_.size()) {
            char c = text_[pos_];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
                ++pos_;
            } else if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '/') {
                while (pos_ < text_.size() && text_[pos_] != '\n')
                    ++pos_;
            } else if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '*') {
                size_t end = text_.find("*/", pos_ + 2);
                if (end == std::string_view::npos) {
                    fail("unterminated comment");
                    pos_ = text_.size();
                    return;
                }
                pos_ = end + 2;
            } else {
                return;
            }
        }
    }

    // Reads an unquoted run or a quoted string with escapes. An empty run fails, naming the
    // character; pos_ is known to be in range there because atEnd was checked first.
    std::optional<std::string> string()
    {
        if (atEnd()) {
            fail("expected a string");
            return std::nullopt;
        }
        if (text_[pos_] != '"') {
            size_t start = pos_;
            while (pos_ < text_.size() && isUnquotedChar(text_[pos_]))
                ++pos_;
            if (pos_ == start) {
                fail(std::string("unexpected character '") + text_[pos_] + "'");
                return std::nullopt;
            }
            return std::string(text_.substr(start, pos_ - start));
        }
        ++pos_;
        std::string out;
        while (true) {
            // Copies whole runs up to the next quote or backslash at once, rather than one
            // character at a time.
            size_t run = pos_;
            while (pos_ < text_.size() && text_[pos_] != '"' && text_[pos_] != '\\')
                ++pos_;
            out.append(text_.substr(run, pos_ - run));
            if (atEnd()) {
                fail("unterminated string");
                return std::nullopt;
            }
            if (text_[pos_] == '"') {
                ++pos_;
                return out;
            }
            // Steps over the backslash; a backslash that ends the text is an unterminated string.
            ++pos_;
            if (atEnd()) {
                fail("unterminated string");
                return std::nullopt;
            }
            char e = text_[pos_++];
            switch (e) {
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case 'a': out += '\a'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'v': out += '\v'; break;
            case 'U':
            case 'u': {
                // Takes up to four hex digits and accepts fewer: "\U41" gives 'A' and "\U41Z"
                // gives 'A' then 'Z'.
                uint32_t cp = 0;
                int digits = 0;
                while (digits < 4 && pos_ < text_.size() && std::isxdigit(static_cast<unsigned char>(text_[pos_]))) {
                    char h = text_[pos_++];
                    cp = cp * 16 + static_cast<uint32_t>(h <= '9' ? h - '0' : (h | 0x20) - 'a' + 10);
                    ++digits;
                }
                if (digits == 0) {
                    fail("bad \\U escape");
                    return std::nullopt;
                }
                // A high surrogate followed by an escaped low one is one character.
                if (cp >= 0xD800 && cp < 0xDC00 && pos_ + 6 <= text_.size() && text_[pos_] == '\\' &&
                    (text_[pos_ + 1] == 'U' || text_[pos_ + 1] == 'u')) {
                    // Pairing needs exactly four hex digits after the second escape. When they do
                    // not make a low surrogate, pos_ is left alone and that escape is read on its
                    // own.
                    uint32_t low = 0;
                    auto hex = text_.substr(pos_ + 2, 4);
                    auto [ptr, ec] = std::from_chars(hex.data(), hex.data() + 4, low, 16);
                    if (ec == std::errc() && ptr == hex.data() + 4 && low >= 0xDC00 && low < 0xE000) {
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                        pos_ += 6;
                    }
                }
                // An unpaired surrogate becomes U+FFFD.
                appendUtf8(out, cp >= 0xD800 && cp < 0xE000 ? 0xFFFD : cp);
                break;
            }
            default:
                // Takes up to three octal digits. The result is kept to one byte and passed to
                // appendUtf8 as a code point: "\101" gives 65, and "\777" gives 511 & 0xFF = 255.
                if (e >= '0' && e <= '7') {
                    uint32_t value = static_cast<uint32_t>(e - '0');
                    for (int i = 0; i < 2 && pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '7'; ++i)
                        value = value * 8 + static_cast<uint32_t>(text_[pos_++] - '0');
                    appendUtf8(out, value & 0xFF);
                } else {
                    out += e;  // \" \\ \' and any other escaped character stand for themselves
                }
            }
        }
    }

    std::optional<Value> typed()
    {
        // At "<*": <*I5>, <*R1.5>, <*BY>, <*BN>, <*N>, <*D2009-06-09 12:00:00 +0000> (kept as a string).
        pos_ += 2;
        if (atEnd()) {
            fail("unterminated typed value");
            return std::nullopt;
        }
        // The body is everything between the type letter and the first '>'. pos_ moves past it
        // before the body is checked.
        char type = text_[pos_++];
        size_t end = text_.find('>', pos_);
        if (end == std::string_view::npos) {
            fail("unterminated typed value");
            return std::nullopt;
        }
        std::string_view body = text_.substr(pos_, end - pos_);
        pos_ = end + 1;
        switch (type) {
        case 'I': {
            long long v = 0;
            auto [ptr, ec] = std::from_chars(body.data(), body.data() + body.size(), v);
            // The whole body must be a number: "<*I5x>" and "<*I>" fail, and so does a value out
            // of range for long long.
            if (ec != std::errc() || ptr != body.data() + body.size())
                break;
            return Value(v);
        }
        case 'R': {
            double v = 0;
            auto [ptr, ec] = std::from_chars(body.data(), body.data() + body.size(), v);
            if (ec != std::errc() || ptr != body.data() + body.size())
                break;
            return Value(v);
        }
        case 'B':
            if (body == "Y" || body == "N")
                return Value(body == "Y");
            break;
        case 'N':
            if (body.empty())
                return Value();
            break;
        // A date body is not checked; any text up to '>' is kept.
        case 'D':
            return Value(body);
        default:
            break;
        }
        // Every case that breaks out of the switch, and any unknown type letter, ends here.
        fail("bad typed value");
        return std::nullopt;
    }

    // Hex digits in either case, read in pairs. Spaces, tabs and newlines may fall anywhere, even
    // inside a pair, so "<0 a ff>" gives bytes 0x0A and 0xFF.
    std::optional<Value> data()
    {
        ++pos_;
        std::string bytes;
        // The pending high nibble, or -1 when none is pending.
        int half = -1;
        while (pos_ < text_.size() && text_[pos_] != '>') {
            char c = text_[pos_++];
            if (c == ' ' || c == '\n' || c == '\t' || c == '\r')
                continue;
            if (!std::isxdigit(static_cast<unsigned char>(c))) {
                fail("bad data");
                return std::nullopt;
            }
            int nibble = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
            if (half < 0) {
                half = nibble;
            } else {
                bytes += static_cast<char>(half << 4 | nibble);
                half = -1;
            }
        }
        // Missing '>' and an odd digit count both fail, for example "<abc>".
        if (atEnd() || half >= 0) {
            fail("unterminated data");
            return std::nullopt;
        }
        ++pos_;
        return Value::bytes(bytes);
    }

    // Only containers add depth, so the check limits recursion to maxDepth nested arrays and
    // dictionaries.
    std::optional<Value> value(int depth)
    {
        if (depth > PropertyList::maxDepth) {
            fail("nesting too deep");
            return std::nullopt;
        }
        skipSpace();
        // A failure already set by skipSpace is kept; fail() ignores the new message.
        if (failed_ || atEnd()) {
            fail("expected a value");
            return std::nullopt;
        }
        char c = text_[pos_];
        if (c == '{') {
            ++pos_;
            return dictionaryBody(true, depth + 1);
        }
        if (c == '(')
            return array(depth + 1);
        if (c == '<')
            return pos_ + 1 < text_.size() && text_[pos_ + 1] == '*' ? typed() : data();
        auto s = string();
        if (!s)
            return std::nullopt;
        return Value(*s);
    }

    // Accepts "()" and a trailing comma: in "(a,)" the loop meets ')' right after the comma.
    std::optional<Value> array(int depth)
    {
        ++pos_;
        std::vector<Value> elements;
        while (true) {
            skipSpace();
            if (failed_)
                return std::nullopt;
            if (atEnd()) {
                fail("unterminated array");
                return std::nullopt;
            }
            if (text_[pos_] == ')') {
                ++pos_;
                return Value::array(std::move(elements));
            }
            auto element = value(depth);
            if (!element)
                return std::nullopt;
            elements.push_back(std::move(*element));
            skipSpace();
            if (!atEnd() && text_[pos_] == ',') {
                ++pos_;
            } else if (atEnd() || text_[pos_] != ')') {
                fail("expected ',' or ')' in an array");
                return std::nullopt;
            }
        }
    }

    // braced is false only for a strings table, which ends at the end of the text; a braced body
    // must end at '}'. Keys are always strings, and each entry needs "=" and a closing ';' unless
    // the key stands alone.
    std::optional<Value> dictionaryBody(bool braced, int depth)
    {
        std::vector<DictionaryEntry> entries;
        while (true) {
            skipSpace();
            if (failed_)
                return std::nullopt;
            if (atEnd()) {
                if (braced) {
                    fail("unterminated dictionary");
                    return std::nullopt;
                }
                break;
            }
            if (braced && text_[pos_] == '}') {
                ++pos_;
                break;
            }
            auto key = string();
            if (!key)
                return std::nullopt;
            skipSpace();
            if (!atEnd() && text_[pos_] == ';') {
                // "key"; alone maps the key to itself.
                ++pos_;
                entries.push_back({Value(*key), Value(*key)});
                continue;
            }
            if (atEnd() || text_[pos_] != '=') {
                fail("expected '=' after a key");
                return std::nullopt;
            }
            ++pos_;
            auto v = value(depth);
            if (!v)
                return std::nullopt;
            skipSpace();
            if (atEnd() || text_[pos_] != ';') {
                fail("expected ';' after a value");
                return std::nullopt;
            }
            ++pos_;
            // Every entry is appended in order, including repeated keys.
            entries.push_back({Value(*key), std::move(*v)});
        }
        return Value::dictionaryByMoving(entries.data(), entries.size());
    }

    // A view into the decoded text, which the caller owns; the Parser must not outlive that
    // string.
    std::string_view text_;
    size_t pos_ = 0;
    bool failed_ = false;
    // Meaningful only while failed_ is set.
    Error error_;
};

void writeString(std::string& out, std::string_view s)
{
    // A string from outside may not be UTF-8 (a lone surrogate a JSON escape
    // left); the file is, so that it reads back.
    QuotedString::append(out, UTF8::sanitized(s), QuotedString::ControlEscape::Octal);
}

// depth sets the indentation: children get four spaces more than their container's closing
// bracket. For example, a top-level array writes "(", then each element indented by four spaces,
// then ")" at column zero.
void write(std::string& out, const Value& value, int depth)
{
    std::string indent(static_cast<size_t>(depth + 1) * 4, ' ');
    std::string closing(static_cast<size_t>(depth) * 4, ' ');
    switch (value.kind()) {
    case Value::Kind::Null:
        out += "<*N>";
        break;
    case Value::Kind::Boolean:
        out += value.asBoolean() ? "<*BY>" : "<*BN>";
        break;
    case Value::Kind::Integer:
        out += "<*I" + std::to_string(value.asInteger()) + ">";
        break;
    case Value::Kind::Double: {
        char buf[40];
        auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, value.asDouble());
        // to_chars without a format writes the shortest text that parses back to the same double.
        out += "<*R" + std::string(buf, ec == std::errc() ? ptr : buf) + ">";
        break;
    }
    case Value::Kind::String:
        writeString(out, value.asString());
        break;
    case Value::Kind::Bytes: {
        // Bytes are written as lowercase hex pairs with no spaces, which data() reads back.
        static const char* hex = "0123456789abcdef";
        out += '<';
        for (uint8_t b : value.asBytes()) {
            out += hex[b >> 4];
            out += hex[b & 15];
        }
        out += '>';
        break;
    }
    case Value::Kind::Array:
        out += "(\n";
        for (size_t i = 0; i < value.size(); ++i) {
            out += indent;
            write(out, value.at(i), depth + 1);
            // Only the last element has no comma; the parser accepts it either way.
            out += i + 1 < value.size() ? ",\n" : "\n";
        }
        out += closing + ")";
        break;
    case Value::Kind::Dictionary:
        out += "{\n";
        for (const auto& entry : value.entries()) {
            out += indent;
            // Keys go through asString, and the parser only ever makes string keys.
            writeString(out, entry.key.asString());
            out += " = ";
            write(out, entry.value, depth + 1);
            out += ";\n";
        }
        out += closing + "}";
        break;
    }
}

}  // namespace

ErrorOr<Value> PropertyList::parse(std::string_view bytes)
{
    auto text = decodeText(bytes);
    if (text.isError())
        return text.error();
    // text stays alive until document returns, which the Parser's string_view needs.
    return Parser(text.value()).document(false);
}

ErrorOr<Value> PropertyList::parseStringsTable(std::string_view bytes)
{
    auto text = decodeText(bytes);
    if (text.isError())
        return text.error();
    auto table = Parser(text.value()).document(true);
    if (table.isError())
        return table;
    // Only the top level is checked: a nested dictionary or array value fails with -3, naming the
    // key in the message.
    for (const auto& entry : table.value().entries()) {
        if (!entry.value.isString())
            return Error(std::string(errorDomain), -3, "Strings table value for \"" + entry.key.string() + "\" is not a string");
    }
    return table;
}

std::string PropertyList::serialize(const Value& value)
{
    std::string out;
    write(out, value, 0);
    // Ends the document with a newline; the parser skips it as space.
    out += '\n';
    return out;
}

}  // namespace platform
