/*
 * Reads and writes single properties of party members and map events, addressed by a variable id.
 * The id's range picks party or map event, its tens give the character's number and its last digit
 * the property. Each accessor decodes the character through findTarget and then goes through the
 * character property seam, which holds the access to the character's fields. Writes to a missing
 * character are ignored, while reads of one give a fallback. A party member's shadow is also
 * written to the system values.
 */
#include "state/character_properties.h"

#include <algorithm>

#include "state/character_property_seam.h"
#include "state/system_values.h"
#include "state/variable_ids.h"

namespace {

// Game data's 32-bit arithmetic wraps instead of overflowing.
int32_t wrap32(int64_t v) {
    // The low 32 bits are kept: 3000000000 becomes -1294967296.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}

struct Target {
    CharacterSelector who;
    bool found = false;
    int32_t missingValue = 0;  // what a number read of a missing character gives
};

Target findTarget(int32_t id) {
    const CharacterPropertySeam& seam = characterPropertySeam();
    Target t;
    if (id >= kVarIdPartyProperty) {
        // Offset 23 from the party base means slot 2, property 3.
        t.who = {true, (id - kVarIdPartyProperty) / 10};
        t.missingValue = -1;
        // Slot 0 comes on top of the followers, hence <=: with 2 followers, slots 0 to 2 pass. The
        // seam is asked only about slots in that range.
        t.found = t.who.number <= seam.followerCount() && seam.exists(t.who);
    } else {
        t.who = {false, (id - kVarIdMapEventProperty) / 10};
        t.found = seam.exists(t.who);
    }
    return t;
}

// Direction limited to 1..9; a character without an 8-direction chip takes no diagonal (odd) code,
// and one with it takes no 5.
int32_t fitDirection(int32_t value, bool isPartySlot, bool eightDirections) {
    int32_t d = std::clamp(value, 1, 9);
    if (eightDirections) return d == 5 ? 2 : d;
    if (d % 2 == 1) {
        if (!isPartySlot) return 2;
        // An odd code on a party slot goes to 2 or 8: 1, 3 and 5 give 2, 7 and 9 give 8. A value
        // of 12 is clamped to 9, so it ends as 8 here but as 2 for a map event.
        return d < 7 ? 2 : 8;
    }
    return d;
}

}  // namespace

int32_t getCharacterProperty(int32_t id) {
    Target t = findTarget(id);
    if (!t.found) return t.missingValue;
    const CharacterPropertySeam& seam = characterPropertySeam();
    switch (id % 10) {
        case kCharPropTileX:
            // The division drops the half step: half-tile 7 reads as tile 3, and -1 as tile 0.
            return seam.readField(t.who, CharacterField::HalfTileX) / 2;
        case kCharPropTileY:
            return seam.readField(t.who, CharacterField::HalfTileY) / 2;
        case kCharPropHalfTileX:
            return seam.readField(t.who, CharacterField::HalfTileX);
        case kCharPropHalfTileY:
            return seam.readField(t.who, CharacterField::HalfTileY);
        case kCharPropHeight:
            return seam.readField(t.who, CharacterField::Height);
        case kCharPropShadow:
            return std::max(seam.readField(t.who, CharacterField::ShadowNumber), 0);
        case kCharPropDirection:
            // Only the low 16 bits count, taken as signed: a stored 65538 reads as 2.
            return static_cast<int16_t>(seam.readField(t.who, CharacterField::Direction));
        case kCharPropOffsetX:
            return seam.readField(t.who, CharacterField::OffsetX);
        case kCharPropOffsetY:
            return seam.readField(t.who, CharacterField::OffsetY);
        default:
            return 0;
    }
}

void setCharacterProperty(const SystemValueStore& store, int32_t id, int32_t value) {
    Target t = findTarget(id);
    if (!t.found) return;
    const CharacterPropertySeam& seam = characterPropertySeam();
    switch (id % 10) {
        case kCharPropTileX:
            seam.writeField(t.who, CharacterField::HalfTileX, wrap32(int64_t{value} * 2));
            break;
        case kCharPropTileY:
            seam.writeField(t.who, CharacterField::HalfTileY, wrap32(int64_t{value} * 2));
            break;
        case kCharPropHalfTileX:
            seam.writeField(t.who, CharacterField::HalfTileX, value);
            break;
        case kCharPropHalfTileY:
            seam.writeField(t.who, CharacterField::HalfTileY, value);
            break;
        case kCharPropHeight:
            seam.writeField(t.who, CharacterField::Height, value);
            break;
        case kCharPropShadow:
            // A negative shadow number is kept, and the getter shows it as 0. The system values
            // below are written in either case.
            if (seam.readField(t.who, CharacterField::ShadowNumber) >= 0)
                seam.writeField(t.who, CharacterField::ShadowNumber, value & 0xFF);
            if (t.who.isPartySlot && t.who.number == 0) {
                // Slot 0 keeps 16 bits here but 8 in its field: 300 is stored as 300 and as 44.
                setSystemValue(store, 36, value & 0xFFFF);
            } else if (t.who.isPartySlot) {
                // Slot 1 goes to system value 87, unmasked.
                setSystemValue(store, 86 + t.who.number, value);
            }
            break;
        case kCharPropDirection: {
            bool eight = seam.readField(t.who, CharacterField::HasEightDirectionChip) != 0;
            seam.writeField(t.who, CharacterField::Direction, fitDirection(value, t.who.isPartySlot, eight));
            break;
        }
        case kCharPropOffsetX:
            // The offset is changed by a slide over the difference: from 10 to 4 slides by -6,
            // with 0 on the other axis. The 64-bit subtraction keeps extreme values from
            // overflowing before the wrap.
            seam.slideBy(t.who, wrap32(int64_t{value} - seam.readField(t.who, CharacterField::OffsetX)), 0);
            break;
        case kCharPropOffsetY:
            seam.slideBy(t.who, 0, wrap32(int64_t{value} - seam.readField(t.who, CharacterField::OffsetY)));
            break;
        default:
            break;
    }
}

std::string getCharacterPropertyString(int32_t id) {
    // A property other than the graphic gives the same error text as a missing character, so a
    // caller can't tell the two apart.
    if (id % 10 != kCharPropGraphic) return kVariableErrorText;
    Target t = findTarget(id);
    if (!t.found) return kVariableErrorText;
    return characterPropertySeam().graphic(t.who);
}

void setCharacterPropertyString(int32_t id, const std::string& value) {
    if (id % 10 != kCharPropGraphic) return;
    Target t = findTarget(id);
    if (t.found) characterPropertySeam().setGraphic(t.who, value);
}
