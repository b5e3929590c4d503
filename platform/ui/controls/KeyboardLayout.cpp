/*
 * Builds the on-screen keyboard's key list for a plane and shift state and maps a touch point to a
 * key. keys places three character rows, then appends delete, space and return, which both planes
 * share. Keyboard indexes that list directly and rebuilds it on every plane or shift change. keyAt
 * picks a row from the point's height, then the horizontally nearest key within it.
 */
#include "platform/ui/controls/KeyboardLayout.h"

#include <cctype>
#include <cmath>
#include <limits>

namespace platform {

namespace {

// Key width 26 plus a 6-point gap.
constexpr float pitch = 32;
constexpr float keyWidth = 26;
constexpr float keyHeight = 40;
constexpr float rowTop[4] = {8, 62, 116, 170};
// Key height 40 plus a 14-point gap; it matches the step between the rowTop entries.
constexpr float rowPitch = 54;

std::string upper(std::string s)
{
    for (auto& c : s)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

void addRow(std::vector<KeyboardLayout::Key>& keys, const std::vector<std::string>& characters, float firstX, float y, bool shifted)
{
    for (size_t i = 0; i < characters.size(); ++i) {
        // Label and output are the same string, capitalised when shifted. Key i sits at firstX + i
        // × 32, so "p" on the top row starts at 3 + 9 × 32 = 291 and ends at 317.
        std::string output = shifted ? upper(characters[i]) : characters[i];
        keys.push_back({KeyboardLayout::Key::Kind::Character, output, output,
            {firstX + float(i) * pitch, y, keyWidth, keyHeight}});
    }
}

}  // namespace

std::vector<KeyboardLayout::Key> KeyboardLayout::keys(Plane plane, bool shifted, const std::string& returnTitle)
{
    using Kind = Key::Kind;
    std::vector<Key> keys;
    if (plane == Plane::Letters) {
        addRow(keys, {"q", "w", "e", "r", "t", "y", "u", "i", "o", "p"}, 3, rowTop[0], shifted);
        addRow(keys, {"a", "s", "d", "f", "g", "h", "j", "k", "l"}, 19, rowTop[1], shifted);
        keys.push_back({Kind::Shift, {}, {}, {3, rowTop[2], 38, keyHeight}});
        addRow(keys, {"z", "x", "c", "v", "b", "n", "m"}, 51, rowTop[2], shifted);
        keys.push_back({Kind::PlaneSwitch, ".?123", {}, {3, rowTop[3], 77, keyHeight}});
    } else {
        addRow(keys, {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"}, 3, rowTop[0], false);
        addRow(keys, {"-", "/", ":", ";", "(", ")", "$", "&", "@", "\""}, 3, rowTop[1], false);
        addRow(keys, {".", ",", "?", "!", "'"}, 51, rowTop[2], false);
        for (auto& key : keys) {
            // The five punctuation keys of the third row are wider.
            if (key.frame.y() == rowTop[2]) {
                // The index comes back from the x; for example "," at 83 gives (83 − 51) / 32 = 1,
                // which moves it to 51 + 46 = 97 with width 40.
                float index = (key.frame.x() - 51) / pitch;
                key.frame = {51 + index * 46, rowTop[2], 40, keyHeight};
            }
        }
        keys.push_back({Kind::PlaneSwitch, "ABC", {}, {3, rowTop[3], 77, keyHeight}});
    }
    // Appended last in both planes, after the plane-specific keys, so their indices differ between
    // planes.
    keys.push_back({Kind::Delete, {}, {}, {279, rowTop[2], 38, keyHeight}});
    keys.push_back({Kind::Space, "space", " ", {84, rowTop[3], 152, keyHeight}});
    keys.push_back({Kind::Return, returnTitle, {}, {240, rowTop[3], 77, keyHeight}});
    return keys;
}

std::optional<size_t> KeyboardLayout::keyAt(const std::vector<Key>& keys, Point point)
{
    if (point.x < 0 || point.x >= Width || point.y < 0 || point.y >= Height)
        return std::nullopt;
    // Half of the 14-point gap is added, so each band covers a key plus half the gaps around it.
    // Examples: y = 54 gives 53 / 54, which is row 0; y = 55 gives 54 / 54, which is row 1.
    // Results are clamped to rows 0 through 3.
    int row = std::min(3, std::max(0, int(std::floor((point.y - rowTop[0] + (rowPitch - keyHeight) / 2) / rowPitch))));
    float rowMid = rowTop[row] + keyHeight / 2;
    std::optional<size_t> best;
    float bestDistance = std::numeric_limits<float>::max();
    for (size_t i = 0; i < keys.size(); ++i) {
        const Rect& f = keys[i].frame;
        // Keeps only keys whose vertical centre is within 1 point of the chosen row's centre.
        if (std::fabs(f.midY() - rowMid) > 1)
            continue;
        // Zero inside a key, otherwise the gap to its nearer edge. Strict < keeps the earlier key
        // on a tie. Example: x = 45 on row 2 of letters is 4 from shift (ends at 41) and 6 from
        // "z" (starts at 51), so it picks shift.
        float distance = point.x < f.minX() ? f.minX() - point.x : point.x > f.maxX() ? point.x - f.maxX() : 0;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return best;
}

}  // namespace platform
