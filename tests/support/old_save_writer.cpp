#include "support/old_save_writer.h"

#include <initializer_list>

#include "base/save_cursor.h"
#include "data/database.h"
#include "data/event_records.h"

void writeOldSystemBlock(int version) {
    SaveBufferCursor& c = g_saveCursor;
    c.writeU8(1);
    c.writeU8(2);
    c.writeI32(500);  // play time
    c.writeI32(0);
    c.writeI32(-1);  // BGM, BGS
    c.writeI32(-1);
    c.writeF32(0.25f);  // frame-skip factor and mode, skipped by the reader
    c.writeI32(2);
    for (int i = 0; i < 9; ++i) c.writeI32(100 + i);      // sysValue0..4, choice sounds, sysValue7
    for (int i = 0; i < 9; ++i) c.writeI16(int16_t(-i));  // tones
    c.writeI16(5);
    c.writeI16(10);
    for (int i = 0; i < 5; ++i) c.writeI16(int16_t(i));  // flash
    for (int i = 0; i < 9; ++i) c.writeI32(200 + i);     // font size, panorama, fog
    c.writeU8(1);                                        // movement during events
    c.writeI16(6);                                       // sysValue36
    c.writeI32(20);                                      // input timing
    c.writeI32(4);
    for (int i = 0; i < 4; ++i) c.writeI16(int16_t(300 + i));
    c.writeI32(61);  // sysValue9, 11, 10
    c.writeI32(62);
    c.writeI32(63);
    c.writeU8(0);                           // sysValue14
    if (version <= 96) c.writeI32(-12345);  // the old extra value ahead of the scroll switch
    c.writeI32(1);                          // scroll switch
    if (version >= 98) {
        c.writeI32(1);  // sysValue21
        c.writeI32(1);  // sysValue73
    }
    if (version >= 100) {
        c.writeI32(7);  // transition id, frames, flag
        c.writeI32(33);
        c.writeU8(1);
        c.writeI32(1);  // party graphics
        c.writeText32("hero.png");
        c.writeI32(3);  // party numbers: only three stored
        for (int i = 0; i < 3; ++i) c.writeI32(10 + i);
        for (int i = 0; i < 5; ++i) c.writeI32(400 + i);
    }
    if (version >= 101) {
        for (int i = 0; i < 6; ++i) c.writeI32(500 + i);
    }
    if (version >= 102) c.writeI16(3);
    if (version >= 103) {
        c.writeText16("pre");
        c.writeText16("post");
    }
    if (version >= 104) c.writeI32(99);
    if (version >= 106) {
        for (int i = 0; i < 3; ++i) c.writeI32(70 + i);
    }
    if (version >= 108) {
        c.writeText16("bgm.ogg");
        for (int i = 0; i < 3; ++i) c.writeI32(i);
        c.writeText16("bgs.ogg");
        for (int i = 0; i < 3; ++i) c.writeI32(i);
    }
    if (version >= 109) {
        c.writeText16(std::string("pano\x01\x1F.png", 10));  // an old literal-backslash escape
        c.writeText16("fog.png");
        c.writeU8(0);
    }
    if (version >= 110) c.writeU8(0);
    if (version >= 119) {
        c.writeText16("s1");
        c.writeText16("s3");
        c.writeText16(std::string("s2\x01\x05", 4));  // an old outline escape
    }
    const int singleSince[] = {121, 122, 124, 126, 128, 129, 129, 130, 131, 132, 132, 132, 132};
    for (int since : singleSince) {
        if (version >= since) c.writeI32(since);
    }
    if (version >= 134) c.writeU8(0);
    if (version >= 136) c.writeU8(0);
    if (version >= 137) {
        c.writeI32(1);  // map flag
        c.writeI32(0);  // filter off
        c.writeI32(1);
        c.writeI32(1);
        for (int i = 0; i < 24; ++i) c.writeI32(i);
    }
    if (version >= 138) {
        c.writeI32(1);
        c.writeI32(8);
        c.writeI32(9);
        c.writeI32(0);  // language override 0
        c.writeText32("x");
        c.writeI32(2);
        c.writeText32("Face");
        c.writeText32("Face2");
    }
}

void writeOldPicture(int version, const OldPicture& p) {
    SaveBufferCursor& c = g_saveCursor;
    auto i32s = [&](std::initializer_list<int32_t> values) {
        for (int32_t v : values) c.writeI32(v);
    };
    c.writeI32(p.number);
    c.writeU8(0);  // erasing, erased
    c.writeU8(0);
    c.writeI16(0);  // anchor
    c.writeU8(p.isString ? 1 : 0);
    c.writeU8(p.isWindow ? 1 : 0);
    c.writeText16(p.name);
    i32s({p.x, p.y, p.divX, p.divY});
    i32s({1, p.opacity, 0, -1, 1});  // pattern, opacity, blend, remaining and total frames
    i32s({100, 100, 0});             // zooms, angle
    i32s({0, 0, 0, 0, 0, 0});        // tones
    if (version >= 105) {
        i32s({0x646464, 0x646464, 0, 0});
        i32s({0, 0, 0, 0, 0, 0});
        i32s({0, 0, 0, 0, 0, 0, 100, 100});
    }
    if (version >= 107) c.writeU8(0);  // map anchored
    if (version >= 114) {
        c.writeU8(0);  // window flag, four corners
        c.writeU8(0);
        for (int i = 0; i < 8; ++i) c.writeI32(0);
    }
    if (version >= 115) i32s({0, 0, 0, 0});
    if (version >= 116) i32s({0, 0, 0, 0, 0});
    if (version >= 117) i32s({0, 0, 0, 0, 0, 0});
    if (version >= 115) i32s({-1, -1, -1, -1, -1, -1});  // where it was shown and moved
    if (version >= 118) i32s({-1, -1, 1});                 // shape: none
    if (version >= 129) {
        i32s({0, 0, 0, 0, 0, 0, 100, 100, 100, 100, 0, 0, 0, 0, 0, 0});
        c.writeI32(0);  // nearest drawing
        i32s({0, 0, 0, 0});
    }
    if (version >= 135) i32s({-1, -1, 0, 100, 100});  // no movie
    if (version >= 137) {
        c.writeI32(0);                             // filters
        i32s({0, p.sourceKind, 0, 0, 0, 0, 0});  // draw mode, source kind, no cut
    }
}

