/*
 * Parses one vCard text into a version and an ordered list of properties, and writes it back as a
 * version 4.0 card. Parsing unfolds continuation lines, splits each content line into group,
 * upper-cased name, parameters and raw value, and requires BEGIN:VCARD first and exactly one
 * END:VCARD last. Property values stay escaped as in the file; escapeText, unescapeText and
 * components convert between that form and plain text. Parameter values, by contrast, are stored
 * decoded and are encoded again by serialize, which also folds long lines.
 */
#include "platform/contacts/VCard.h"

#include "platform/core/UTF8.h"

#include <cstdint>

namespace platform {

namespace {

// Every parse and serialize failure uses errorDomain with code -1, so only the message tells
// failures apart.
Error vcardError(std::string message)
{
    return Error(std::string(VCard::errorDomain), -1, std::move(message));
}

// ASCII-only, so names compare the same whatever their case, with no locale involved.
char upper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string uppercased(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = upper(c);
    return out;
}

// Letters, digits, hyphen and underscore; a dot is allowed separately, and only in the
// group-and-name run.
bool isNameCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    return text;
}

// Parameter values carry line breaks and quotes as ^n and ^' (RFC 6868).
std::string decodeCarets(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '^' && i + 1 < text.size()) {
            char next = text[i + 1];
            if (next == 'n' || next == 'N') {
                out += '\n';
                ++i;
                continue;
            }
            if (next == '^') {
                out += '^';
                ++i;
                continue;
            }
            if (next == '\'') {
                out += '"';
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// Reverses decodeCarets after sanitizing to UTF-8, with each CR LF pair becoming a single ^n.
// Quotes are added when the result is empty or holds an ASCII character other than letters,
// digits, - _ . / +, so a value with a space is quoted; bytes of 0x80 and above never force
// quotes.
std::string formatParameterValue(std::string_view raw)
{
    std::string value = UTF8::sanitized(raw);
    std::string encoded;
    bool needsQuotes = false;
    for (size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        unsigned char u = static_cast<unsigned char>(c);
        if (c == '^') {
            encoded += "^^";
        } else if (c == '"') {
            encoded += "^'";
        } else if (c == '\n' || c == '\r') {
            if (c == '\r' && i + 1 < value.size() && value[i + 1] == '\n')
                ++i;
            encoded += "^n";
        } else if (u < 0x20 || u == 0x7F) {
            continue;  // no other control character may appear in a parameter
        } else {
            encoded += c;
            if (!isNameCharacter(c) && c != '.' && c != '/' && c != '+' && u < 0x80)
                needsQuotes = true;
        }
    }
    return needsQuotes || encoded.empty() ? "\"" + encoded + "\"" : encoded;
}

// One unfolded content line: [group "."] name *(";" param) ":" value
ErrorOr<VCard::Property> parseContentLine(std::string_view line)
{
    VCard::Property property;
    size_t i = 0;
    // The run may contain dots, and the last dot splits the group from the name: item1.TEL gives
    // group item1 and name TEL, and a.b.TEL gives group a.b.
    while (i < line.size() && (isNameCharacter(line[i]) || line[i] == '.'))
        ++i;
    std::string_view fullName = line.substr(0, i);
    if (auto dot = fullName.rfind('.'); dot != std::string_view::npos) {
        property.group = std::string(fullName.substr(0, dot));
        fullName.remove_prefix(dot + 1);
    }
    if (fullName.empty())
        return vcardError("a content line without a property name");
    property.name = uppercased(fullName);

    // Each value is either quoted, running up to the next double quote with commas, semicolons and
    // colons kept, or bare, running up to the next comma, semicolon or colon.
    while (i < line.size() && line[i] == ';') {
        ++i;
        size_t start = i;
        while (i < line.size() && isNameCharacter(line[i]))
            ++i;
        std::string name = uppercased(line.substr(start, i - start));
        if (name.empty())
            return vcardError("a parameter without a name in " + property.name);
        VCard::Parameter parameter;
        if (i < line.size() && line[i] == '=') {
            parameter.name = std::move(name);
            do {
                ++i;
                if (i < line.size() && line[i] == '"') {
                    size_t close = line.find('"', i + 1);
                    if (close == std::string_view::npos)
                        return vcardError("an unclosed quote in " + property.name);
                    parameter.values.push_back(decodeCarets(line.substr(i + 1, close - i - 1)));
                    i = close + 1;
                } else {
                    size_t end = line.find_first_of(",;:", i);
                    if (end == std::string_view::npos)
                        end = line.size();
                    parameter.values.push_back(decodeCarets(line.substr(i, end - i)));
                    i = end;
                }
            } while (i < line.size() && line[i] == ',');
        } else {
            // Version 3.0 still allows a bare type ("TEL;WORK:...").
            parameter.name = "TYPE";
            parameter.values.push_back(std::move(name));
        }
        property.parameters.push_back(std::move(parameter));
    }
    // The value is everything after this colon, kept escaped; the name is upper-cased, but the
    // group and the value keep their case.
    if (i >= line.size() || line[i] != ':')
        return vcardError("no value in " + property.name);
    property.value = std::string(line.substr(i + 1));
    return property;
}

}  // namespace

// Values of every parameter with that name are concatenated in order, so TYPE=work;TYPE=voice and
// TYPE=work,voice both give {work, voice}.
std::vector<std::string> VCard::Property::parameterValues(std::string_view parameterName) const
{
    std::vector<std::string> values;
    for (const auto& parameter : parameters) {
        if (parameter.name == parameterName)
            values.insert(values.end(), parameter.values.begin(), parameter.values.end());
    }
    return values;
}

ErrorOr<VCard> VCard::parse(std::string_view text)
{
    if (!platform::UTF8::isValid(text))
        return vcardError("the card is not UTF-8 text");
    // Drops a leading UTF-8 byte-order mark so the first line can still match BEGIN:VCARD.
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);

    std::vector<std::string> lines;
    size_t position = 0;
    // Lines end at CR, LF or CR LF, and empty lines are skipped. A line starting with a space or
    // tab is joined to the previous one without that first character, which undoes fold.
    while (position < text.size()) {
        size_t end = text.find_first_of("\r\n", position);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(position, end - position);
        position = end + 1;
        if (end < text.size() && text[end] == '\r' && position < text.size() && text[position] == '\n')
            ++position;
        if (line.empty())
            continue;
        if (line[0] == ' ' || line[0] == '\t') {
            if (lines.empty())
                return vcardError("the card begins with a continuation line");
            lines.back().append(line.substr(1));
            continue;
        }
        lines.emplace_back(line);
    }

    if (lines.empty() || uppercased(trimmed(lines.front())) != "BEGIN:VCARD")
        return vcardError("the text does not begin with BEGIN:VCARD");
    VCard card;
    bool sawVersion = false;
    bool ended = false;
    // After BEGIN, every line must parse. VERSION is moved out of the properties into version_,
    // with a later VERSION line overriding an earlier one, and any line after END fails the whole
    // parse.
    for (size_t n = 1; n < lines.size(); ++n) {
        if (ended)
            return vcardError("more than one card, or text after END:VCARD");
        std::string_view line = lines[n];
        auto property = parseContentLine(line);
        if (!property)
            return property.error();
        if (property->name == "END") {
            if (uppercased(trimmed(property->value)) != "VCARD")
                return vcardError("an END line for something else than a card");
            ended = true;
            continue;
        }
        if (property->name == "BEGIN")
            return vcardError("a nested BEGIN line");
        if (property->name == "VERSION") {
            std::string_view version = trimmed(property->value);
            if (version != "3.0" && version != "4.0")
                return vcardError("unsupported vCard version " + std::string(version));
            card.version_ = std::string(version);
            sawVersion = true;
            continue;
        }
        card.properties_.push_back(std::move(*property));
    }
    if (!ended)
        return vcardError("the card has no END:VCARD line");
    // A card without a VERSION line is taken as 3.0.
    if (!sawVersion)
        card.version_ = "3.0";
    return card;
}

ErrorOr<std::string> VCard::serialize() const
{
    // Always writes VERSION:4.0, whatever version_ holds; a parameter without values is written as
    // NAME= with nothing after it.
    std::string out = "BEGIN:VCARD\r\nVERSION:4.0\r\n";
    for (const auto& property : properties_) {
        std::string line;
        if (!property.group.empty())
            line += property.group + ".";
        line += property.name;
        for (const auto& parameter : property.parameters) {
            line += ";" + parameter.name + "=";
            for (size_t k = 0; k < parameter.values.size(); ++k) {
                if (k)
                    line += ',';
                line += formatParameterValue(parameter.values[k]);
            }
        }
        line += ':';
        // A raw line break would end the line and start a property of its own.
        for (char c : property.value)
            line += (c == '\n' || c == '\r') ? std::string("\\n") : std::string(1, c);
        out += fold(line);
    }
    out += "END:VCARD\r\n";
    // Text values and labels are made UTF-8 on the way in; a value set raw
    // that is not would make a file no reader takes.
    if (!UTF8::isValid(out))
        return vcardError("the card holds bytes that are not UTF-8");
    return out;
}

// Matches names exactly and case-sensitively; parsed names are upper-case, so callers pass
// upper-case names.
const VCard::Property* VCard::first(std::string_view name) const
{
    for (const auto& property : properties_) {
        if (property.name == name)
            return &property;
    }
    return nullptr;
}

// Backslash, comma and semicolon get a leading backslash; CR, LF and CR LF each become \n, and
// other control characters except tab are dropped. For example, a;b, a line break, then c becomes
// a\;b\nc.
std::string VCard::escapeText(std::string_view raw)
{
    std::string text = UTF8::sanitized(raw);
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        unsigned char u = static_cast<unsigned char>(c);
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case ',':
            out += "\\,";
            break;
        case ';':
            out += "\\;";
            break;
        case '\r':
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            out += "\\n";
            break;
        case '\n':
            out += "\\n";
            break;
        default:
            if ((u < 0x20 && c != '\t') || u == 0x7F)
                break;  // not allowed in a value
            out += c;
        }
    }
    return out;
}

