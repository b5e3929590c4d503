/*
 * Wraps one parsed VCard as an address-book entry: getters read the card's properties directly,
 * and setters rewrite or replace them and then set modified_. Outside text passes through bounded
 * and escapedText before it is stored, so a stored value is UTF-8, escaped for a vCard and capped
 * in length. Phones, e-mails, web addresses and postal addresses map to TEL, EMAIL, URL and ADR
 * properties, with their TYPE parameters serving as labels. Address keys outside the seven ADR
 * components live in X-TW-ADDRESS-FIELD properties that share the ADR's group. cardForWriting
 * returns a copy in which inline base64 media become data addresses and a missing FN or UID is
 * added.
 */
#include "platform/contacts/AddressBookRecord.h"

#include "platform/contacts/Base64.h"
#include "platform/core/ASCII.h"
#include "platform/core/URL.h"
#include "platform/core/UTF8.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <set>

namespace platform {

namespace {

// Maps each multi-value kind to the vCard property that stores it; the empty fallback only covers
// a value outside the enumeration.
std::string_view propertyName(AddressBookRecord::MultiValueProperty property)
{
    switch (property) {
    case AddressBookRecord::MultiValueProperty::Phone:
        return "TEL";
    case AddressBookRecord::MultiValueProperty::Email:
        return "EMAIL";
    case AddressBookRecord::MultiValueProperty::URL:
        return "URL";
    case AddressBookRecord::MultiValueProperty::Address:
        return "ADR";
    }
    return "";
}

// Strips only spaces and tabs from both ends; line breaks and other white space stay.
std::string trimmed(std::string_view text)
{
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    return std::string(text);
}

// The position of the first semicolon that separates components, or npos.
size_t firstComponentEnd(std::string_view raw)
{
    // A backslash skips the character after it, so an escaped semicolon is not a separator: for
    // A\;B;C the result is 4, the second semicolon.
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\\')
            ++i;
        else if (raw[i] == ';')
            return i;
    }
    return std::string_view::npos;
}

// Outside text as a card keeps it: UTF-8, and no longer than the cap.
std::string bounded(std::string_view text, size_t maximum = AddressBookRecord::maximumTextSize)
{
    // The first cut to three times the cap bounds the work of sanitizing a very long input.
    // Sanitizing can lengthen the text, because each replacement U+FFFD takes three bytes, so the
    // cap itself is applied by the second cut.
    return std::string(UTF8::prefix(UTF8::sanitized(UTF8::prefix(text, maximum * 3)), maximum));
}

// Caps before escaping, so the escaped value can exceed the cap: each comma, semicolon or
// backslash grows to two bytes, and each line break becomes \n.
std::string escapedText(std::string_view text, size_t maximum = AddressBookRecord::maximumTextSize)
{
    return VCard::escapeText(bounded(text, maximum));
}

// Joins TYPE values into one label with commas, so {work, voice} gives work,voice; an empty list
// gives an empty label.
std::string joined(const std::vector<std::string>& values)
{
    std::string out;
    for (size_t i = 0; i < values.size(); ++i)
        out += (i ? "," : "") + values[i];
    return out;
}

}  // namespace

// Fills the 16 bytes four at a time from random_device words, low byte first. It then forces the
// version and variant bits and formats the bytes as 8-4-4-4-12 lower-case hex; the 37-byte buffer
// holds 32 digits, four dashes and the terminator.
std::string AddressBookRecord::makeUID()
{
    std::random_device random;
    uint8_t bytes[16];
    for (size_t i = 0; i < sizeof bytes; i += 4) {
        uint32_t word = random();
        for (size_t k = 0; k < 4; ++k)
            bytes[i + k] = static_cast<uint8_t>(word >> (8 * k));
    }
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    char text[37];
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", bytes[0], bytes[1], bytes[2],
                  bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10], bytes[11], bytes[12], bytes[13],
                  bytes[14], bytes[15]);
    return text;
}

// Gives the new card a UID property equal to uid_ and marks the record modified so the first save
// writes it; FN is left for cardForWriting to add.
std::shared_ptr<AddressBookRecord> AddressBookRecord::createPerson()
{
    std::shared_ptr<AddressBookRecord> record(new AddressBookRecord);
    record->uid_ = makeUID();
    record->card_.properties().push_back({"", "UID", {}, record->uid_});
    record->modified_ = true;
    return record;
}

// Takes uid_ from the card's first UID, trimmed, without changing the card. If that UID is missing
// or blank, a fresh one is kept only in uid_, and the record stays unmodified.
std::shared_ptr<AddressBookRecord> AddressBookRecord::fromCard(VCard card, std::string fileName)
{
    std::shared_ptr<AddressBookRecord> record(new AddressBookRecord);
    record->card_ = std::move(card);
    record->fileName_ = std::move(fileName);
    if (const auto* uid = record->card_.first("UID"); uid && !trimmed(uid->value).empty())
        record->uid_ = trimmed(uid->value);
    else
        record->uid_ = makeUID();
    return record;
}