namespace {

void writeText32(const std::string& text) {
    g_saveCursor.writeText32(text);
}

// One character as versions 120 to 124 stored it.
void writeOldCharacter(int32_t id, int32_t cellX, int32_t cellY) {
    SaveBufferCursor& c = g_saveCursor;
    c.writeI32(id);
    c.writeI32(cellX);
    c.writeI32(cellY);
    c.writeI32(0);  // height
    c.writeU8(0);   // erased
    c.writeI32(0);  // tile graphic
    c.writeText16("");
    for (int16_t v : {int16_t{255}, int16_t{0}, int16_t{2}, int16_t{1}}) c.writeI16(v);  // opacity .. pattern
    c.writeU8(0);                                                                        // route forced
    c.writeU8(0);                                                                        // pass through
    MoveRoute().writeToSave();
    MoveRoute().writeToSave();
    for (int16_t v : {int16_t{0}, int16_t{3}, int16_t{3}, int16_t{3}})
        c.writeI16(v);  // move type .. anim speed
    c.writeU16(0);
    c.writeU16(0);
    c.writeU8(0);  // direction fix, on top, turned to player
    c.writeU8(0);
    c.writeU8(0);
    c.writeI32(0);  // kept numbers
    c.writeU8(1);   // walk and step animation (since 112)
    c.writeU8(0);
    for (int i = 0; i < 4; ++i) c.writeI32(0);  // blink (since 115)
    c.writeI32(1);                              // step length (since 120)
}

void writeOldParts(int16_t version, const OldSaveContent& content) {
    SaveBufferCursor& c = g_saveCursor;
    // Map state: no stored tiles (the map file gives them), no events.
    c.writeI32(content.mapId);
    c.writeI32(0);
    c.writeI32(0);
    c.writeI32(0);   // width
    c.writeI32(0);   // height
    c.writeI32(-1);  // tiles not stored
    writeText32("");
    for (int i = 0; i < 15; ++i) writeText32("");
    c.writeI32(0);                                                            // tile flags
    c.writeI32(0);                                                            // events
    for (int32_t v : {0, 0, 0, 0, 100, 100, 0, 0, 0, 0, 100}) c.writeI32(v);  // zoom (since 114)
    c.writeI32(0);                                                            // reserved
    writeOldSystemBlock(version);
    // Variables: random state, no map self variables, the normal set, strings, no common selves.
    c.writeI32(12345);
    c.writeI32(0);
    c.writeI32(1);
    c.writeI32(static_cast<int32_t>(content.normalVariables.size()));
    for (int32_t v : content.normalVariables) c.writeI32(v);
    c.writeI32(static_cast<int32_t>(content.strings.size()));
    for (const std::string& s : content.strings) writeText32(s);
    c.writeI32(0);
    c.writeI32(0);
    // Player without followers.
    writeOldCharacter(-2, content.playerX, content.playerY);
    c.writeI32(0);
    c.writeU8(0);
    c.writeU8(0);
    c.writeI32(0);
    c.writeI16(static_cast<int16_t>(content.pictures.size()));
    for (const OldPicture& picture : content.pictures) writeOldPicture(version, picture);
    c.databaseOnSave = 1;
    c.writeU8(0x6F);
    c.writeI32(1);
    DbTypeData type;
    type.itemKinds = {1000};
    type.rows.assign(1, DbDataRow{});
    type.rows[0].numbers = {42};
    type.rows[0].texts.clear();
    type.writeToSave();
    c.databaseOnSave = 0;
    c.writeU8(0);  // no replay stream
}

void writeOldBody(const std::string& title, int16_t version, const OldSaveContent& content) {
    SaveBufferCursor& c = g_saveCursor;
    c.writeU8(0x19);
    c.writeText16(title);
    c.writeI16(version);
    writeOldParts(version, content);
    c.writeU8(0x19);
}

}  // namespace

std::vector<uint8_t> buildOldSaveFile(const std::string& title, int16_t version,
                                      const OldSaveContent& content) {
    SaveBufferCursor& c = g_saveCursor;
    c.beginMeasure();
    c.measureOnly = true;
    c.position = 20;
    writeOldBody(title, version, content);
    std::vector<uint8_t> file(static_cast<size_t>(c.position), 0);
    c.beginWrite(file.data(), static_cast<int32_t>(file.size()));
    c.measureOnly = false;
    c.position = 20;
    writeOldBody(title, version, content);
    c.buffer = nullptr;
    c.size = 0;
    c.position = 0;
    return file;
}
