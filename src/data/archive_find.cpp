/*
 * Matches archive names against wildcard patterns and walks one folder's entries, handing out one
 * match per call. start splits the pattern, resolves its folder part and calls next for the first
 * match; next resumes from candidate_, which only moves forward, so no candidate is offered twice.
 * The search holds a plain pointer to the archive, so the archive must outlive it.
 */
#include "data/archive_find.h"

#include <vector>

namespace {

// Splits a text into its characters (code units, double-byte pairs or UTF-8 sequences).
std::vector<std::string_view> characters(std::string_view text, int codePage) {
    std::vector<std::string_view> out;
    const size_t unit = archiveCodeUnitSize(codePage);
    size_t i = 0;
    while (i < text.size()) {
        size_t n = unit;
        const uint8_t b = static_cast<uint8_t>(text[i]);
        if (unit == 1 && isArchiveDoubleByteLead(codePage, b)) n = 2;
        // The lead byte alone gives the length: 0xE3 takes three bytes, and a stray continuation
        // byte below 0xC0 counts as one character.
        if (unit == 1 && codePage == 65001 && b >= 0xC0) n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
        // Shortens a sequence cut off at the end, so i never passes the text size.
        if (n > text.size() - i) n = text.size() - i;
        out.push_back(text.substr(i, n));
        i += n;
    }
    return out;
}

bool isUnit(std::string_view c, char ascii, int codePage) {
    const size_t unit = archiveCodeUnitSize(codePage);
    if (c.size() != unit) return false;
    const bool bigEndian = codePage == 1201 || codePage == 32767;
    for (size_t k = 0; k < unit; ++k) {
        // In UTF-16LE a star is 2A 00 and in UTF-16BE it is 00 2A, so big-endian units hold the
        // value in their last byte; the rest must be zero.
        const char expected = (bigEndian ? k == unit - 1 : k == 0) ? ascii : '\0';
        if (c[k] != expected) return false;
    }
    return true;
}

}  // namespace

bool matchArchivePattern(std::string_view pattern, std::string_view name, int codePage) {
    const auto p = characters(pattern, codePage);
    const auto n = characters(name, codePage);
    // Greedy matching with one backtrack point: the last "*" seen.
    size_t pi = 0, ni = 0, starP = SIZE_MAX, starN = 0;
    while (ni < n.size()) {
        if (pi < p.size() && isUnit(p[pi], '*', codePage)) {
            starP = pi++;
            starN = ni;
        } else if (pi < p.size() && (isUnit(p[pi], '?', codePage) || p[pi] == n[ni])) {
            ++pi;
            ++ni;
        } else if (starP != SIZE_MAX) {
            // Lets the last star take one more character and retries: for *AB against AAB, the
            // first A fits but B fails on the second A, so matching restarts with the star
            // covering one A.
            pi = starP + 1;
            ni = ++starN;
        } else {
            return false;
        }
    }
    while (pi < p.size() && isUnit(p[pi], '*', codePage)) ++pi;
    return pi == p.size();
}

std::unique_ptr<ArchiveFind> ArchiveFind::start(const ArchiveFile& archive, std::string_view pattern,
                                                ArchiveFindResult& first) {
    std::vector<std::string> components;
    if (!archive.splitPath(pattern, components)) return nullptr;
    std::unique_ptr<ArchiveFind> find(new ArchiveFind());
    find->archive_ = &archive;
    find->pattern_ = components.back();
    components.pop_back();
    if (!archive.changeFolder(components, find->folder_)) return nullptr;
    if (!find->next(first)) return nullptr;
    return find;
}

bool ArchiveFind::next(ArchiveFindResult& out) {
    const ArchiveFolderEntry folder = archive_->folderEntry(folder_);
    const bool isRoot = folder.parentOffset == ArchiveNone;
    const int codePage = archive_->codePage();
    // With three entries below the root, indexes 0 to 2 are entries, 3 is "." and 4 is ".."; the
    // root has no parent and stops after 3.
    const uint64_t total = folder.fileCount + (isRoot ? 1 : 2);
    std::string dot;
    std::string dotDot;
    utf8ToArchiveText(".", codePage, dot);
    utf8ToArchiveText("..", codePage, dotDot);
    while (candidate_ < total) {
        const uint64_t index = candidate_++;
        if (index < folder.fileCount) {
            const ArchiveFileEntry e =
                archive_->fileEntry(folder.firstEntryOffset + index * ArchiveFileEntrySize);
            if (!matchArchivePattern(pattern_, archive_->nameSearchForm(e.nameOffset), codePage)) continue;
            out = {};
            archiveTextToUtf8(archive_->nameStored(e.nameOffset), codePage, out.name);
            out.isFolder = e.isFolder();
            out.size = e.dataSize;
            out.creationTime = e.creationTime;
            out.lastWriteTime = e.lastWriteTime;
            return true;
        }
        const bool isDot = index == folder.fileCount;
        if (!matchArchivePattern(pattern_, isDot ? dot : dotDot, codePage)) continue;
        // Clears the size and times that an earlier match may have left in the caller's result.
        out = {};
        out.name = isDot ? "." : "..";
        out.isFolder = true;
        return true;
    }
    return false;
}