// KIND is compared case-insensitively after trimming; only group gives Group, and any other KIND,
// or none, gives Person.
AddressBookRecord::RecordType AddressBookRecord::recordType() const
{
    const auto* kind = card_.first("KIND");
    return kind && ASCII::lowercased(trimmed(kind->value)) == "group" ? RecordType::Group : RecordType::Person;
}

// Only org gives Organization, so a group card also reports Kind::Person here.
AddressBookRecord::Kind AddressBookRecord::kind() const
{
    const auto* kind = card_.first("KIND");
    return kind && ASCII::lowercased(trimmed(kind->value)) == "org" ? Kind::Organization : Kind::Person;
}

// Removes every KIND, along with anything grouped with it, before appending one new KIND, so the
// property moves to the end of the card.
void AddressBookRecord::setKind(Kind kind)
{
    removeProperties("KIND");
    card_.properties().push_back({"", "KIND", {}, kind == Kind::Organization ? "org" : "individual"});
    modified_ = true;
}

// Returns the first ORG component, unescaped; components always yields at least one element, so
// front() is valid even for an empty value.
std::optional<std::string> AddressBookRecord::organization() const
{
    const auto* org = card_.first("ORG");
    if (!org)
        return std::nullopt;
    return VCard::components(org->value).front();
}

// Applies the same escaping setOrganization stores and the same split organization() reads. So A;B
// comes back as A;B: the semicolon is stored as \; and is not split.
std::string AddressBookRecord::organizationAsStored(std::string_view name)
{
    return VCard::components(escapedText(name)).front();
}

void AddressBookRecord::setOrganization(std::string_view name)
{
    // Read before anything changes, so the FN comparison below sees the old organization.
    auto previous = organization();
    const auto* fn = card_.first("FN");
    std::string escaped = escapedText(name);
    // FN is replaced only when there is none or when it equals the old organization. A display
    // name of its own is kept, while one that merely mirrored the organization follows the new
    // name.
    if (!fn || (previous && VCard::unescapeText(fn->value) == *previous)) {
        removeProperties("FN");
        card_.properties().push_back({"", "FN", {}, escaped});
    }
    for (auto& property : card_.properties()) {
        if (property.name == "ORG") {
            // Only the first component is replaced, and the rest of the value from its first
            // unescaped semicolon is kept: Acme;Sales set to Beta becomes Beta;Sales.
            size_t end = firstComponentEnd(property.value);
            property.value = escaped + (end == std::string::npos ? "" : property.value.substr(end));
            modified_ = true;
            // Only the first ORG is rewritten; any later ORG property is left as it was.
            return;
        }
    }
    card_.properties().push_back({"", "ORG", {}, escaped});
    modified_ = true;
}

std::optional<std::string> AddressBookRecord::note() const
{
    const auto* note = card_.first("NOTE");
    return note ? std::optional(VCard::unescapeText(note->value)) : std::nullopt;
}

// Notes use the larger maximumNoteSize cap, and every existing NOTE is removed before the new one
// is appended.
void AddressBookRecord::setNote(std::string_view note)
{
    removeProperties("NOTE");
    card_.properties().push_back({"", "NOTE", {}, escapedText(note, maximumNoteSize)});
    modified_ = true;
}

MultiValue AddressBookRecord::value(MultiValueProperty which) const
{
    bool isAddress = which == MultiValueProperty::Address;
    // Addresses come back as a dictionary multi-value and the other three kinds as strings, which
    // is exactly the type setValue accepts.
    MultiValue result(isAddress ? MultiValue::Type::Dictionary : MultiValue::Type::String);
    std::string_view name = propertyName(which);
    for (const auto& property : card_.properties()) {
        if (property.name != name)
            continue;
        // The values of every TYPE parameter, joined with commas, form the entry's label.
        std::string label = joined(property.parameterValues("TYPE"));
        if (!isAddress) {
            (void)result.addValueAndLabel(Value(VCard::unescapeText(property.value)), std::move(label));
            continue;
        }
        std::vector<std::pair<std::string, Value>> members;
        auto fields = VCard::components(property.value);
        // Components map by position onto addressKeys, and empty ones are left out. For ;;Main
        // St;Town;;; only Street and City are set.
        for (size_t k = 0; k < std::size(addressKeys) && k < fields.size(); ++k) {
            if (!fields[k].empty())
                members.emplace_back(std::string(addressKeys[k]), Value(fields[k]));
        }
        // Extra keys are looked for only when the ADR has a group. A property counts when it is an
        // X-TW-ADDRESS-FIELD in that group with exactly one X-KEY value; a key already present,
        // from a component or an earlier extra, is skipped, so the first one wins.
        if (!property.group.empty()) {
            for (const auto& extra : card_.properties()) {
                if (extra.name != addressFieldProperty || extra.group != property.group)
                    continue;
                auto keys = extra.parameterValues(addressFieldKeyParameter);
                if (keys.size() != 1)
                    continue;
                bool known = std::any_of(members.begin(), members.end(), [&](const auto& member) { return member.first == keys[0]; });
                if (!known)
                    members.emplace_back(keys[0], Value(VCard::unescapeText(extra.value)));
            }
        }
        (void)result.addValueAndLabel(Value::dictionary(std::move(members)), std::move(label));
    }
    return result;
}

