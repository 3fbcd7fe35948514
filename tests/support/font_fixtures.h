#pragma once
// A font file for game folders that ship their own font.
#include <string>
#include <vector>

// The family of the fixture face, installed nowhere: a game folder that holds the font is the only
// place it can come from.
inline constexpr char kGameFontFamily[] = "Quorvel Fixture Sans";

// The fixture face (the ASCII letters, digits and some punctuation) with 64 KiB of zeros between its
// table directory and its tables, so that every table lies past the first pages of the file: once
// the file is cut short in place, a read of any of them through a mapping of the file finds no page.
// Empty when the fixture cannot be read.
std::string gameFontFileBytes();

// The fixture face made a variable font: a weight axis (100 to 900, 400 by default) and a width axis
// (75 to 100, 100 by default), with three named instances (one at the default coordinates, a bold and
// a condensed one) and glyphs that hold no variations.
std::string variableGameFontFileBytes();

// A font collection (".ttc") of the font files given, each of one face.
std::string fontCollectionBytes(const std::vector<std::string>& fonts);
