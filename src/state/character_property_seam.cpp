#include "state/character_property_seam.h"

namespace {

// What a store sees before the map installs its operations: map 0, no characters.
int32_t noMap() {
    return 0;
}
int noFollowers() {
    return 0;
}
bool noCharacter(CharacterSelector) {
    return false;
}
int32_t noField(CharacterSelector, CharacterField) {
    return 0;
}
void dropField(CharacterSelector, CharacterField, int32_t) {}
void dropSlide(CharacterSelector, int32_t, int32_t) {}
std::string noGraphic(CharacterSelector) {
    return std::string();
}
void dropGraphic(CharacterSelector, const std::string&) {}

constexpr CharacterPropertySeam kStandIn{noMap,     noFollowers, noCharacter, noField,
                                         dropField, dropSlide,   noGraphic,   dropGraphic};

// constinit fills the table before dynamic initialisation runs, so an install made from another
// file's global constructor is not overwritten afterwards.
constinit CharacterPropertySeam g_seam = kStandIn;

}  // namespace

CharacterPropertySeam setCharacterPropertySeam(const CharacterPropertySeam& seam) {
    // Copied before the members change; passing the result back in restores the earlier
    // operations.
    CharacterPropertySeam previous = g_seam;
    g_seam.currentMapId = seam.currentMapId ? seam.currentMapId : kStandIn.currentMapId;
    g_seam.followerCount = seam.followerCount ? seam.followerCount : kStandIn.followerCount;
    g_seam.exists = seam.exists ? seam.exists : kStandIn.exists;
    g_seam.readField = seam.readField ? seam.readField : kStandIn.readField;
    g_seam.writeField = seam.writeField ? seam.writeField : kStandIn.writeField;
    g_seam.slideBy = seam.slideBy ? seam.slideBy : kStandIn.slideBy;
    g_seam.graphic = seam.graphic ? seam.graphic : kStandIn.graphic;
    g_seam.setGraphic = seam.setGraphic ? seam.setGraphic : kStandIn.setGraphic;
    return previous;
}

const CharacterPropertySeam& characterPropertySeam() {
    return g_seam;
}
