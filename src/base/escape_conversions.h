#pragma once
// Conversions of text escapes (text_escape.h) outside expansion: the older escape form of saves, the
// source form of expanded text, and plain backslashes.
#include <string>

// Rewrites the older escape form, which had no length byte (0x01 and a code byte, then the same
// parameter bytes), into today's form. Only for texts known to be in the older form: the save readers
// call it for saves older than the version that brought the length byte.
std::string upgradeTextEscapes(std::string text);

// Turns an expanded text back into a plain string: parameterless escapes become their source codes
// (the literal backslash a single "\"), escapes of length byte 5 are removed, the other escapes (colour,
// kerning, font slot, line spacing, typing speed) stay as they are.
std::string escapesToSourceText(std::string text);

// Every literal-backslash escape (01 02 01) becomes a plain backslash; nothing else changes.
std::string unescapeBackslashes(std::string text);
