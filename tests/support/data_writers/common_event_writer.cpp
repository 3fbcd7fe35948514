/*
 * Writes common events as records of consecutive sections, and wraps lists of them into two kinds
 * of file. Both kinds hold a count and then the records; the data file adds a format byte, an end
 * byte and the header from finishDataFile, while the import file starts with a magic number
 * instead.
 */
#include "support/data_writers/common_event_writer.h"

#include "support/data_writers/event_record_writer.h"

void writeCommonEventRecord(DataByteWriter& w, const CommonEvent& event, CommonEventSections sections) {
    w.u8(0x8E);
    w.i32(event.number);
    w.u8(event.trigger);
    w.i32(event.conditionVariable);
    w.i32(event.conditionValue);
    w.u8(event.settingByte1);
    w.u8(event.settingByte2);
    w.string(event.name);
    writeCommandList(w, event.commands);
    w.i32(static_cast<std::int32_t>(event.extraBytes.size()));
    w.raw(event.extraBytes);
    if (!event.extraBytes.empty()) w.string(event.memo);
    // A record ends by repeating the marker that opened its last section, so one cut here starts
    // and ends with 0x8E, and a full one ends with a second 0x92.
    if (sections == CommonEventSections::UpToMemo) {
        w.u8(0x8E);
        return;
    }
    w.u8(0x8F);
    w.i32(static_cast<std::int32_t>(event.argNames.size()));
    for (const std::string& name : event.argNames) w.string(name);
    w.i32(static_cast<std::int32_t>(event.argFlags.size()));
    w.raw(event.argFlags);
    // Choice texts and choice values are separate nested lists, each with its own counts, so their
    // lengths need not agree.
    w.i32(static_cast<std::int32_t>(event.argChoiceTexts.size()));
    for (const auto& texts : event.argChoiceTexts) {
        w.i32(static_cast<std::int32_t>(texts.size()));
        for (const std::string& text : texts) w.string(text);
    }
    w.i32(static_cast<std::int32_t>(event.argChoiceValues.size()));
    for (const auto& values : event.argChoiceValues) {
        w.i32(static_cast<std::int32_t>(values.size()));
        for (std::int32_t v : values) w.i32(v);
    }
    w.i32(static_cast<std::int32_t>(event.argDefaults.size()));
    for (std::int32_t v : event.argDefaults) w.i32(v);
    if (sections == CommonEventSections::Arguments) {
        w.u8(0x8F);
        return;
    }
    w.u8(0x90);
    w.i32(event.extraValue1);
    // No count is stored, so exactly 100 names must be written: missing ones become empty strings,
    // and names past the hundredth are dropped.
    for (std::size_t i = 0; i < 100; ++i)
        w.string(i < event.selfVariableNames.size() ? event.selfVariableNames[i] : std::string());
    if (sections == CommonEventSections::SelfNames) {
        w.u8(0x90);
        return;
    }
    w.u8(0x91);
    w.string(event.extraText1);
    if (sections == CommonEventSections::ExtraText1) {
        w.u8(0x91);
        return;
    }
    w.u8(0x92);
    w.string(event.extraText2);
    w.i32(event.returnValueSlot);
    w.u8(0x92);
}

std::string buildCommonEventFile(const std::vector<CommonEvent>& events,
                                 const CommonEventFileOptions& options) {
    DataByteWriter w(options.file.utf8);
    w.u8(options.formatByte);
    w.i32(static_cast<std::int32_t>(events.size()));
    for (const CommonEvent& event : events) writeCommonEventRecord(w, event, options.sections);
    w.u8(options.endByte);
    // The header goes on last because its check byte is computed over the whole body.
    return finishDataFile(DataFileKind::CommonEvent, w.take(), options.file);
}

bool writeCommonEventFile(const std::string& path, const std::vector<CommonEvent>& events,
                          const CommonEventFileOptions& options) {
    return writeFixtureFile(path, buildCommonEventFile(events, options));
}

std::string buildCommonImportFile(const std::vector<CommonEvent>& events, bool utf8) {
    DataByteWriter w(utf8);
    // The magic number tells the two text encodings apart, so it must follow the same flag as the
    // writer.
    w.i32(utf8 ? kCommonImportMagicUtf8 : kCommonImportMagicLegacy);
    w.i32(static_cast<std::int32_t>(events.size()));
    for (const CommonEvent& event : events) writeCommonEventRecord(w, event);
    return w.take();
}

bool writeCommonImportFile(const std::string& path, const std::vector<CommonEvent>& events, bool utf8) {
    return writeFixtureFile(path, buildCommonImportFile(events, utf8));
}
