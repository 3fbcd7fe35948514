#include "base/file_helpers.h"

#include <string>

#include "base/string_helpers.h"
#include "platform/clipboard.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "uitext/ui_text.h"

bool writeTextFile(std::string_view text, std::string_view fileName) {
    if (!fileName.empty() && platform::writeTextFileCrLf(fileName, text, false)) return true;
    std::string message = replaceFirst(
        translateUiText(u"%sに書き込めませんでした。\r\nアクセス権限などをご確認下さい。"), "%s", fileName);
    std::string caption = translateUiText(u"書き込みエラー");
    platform::showMessageBox(caption, message);
    return false;
}

bool copyTextToClipboard(std::string_view utf8Text) {
    if (utf8Text.empty()) return false;
    return platform::setClipboardText(utf8Text);
}
