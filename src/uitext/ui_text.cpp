#include "uitext/ui_text.h"

#include <array>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "uitext/ui_text_dictionary.h"

int g_uiLanguage = 1;

namespace {

constexpr char kErrorText[] = "<ERROR STRING>";
constexpr char16_t kErrorTextWide[] = u"<ERROR STRING>";
constexpr int kRingSize = 30;

// The narrow lookup's dictionary and its ring of results. One lock covers the rebuild, the search and
// the slot write, so the download worker's copying lookups never meet a half-built dictionary.
struct NarrowLookup {
    std::mutex mutex;
    UiTextDictionary dictionary;
    std::array<std::string, kRingSize> ring;
    int ringIndex = 0;  // the slot the last result went to
};

struct WideLookup {
    std::mutex mutex;
    UiTextDictionary dictionary;
};

// Both are created on first use and never destroyed, so that a lookup made while the program exits
// (a download worker that has not yet stopped) still finds them intact.
NarrowLookup& narrowLookup() {
    static NarrowLookup* lookup = new NarrowLookup;
    return *lookup;
}

WideLookup& wideLookup() {
    static WideLookup* lookup = new WideLookup;
    return *lookup;
}

// The lookups read the language atomically: the download worker looks texts up while the main thread
// may set it.
int currentLanguage() {
    return std::atomic_ref<int>(g_uiLanguage).load(std::memory_order_relaxed);
}

}  // namespace

void setUiLanguage(int language) {
    std::atomic_ref<int>(g_uiLanguage).store(language, std::memory_order_relaxed);
}

const char* translateUiText(std::u16string_view key) {
    NarrowLookup& lookup = narrowLookup();
    std::lock_guard lock(lookup.mutex);
    lookup.dictionary.rebuildFor(currentLanguage());
    const UiTextDictionary::Entry* entry = lookup.dictionary.find(key);
    if (entry == nullptr) return kErrorText;
    lookup.ringIndex = (lookup.ringIndex + 1) % kRingSize;
    std::string& slot = lookup.ring[lookup.ringIndex];
    slot.assign(entry->utf8);
    return slot.c_str();
}

std::string translateUiTextCopy(std::u16string_view key) {
    NarrowLookup& lookup = narrowLookup();
    std::lock_guard lock(lookup.mutex);
    lookup.dictionary.rebuildFor(currentLanguage());
    const UiTextDictionary::Entry* entry = lookup.dictionary.find(key);
    return entry == nullptr ? std::string(kErrorText) : entry->utf8;
}

const char16_t* translateUiTextWide(std::u16string_view key) {
    WideLookup& lookup = wideLookup();
    std::lock_guard lock(lookup.mutex);
    lookup.dictionary.rebuildFor(currentLanguage());
    const UiTextDictionary::Entry* entry = lookup.dictionary.find(key);
    return entry == nullptr ? kErrorTextWide : entry->wide.data();
}

std::string formatUiText(std::u16string_view key, ...) {
    const std::string format = translateUiText(key);
    va_list args;
    va_start(args, key);
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format.c_str(), copy);
    va_end(copy);
    std::string out;
    if (length > 0) {
        out.resize(static_cast<size_t>(length) + 1);
        std::vsnprintf(out.data(), out.size(), format.c_str(), args);
        out.resize(static_cast<size_t>(length));
    }
    va_end(args);
    return out;
}
