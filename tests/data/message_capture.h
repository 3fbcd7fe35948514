#pragma once
// Captures the data loaders' message boxes for one test.
#include <string>
#include <vector>

#include "data/data_message.h"
#include "uitext/ui_text.h"

class MessageCapture {
  public:
    MessageCapture() {
        previous_ = setDataMessageSink(&MessageCapture::record);
        messages().clear();
        g_uiLanguage = 0;  // messages are checked in Japanese, the language of their keys
    }
    ~MessageCapture() { setDataMessageSink(previous_); }

    struct Message {
        std::string text, caption;
    };
    static std::vector<Message>& messages() {
        static std::vector<Message> list;
        return list;
    }
    bool any() const { return !messages().empty(); }
    bool contains(const std::string& part) const {
        for (const Message& m : messages())
            if (m.text.find(part) != std::string::npos) return true;
        return false;
    }

  private:
    static void record(const std::string& text, const std::string& caption) {
        messages().push_back({text, caption});
    }
    DataMessageSink previous_;
};