bool AddressBookRecord::setValue(MultiValueProperty which, const MultiValue& multiValue)
{
    bool isAddress = which == MultiValueProperty::Address;
    // A multi-value of the wrong type returns false before the card is touched.
    if (multiValue.type() != (isAddress ? MultiValue::Type::Dictionary : MultiValue::Type::String))
        return false;
    std::string name(propertyName(which));
    // Every existing entry is removed first, with anything grouped with it, so the call replaces
    // rather than appends; for addresses this also removes every extra-field property.
    if (isAddress)
        removeAddresses();
    else
        removeProperties(name);

    // Candidates run twadr1, twadr2 and so on, each checked against the whole card. That check
    // includes entries pushed earlier in this call, so no two addresses share a group.
    int nextGroup = 1;
    auto unusedGroup = [&] {
        while (true) {
            std::string group = "twadr" + std::to_string(nextGroup++);
            bool taken = std::any_of(card_.properties().begin(), card_.properties().end(), [&](const auto& p) { return p.group == group; });
            if (!taken)
                return group;
        }
    };
    size_t entries = 0;
    for (const auto& entry : multiValue.entries()) {
        // The post-increment makes the entry at index maximumEntries the first one left out.
        if (entries++ == maximumEntries)
            break;
        VCard::Property property {"", name, {}, ""};
        // An empty label writes no TYPE. A non-empty one is stored bounded but unescaped as a
        // single TYPE value, because serialize formats parameter values itself.
        if (!entry.label.empty())
            property.parameters.push_back({"TYPE", {bounded(entry.label)}});
        if (!isAddress) {
            property.value = escapedText(entry.value.asString());
            card_.properties().push_back(std::move(property));
            continue;
        }
        std::vector<VCard::Property> extras;
        // Always writes seven components joined by six semicolons, leaving missing keys empty, so
        // positions line up with addressKeys when read back.
        for (size_t k = 0; k < std::size(addressKeys); ++k) {
            if (k)
                property.value += ';';
            if (const auto* field = entry.value.find(addressKeys[k]))
                property.value += escapedText(field->asString());
        }
        // Every other member becomes an extra-field property, up to maximumExtraAddressFields. A
        // key that, once bounded, equals a component name is skipped, because its value is already
        // in the ADR.
        for (const auto& member : entry.value.entries()) {
            if (extras.size() == maximumExtraAddressFields)
                break;
            auto key = bounded(member.key.asString());
            if (std::find(std::begin(addressKeys), std::end(addressKeys), key) != std::end(addressKeys))
                continue;
            // Index 0 is valid here because each extra is built with its X-KEY as the only
            // parameter, holding one value.
            bool repeated = std::any_of(extras.begin(), extras.end(), [&](const auto& extra) { return extra.parameters[0].values[0] == key; });
            if (repeated)
                continue;  // a key cut to the cap may meet another
            extras.push_back({"", std::string(addressFieldProperty), {{std::string(addressFieldKeyParameter), {key}}},
                              escapedText(member.value.asString())});
        }
        // A group is assigned only when there are extras, so a plain address is written ungrouped;
        // the extras share the ADR's group so that value() and removeProperties find them
        // together.
        if (!extras.empty()) {
            property.group = unusedGroup();
            for (auto& extra : extras)
                extra.group = property.group;
        }
        card_.properties().push_back(std::move(property));
        for (auto& extra : extras)
            card_.properties().push_back(std::move(extra));
    }
    // Marks the record modified even for an empty multi-value, because the old entries were
    // removed.
    modified_ = true;
    return true;
}

std::optional<std::string> AddressBookRecord::imageData() const
{
    const auto* photo = card_.first("PHOTO");
    if (!photo)
        return std::nullopt;
    std::string_view value = photo->value;
    // For a data address, the header before the first comma decides the payload: one ending in
    // ;base64 (any case) is base64, otherwise the payload is percent-decoded. A data address
    // without a comma gives nullopt.
    if (ASCII::lowercased(value.substr(0, 5)) == "data:") {
        size_t comma = value.find(',');
        if (comma == std::string_view::npos)
            return std::nullopt;
        std::string header = ASCII::lowercased(value.substr(5, comma - 5));
        if (header.ends_with(";base64"))
            return Base64::decode(value.substr(comma + 1));
        return URL::percentUnescape(value.substr(comma + 1), URL::Decoding::Bytes);
    }
    // Otherwise only an inline value marked ENCODING=b or base64 is decoded; any other PHOTO
    // value, such as a link, gives nullopt.
    for (const auto& encoding : photo->parameterValues("ENCODING")) {
        if (auto lower = ASCII::lowercased(encoding); lower == "b" || lower == "base64")
            return Base64::decode(value);
    }
    return std::nullopt;
}