std::string VCard::unescapeText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        char next = text[++i];
        if (next == 'n' || next == 'N')
            out += '\n';
        else if (next == '\\' || next == ',' || next == ';' || next == ':')
            out += next;
        else {
            out += '\\';
            out += next;
        }
    }
    return out;
}

// Splits at unescaped semicolons and unescapes each part, and always returns at least one element.
// For example, a\;b;c; gives {a;b, c, and an empty part}.
std::vector<std::string> VCard::components(std::string_view value)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\') {
            ++i;
        } else if (value[i] == ';') {
            parts.push_back(unescapeText(value.substr(start, i - start)));
            start = i + 1;
        }
    }
    parts.push_back(unescapeText(value.substr(std::min(start, value.size()))));
    return parts;
}

// Lets the first line hold maximumLineOctets bytes and each later line one fewer, because each
// continuation starts with a space. A cut that lands on a UTF-8 continuation byte moves back to
// the first byte of that sequence.
std::string VCard::fold(std::string_view line)
{
    std::string out;
    out.reserve(line.size() + line.size() / 70 * 3 + 2);
    size_t position = 0;
    size_t limit = maximumLineOctets;
    while (line.size() - position > limit) {
        size_t cut = position + limit;
        while (cut > position && (static_cast<uint8_t>(line[cut]) & 0xC0) == 0x80)
            --cut;  // never inside a UTF-8 sequence
        out.append(line, position, cut - position);
        out += "\r\n ";
        position = cut;
        limit = maximumLineOctets - 1;  // the leading space counts
    }
    out.append(line, position, std::string_view::npos);
    out += "\r\n";
    return out;
}

}  // namespace platform
