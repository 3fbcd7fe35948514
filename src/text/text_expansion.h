#pragma once
// Text expansion: the text codes of a game text replaced by current values (variables, strings, self
// variables, system values and strings, database cells and names, picture texts) and by escapes
// (text_escape.h); literal backslashes become escapes and carriage returns are removed. Errors in the
// codes go to the error report and the expansion goes on.
//
// Any bytes are accepted (truncated codes and escapes included); with no game loaded the values read
// as the store and the databases give them for missing entries, so the scanner and the expander can be
// driven with arbitrary input.
#include <cstdint>
#include <string>

// mapEventId: the map event the text is expanded for ("\self["; -1 none, and "\self[" then gives 0).
// commonEventId: the running common event ("\cself["; -1 none, giving 0 or the empty text).
// selfVariableMapId: the map whose self variables "\self[" reads.
// valuesOnly: only value codes are expanded; format codes, backslashes, carriage returns and "\pic["
//   stay as they are.
// wrap: the text is put between prefix and suffix (either may be null) before expanding.
// atLine: a leading "@" line is taken out of the text and its number stored as system value 0.
std::string expandTextCodes(int32_t mapEventId, int32_t commonEventId, int32_t selfVariableMapId, bool valuesOnly,
                            bool wrap, const std::string* prefix, const std::string* suffix, bool atLine,
                            std::string text);