// Recognizes the three formats only by their leading signature bytes; the rest of the data is not
// checked.
std::optional<std::string_view> AddressBookRecord::imageMediaType(std::string_view bytes)
{
    if (bytes.starts_with("\x89PNG\r\n\x1a\n"))
        return "image/png";
    if (bytes.starts_with("\xFF\xD8\xFF"))
        return "image/jpeg";
    if (bytes.starts_with("GIF87a") || bytes.starts_with("GIF89a"))
        return "image/gif";
    return std::nullopt;
}

// Refuses unrecognized data, or more than maximumImageSize bytes, without touching the card.
// Otherwise every PHOTO is replaced by one base64 data address with the detected media type.
bool AddressBookRecord::setImageData(std::string_view bytes)
{
    auto mediaType = imageMediaType(bytes);
    if (!mediaType || bytes.size() > maximumImageSize)
        return false;
    removeProperties("PHOTO");
    card_.properties().push_back({"", "PHOTO", {}, "data:" + std::string(*mediaType) + ";base64," + Base64::encode(bytes)});
    modified_ = true;
    return true;
}

VCard AddressBookRecord::cardForWriting() const
{
    // Works on a copy, so the record's own card keeps its stored form and the conversion runs
    // again on every write.
    VCard card = card_;
    auto& properties = card.properties();
    // Version 3.0 carries pictures and sounds inline with ENCODING=b; the
    // version 4.0 card written here carries them as data addresses.
    for (auto& property : properties) {
        auto encodings = property.parameterValues("ENCODING");
        // Only a property with exactly one ENCODING value of b or base64 is converted, and a value
        // that fails to decode is left unchanged.
        if (encodings.size() != 1 || !(ASCII::lowercased(encodings[0]) == "b" || ASCII::lowercased(encodings[0]) == "base64"))
            continue;
        auto decoded = Base64::decode(property.value);
        if (!decoded)
            continue;
        auto types = property.parameterValues("TYPE");
        std::string mediaType = "application/octet-stream";
        // The content signature decides first. Otherwise a single TYPE gives image/ for PHOTO or
        // LOGO and audio/ for SOUND, so SOUND;TYPE=OGG becomes audio/ogg; anything else falls back
        // to application/octet-stream.
        if (auto known = imageMediaType(*decoded))
            mediaType = *known;
        else if (types.size() == 1 && (property.name == "PHOTO" || property.name == "LOGO"))
            mediaType = "image/" + ASCII::lowercased(types[0]);
        else if (types.size() == 1 && property.name == "SOUND")
            mediaType = "audio/" + ASCII::lowercased(types[0]);
        // ENCODING and TYPE go because the data address now carries both the encoding and the
        // media type.
        std::erase_if(property.parameters, [](const auto& p) { return p.name == "ENCODING" || p.name == "TYPE"; });
        // Re-encoding the decoded bytes writes the base64 without any white space the old value
        // held.
        property.value = "data:" + mediaType + ";base64," + Base64::encode(*decoded);
    }
    // FN falls back to the escaped organization, or to an empty value when there is none. Both
    // inserts go to the front, so an added UID ends up before an added FN.
    if (!card.first("FN"))
        properties.insert(properties.begin(), {"", "FN", {}, VCard::escapeText(organization().value_or(""))});
    if (!card.first("UID"))
        properties.insert(properties.begin(), {"", "UID", {}, uid_});
    return card;
}

void AddressBookRecord::removeProperties(std::string_view name)
{
    // Properties grouped with a removed one (labels, extra fields) go with it.
    std::set<std::string> groups;
    // Collects the groups first so that one erase pass can drop the named properties and their
    // group mates together; ungrouped properties of other names are never touched.
    for (const auto& property : card_.properties()) {
        if (property.name == name && !property.group.empty())
            groups.insert(property.group);
    }
    std::erase_if(card_.properties(), [&](const VCard::Property& property) {
        return property.name == name || (!property.group.empty() && groups.count(property.group));
    });
}

// Removing ADR takes its grouped extras with it; the second call then removes extra-field
// properties whose group holds no ADR, along with anything grouped with them.
void AddressBookRecord::removeAddresses()
{
    removeProperties("ADR");
    removeProperties(addressFieldProperty);
}

}  // namespace platform
