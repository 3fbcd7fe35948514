#pragma once
// The answers of the string command's queries about the map and the pictures: map event IDs and
// names, the graphic files of map events, the tileset's image files and the source text of a picture.
// Installed once at start-up; tags it does not answer go to the handler installed before it.
void installStringQueries();
